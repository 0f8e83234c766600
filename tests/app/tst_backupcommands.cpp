// Previewing a run, checking and restoring a backup, through the real program: trees, times and names compared
// byte for byte.

#include "settings/IniFile.h"
#include "support/ProgramFixture.h"
#include "support/RawTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

namespace {

// 1.7e9 seconds written in nanoseconds plus 123456789 ns, so all nine sub-second digits are set
// and a copy that rounds to seconds or microseconds shows up in any time comparison; the tests add
// small offsets to keep the files' times apart.
constexpr qint64 kTime = 1700000000LL * 1000000000 + 123456789; // a time with nanoseconds

} // namespace

// Each test runs the built program as a child process through the fixture, reads back its exit
// code, standard error text and raw standard output bytes, and compares whole trees with rawtree
// snapshots.
class TestBackupCommands : public QObject, public ProgramFixture {
    Q_OBJECT

    QByteArray raw(const QString& relative) const { return QFile::encodeName(path(relative)); }

    // Profiles D (the tree of src into bk) and F (two listed files of src into bk_f), in group G, backed up.
    void backUp() {
        IniFile ini = settings();
        // D names a source and a target folder; F has FROM_FILE in place of a source folder, and
        // its two files are the ones listed under F_FILESDIR below.
        ini.writeIdNameList(QStringLiteral("File_Action"), 200,
                            {QStringLiteral("FROM_DIR=%1>TO_DIR=%2>GROUP=G").arg(path("src"), path("bk")),
                             QStringLiteral("FROM_DIR=FROM_FILE>TO_DIR=%1>GROUP=G").arg(path("bk_f"))},
                            {QStringLiteral("D"), QStringLiteral("F")});
        // Registers group G, which --run-group G and --check-group G look up.
        ini.writeNameList(QStringLiteral("J_Group_NameList"), 0, {QStringLiteral("G")});
        ini.writeNameList(QStringLiteral("F_FILESDIR"), 0, {path("src/x.txt"), path("src/sub/deeper/z.txt")});
        // A run copies only into a target folder that is there.
        QVERIFY(QDir().mkpath(path("bk")) && QDir().mkpath(path("bk_f")));
        // One run per profile, so that each test starts with bk and bk_f already filled; standard
        // error is shown if a run fails.
        for (const char* profile : {"D", "F"}) {
            const Result r = run({QStringLiteral("--run"), QString::fromLatin1(profile)});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
    }

private slots:
    void initTestCase() { checkProgram(); }

    // Runs before every test function and data row, so each one gets a fresh program home with the
    // same four source files, each with its own time from kTime to kTime + 3.
    void init() {
        makeProgramHome();
        QVERIFY(rawtree::writeFile(raw("src/x.txt"), "alpha\n", kTime));
        // checkFindsEachDifference alters the copy of this 300000-byte file by one byte or one
        // nanosecond.
        QVERIFY(rawtree::writeFile(raw("src/sub/deeper/z.txt"), QByteArray(300000, 'z'), kTime + 1));
        QVERIFY(rawtree::writeFile(raw("src/sub/empty.dat"), {}, kTime + 2));
        // The name holds the single byte 0xE9, which is not valid UTF-8, so it is built from raw
        // bytes; the program has to carry the name through byte for byte.
        QVERIFY(rawtree::writeFile(raw("src/l") + "\xe9gacy.txt", "latin-1 name", kTime + 3));
        backUp();
    }

    void previewWritesNothingAndListsWhatTheRunCopies_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("directory") << QStringList{"--run", "D"};
        QTest::newRow("directory, full scan, NUL") << QStringList{"--run", "D", "--full-scan", "--null"};
        QTest::newRow("file list") << QStringList{"--run", "F"};
        QTest::newRow("group") << QStringList{"--run-group", "G"};
    }
    void previewWritesNothingAndListsWhatTheRunCopies() {
        QFETCH(QStringList, args);
        // Milliseconds times 1000000 gives nanoseconds, so the rewritten sources are newer than
        // their copies and every run must take them.
        const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000000;
        QVERIFY(rawtree::writeFile(raw("src/x.txt"), "changed", now));
        QVERIFY(rawtree::writeFile(raw("src/newdir/n.txt"), "new", now));
        // A copy older than its source that a fast run does not look at: only the full scan takes it.
        QVERIFY(rawtree::writeFile(raw("bk/sub/empty.dat"), {}, kTime));
        // kTime + 5 against the copy's kTime makes the copy five nanoseconds older than its
        // source.
        QVERIFY(rawtree::writeFile(raw("src/sub/empty.dat"), {}, kTime + 5));

        const auto before = rawtree::snapshot(raw(""), true); // settings, state, backups
        // --dry-run is appended to a copy of args, so args is still the plain command for the real
        // run below.
        const Result preview = run(QStringList(args) << QStringLiteral("--dry-run"));
        QVERIFY2(preview.exitCode == 0, qPrintable(preview.err));
        QVERIFY2(preview.err.contains(QStringLiteral("プレビュー: ")), qPrintable(preview.err));
        // The preview leaves the whole program home unchanged, settings and state included, not
        // only the backup folders.
        QCOMPARE(rawtree::snapshot(raw(""), true), before);
        QVERIFY(!QFileInfo::exists(path("bk/newdir")));

        const Result real = run(args);
        QVERIFY2(real.exitCode == 0, qPrintable(real.err));
        // Standard output of the preview and of the real run must match byte for byte, so the
        // preview lists exactly what the run copies; in the NUL row this covers the separators as
        // well.
        QCOMPARE(preview.outBytes, real.outBytes);
        QVERIFY(real.outBytes.contains("x.txt"));
    }

    void previewFailsAsTheRunWould_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("unknown profile") << QStringList{"--run", "Nobody", "--dry-run"} << 2;
        QTest::newRow("empty group") << QStringList{"--run-group", "none", "--dry-run"} << 2;
        QTest::newRow("not with a check") << QStringList{"--check", "D", "--dry-run"} << 2;
        // Exit code 2 stands for a command refused before anything runs, and 1 for a run that
        // fails partway through.
        QTest::newRow("unreadable source folder") << QStringList{"--run", "D", "--dry-run", "--full-scan"} << 1;
    }
    void previewFailsAsTheRunWould() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QVERIFY(QDir().mkpath(path("src/locked")));
        QVERIFY(QFile::setPermissions(path("src/locked"), QFileDevice::Permissions()));
        // A folder with no permission bits; under an account that can still read it, the row
        // expecting exit code 1 cannot happen and is skipped, while the other rows still run.
        const bool unreadable = !QDir(path("src/locked")).isReadable();
        if (exitCode == 1 && !unreadable)
            QSKIP("running with rights that read any folder");
        const auto before = rawtree::snapshot(raw(""), true);
        const Result r = run(args);
        // Rights are restored before any check, because a failing QVERIFY returns at once and
        // would leave the folder locked.
        QFile::setPermissions(path("src/locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        QCOMPARE(rawtree::snapshot(raw(""), true), before);
    }

    void restoreEqualsTheBackup_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("backup");
        QTest::newRow("directory") << "D"
                                   << "bk";
        QTest::newRow("file list") << "F"
                                   << "bk_f";
    }
    void restoreEqualsTheBackup() {
        QFETCH(QString, profile);
        QFETCH(QString, backup);
        // Taken before the two stray files below are written, so the restore must leave them out.
        const auto expected = rawtree::snapshot(raw(backup));
        // A previous copy set aside and a temporary of a killed run are no part of the backup.
        QVERIFY(rawtree::writeFile(raw(backup + "/x.~TMP"), "old", kTime));
        QVERIFY(rawtree::writeFile(raw(backup + "/.x.txt.hozamo-AbCdEf"), "half", kTime));
        // D's backup holds four files (x.txt, sub/deeper/z.txt, sub/empty.dat and the Latin-1
        // name) and F's holds two.
        QCOMPARE(expected.size(), profile == "D" ? 4 : 2);
        const Result r = run({QStringLiteral("--restore"), profile, QStringLiteral("--to"), path("out/new")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(rawtree::snapshot(raw("out/new"), true), expected); // names, bytes and times to the nanosecond
        // One line of output for each restored file.
        QCOMPARE(r.outBytes.count('\n'), expected.size());
        if (profile == "D") {
            // The backup kept the source's full nanosecond time.
            QCOMPARE(expected.value("x.txt").modifiedNs, kTime);
            QVERIFY(expected.contains("l\xe9gacy.txt"));
        }
        // An empty folder is as good as none.
        QVERIFY(QDir().mkpath(path("out/empty")));
        // The --to=folder form is accepted as well as --to followed by the folder.
        QCOMPARE(run({QStringLiteral("--restore"), profile, QStringLiteral("--to=") + path("out/empty")}).exitCode, 0);
        QCOMPARE(rawtree::snapshot(raw("out/empty"), true), expected);
    }

    // Small files go side by side on other threads and large ones on the main one; the output still follows the
    // walk, which takes a folder's files together.
    void aLargeRestoreKeepsTheWalksOrder() {
        // 12 folders of 30 files, each with its own size (file * 50 + 1 repetitions of a number)
        // and time: 360 small files, plus one 5 << 20 = 5242880-byte file.
        for (int folder = 0; folder < 12; ++folder)
            for (int file = 0; file < 30; ++file)
                QVERIFY(rawtree::writeFile(raw(QStringLiteral("src/many%1/f%2.dat").arg(folder).arg(file)),
                                           QByteArray::number(folder * 100 + file).repeated(file * 50 + 1),
                                           kTime + folder * 1000 + file));
        QVERIFY(rawtree::writeFile(raw("src/many5/large.bin"), QByteArray(5 << 20, 'L'), kTime + 7));
        // A second backup run picks up the new files.
        QCOMPARE(run({QStringLiteral("--run"), QStringLiteral("D")}).exitCode, 0);
        const Result r = run({QStringLiteral("--restore"), QStringLiteral("D"), QStringLiteral("--to"), path("out")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(rawtree::snapshot(raw("out"), true), rawtree::snapshot(raw("bk")));
        QByteArrayList lines = r.outBytes.split('\n');
        lines.removeAll(QByteArray());
        // 4 files from init, 360 small ones and large.bin: 365 lines.
        QCOMPARE(lines.size(), 4 + 12 * 30 + 1);
        QByteArrayList folders; // in the order their files came
        // A line's folder is its text up to the last '/'; once the folder changes, meeting an
        // earlier one again fails, so each folder's files have to come as one block.
        for (const QByteArray& line : lines) {
            const QByteArray folder = line.left(line.lastIndexOf('/'));
            if (folders.isEmpty() || folders.last() != folder) {
                QVERIFY2(!folders.contains(folder), line.constData());
                folders << folder;
            }
        }
    }

    void restoreNeverWritesOverAnything_data() {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("err");
        QTest::newRow("folder with a hidden file") << "busy"
                                                   << "空ではありません";
        QTest::newRow("a file") << "busy/.keep"
                                << "フォルダではありません";
        QTest::newRow("inside the backup") << "bk/restored"
                                           << "バックアップ先";
        QTest::newRow("the backup itself") << "bk"
                                           << "バックアップ先";
    }
    void restoreNeverWritesOverAnything() {
        QFETCH(QString, destination);
        QFETCH(QString, err);
        // The only file in busy is a hidden one, so a folder holding just a dotfile still counts
        // as used.
        QVERIFY(rawtree::writeFile(raw("busy/.keep"), "mine", kTime));
        const auto before = rawtree::snapshot(raw(""), true);
        const Result r =
            run({QStringLiteral("--restore"), QStringLiteral("D"), QStringLiteral("--to"), path(destination)});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        // A refused restore prints nothing and, as the next check shows, changes nothing.
        QVERIFY(r.outBytes.isEmpty());
        QCOMPARE(rawtree::snapshot(raw(""), true), before);
    }

    void restoreOnlyTheChosenPaths() {
        // A folder by its path in the backup, a file by its path in the source, and one that is not there.
        const Result r = run({QStringLiteral("--restore"), QStringLiteral("D"), QStringLiteral("--to"), path("out"),
                              QStringLiteral("--only"), QStringLiteral("sub/deeper/"), QStringLiteral("--only"),
                              path("src/x.txt"), QStringLiteral("--only"), QStringLiteral("nowhere"), "--null"});
        // The missing path makes the exit code 1, yet the other two chosen paths are still
        // restored.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("バックアップにありません: nowhere")), qPrintable(r.err));
        QCOMPARE(rawtree::snapshot(raw("out")).keys(), (QList<QByteArray>{"sub/deeper/z.txt", "x.txt"}));
        // --null ends each output entry with a NUL byte: two restored files, two NULs.
        QCOMPARE(r.outBytes.count('\0'), 2);
    }

    void aKilledRestoreLeavesNoPartialFile() {
        // Large files, so that the kill comes in the middle of one, and small ones that other threads copy
        // meanwhile.
        for (int i = 0; i < 4; ++i)
            QVERIFY(rawtree::writeFile(raw(QStringLiteral("src/big%1.bin").arg(i)), QByteArray(48 << 20, char('a' + i)),
                                       kTime));
        // 300 small files of 4 KiB to 64 KiB ((i % 16 + 1) * 4096 bytes), besides the four 48 <<
        // 20-byte ones above.
        for (int i = 0; i < 300; ++i)
            QVERIFY(rawtree::writeFile(raw(QStringLiteral("src/many/f%1.dat").arg(i)),
                                       QByteArray((i % 16 + 1) * 4096, char('A' + i % 26)), kTime + i));
        QCOMPARE(run({QStringLiteral("--run"), QStringLiteral("D")}).exitCode, 0);
        const auto backup = rawtree::snapshot(raw("bk"));
        // Kills after 5, 40 and 120 ms land at different stages of the restore, and each restore
        // goes into its own folder.
        for (int delay : {5, 40, 120}) {
            const QString out = path(QStringLiteral("killed%1").arg(delay));
            QProcess process;
            start(process, {QStringLiteral("--restore"), QStringLiteral("D"), QStringLiteral("--to"), out});
            QThread::msleep(delay);
            ::kill(pid_t(process.processId()), SIGKILL);
            QVERIFY(process.waitForFinished());
            // Whatever is under a final name is whole, with its time.
            const auto restored = rawtree::snapshot(QFile::encodeName(out));
            // Each entry the snapshot reports has to equal its backup entry; files that never got
            // written are allowed.
            for (auto it = restored.cbegin(); it != restored.cend(); ++it)
                QVERIFY2(backup.value(it.key()) == it.value(), it.key().constData());
        }
    }

    void checkFindsEachDifference_data() {
        QTest::addColumn<QString>("change"); // done to the backup after the run
        QTest::addColumn<bool>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason"); // of the one line on standard output
        QTest::newRow("complete") << "" << false << 0 << "";
        QTest::newRow("complete, content") << "" << true << 0 << "";
        QTest::newRow("missing") << "remove" << false << 1 << "バックアップにありません";
        QTest::newRow("older") << "older" << false << 1 << "バックアップが古くなっています";
        QTest::newRow("size") << "size" << false << 1 << "サイズが違います";
        // Same size and time are enough without --content, so this change is only found by the
        // content row below.
        QTest::newRow("same size, other bytes") << "bytes" << false << 0 << "";
        QTest::newRow("same size, other bytes, content") << "bytes" << true << 1 << "内容が違います";
        QTest::newRow("no target") << "no target" << false << 2 << "";
    }
    void checkFindsEachDifference() {
        QFETCH(QString, change);
        QFETCH(bool, content);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        // The copy of sub/deeper/z.txt, whose source is 300000 bytes at kTime + 1.
        const QByteArray copy = raw("bk/sub/deeper/z.txt");
        if (change == "remove")
            QVERIFY(QFile::remove(QString::fromUtf8(copy)));
        else if (change == "older")
            QVERIFY(rawtree::writeFile(copy, QByteArray(300000, 'z'), kTime)); // 1 ns older
        else if (change == "size")
            QVERIFY(rawtree::writeFile(copy, QByteArray(300001, 'z'), kTime + 1));
        else if (change == "bytes")
            QVERIFY(rawtree::writeFile(copy, QByteArray(299999, 'z') + 'y', kTime + 1));
        else if (change == "no target")
            QVERIFY(QDir().rename(path("bk"), path("gone")));
        QStringList args{QStringLiteral("--check"), QStringLiteral("D")};
        if (content)
            args << QStringLiteral("--content");
        const Result r = run(args);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        if (reason.isEmpty()) {
            QCOMPARE(r.outBytes, QByteArray());
        } else {
            QCOMPARE(r.outBytes.count('\n'), 1);
            // Reason, tab, source path, tab, backup path.
            const QString line = reason + u'\t' + path("src/sub/deeper/z.txt") + u'\t' + path("bk/sub/deeper/z.txt");
            QVERIFY2(r.outBytes.startsWith(line.toUtf8()), r.outBytes.constData());
        }
    }

    // Both profiles of G pass with --content; after bk_f loses x.txt the output is exactly one
    // line from F; an unknown group gives exit code 2.
    void checkGroupChecksEveryProfile() {
        QCOMPARE(run({QStringLiteral("--check-group"), QStringLiteral("G"), QStringLiteral("--content")}).exitCode, 0);
        QVERIFY(QFile::remove(path("bk_f/x.txt")));
        const Result r = run({QStringLiteral("--check-group"), QStringLiteral("G")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.outBytes,
                 ("バックアップにありません\t" + path("src/x.txt") + "\t" + path("bk_f/x.txt") + "\n").toUtf8());
        QCOMPARE(run({QStringLiteral("--check-group"), QStringLiteral("nobody")}).exitCode, 2);
    }

    void optionsBelongToTheirCommands_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("restore without --to") << QStringList{"--restore", "D"};
        QTest::newRow("--to without restore") << QStringList{"--check", "D", "--to", "x"};
        QTest::newRow("--content with restore") << QStringList{"--restore", "D", "--to", "x", "--content"};
        QTest::newRow("two destinations") << QStringList{"--restore", "D", "--to", "x", "--to", "y"};
        QTest::newRow("unknown profile") << QStringList{"--restore", "Nobody", "--to", "x"};
        QTest::newRow("unknown profile, check") << QStringList{"--check", "Nobody"};
        QTest::newRow("no backup folder") << QStringList{"--restore", "D", "--to", "x", "--only", "gone"};
    }
    void optionsBelongToTheirCommands() {
        QFETCH(QStringList, args);
        // With the home as the current directory, the relative "x" passed to --to would land at
        // path("x"), which the last check requires never to appear.
        QDir::setCurrent(path(""));
        // This row moves bk away, so the restore has no backup folder to read.
        if (args.contains(QStringLiteral("gone")))
            QVERIFY(QDir().rename(path("bk"), path("gone")));
        const Result r = run(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(!QFileInfo::exists(path("x")));
    }
};

// The program under test runs as a child process, so the test itself needs no GUI application.
QTEST_GUILESS_MAIN(TestBackupCommands)
#include "tst_backupcommands.moc"
