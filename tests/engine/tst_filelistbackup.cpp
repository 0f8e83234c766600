/*
 * Tests RunFileListBackup, which copies the files named in a stored list flat into one target
 * folder. Each test stores the list with SetFileList before it calls Run, because the run reads
 * the list from settings. A RecordingHost records the progress texts, questions and messages, and
 * four lists collect the run's outcome. initTestCase points the configuration folder at a
 * temporary folder and then resolves the settings paths, so the tests never touch the user's own
 * settings.
 */
#include "EngineFixture.h"
#include "support/RecordingHost.h"

#include "engine/BackupRuns.h"
#include "settings/AppError.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"

#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

// Holds the host and the four lists that RunFileListBackup fills, so a test can inspect them after
// the call; a Run is meant for a single call.
struct Run {
    RecordingHost host;
    QStringList candidates, copied, excluded, failed;

    // The return value is what the tests compare with the number of copied files. from defaults to
    // "FROM_FILE", which selects list mode, keywords becomes JOGAI_EXT, and tempSize is passed on
    // unchanged.
    int operator()(const QString& to, qint64 tempSize = 0, const QString& from = QStringLiteral("FROM_FILE"),
                   const QString& keywords = QString()) {
        TDirBuckupInfo p;
        p.ActionName = QStringLiteral("リスト");
        p.FromDir = from;
        p.ToDir = to;
        p.JOGAI_EXT = keywords;
        return RunFileListBackup(host, tempSize, p, QDateTime(), candidates, copied, excluded, failed);
    }
};

// Stores the list under a key built from the ActionName that Run sets, so it must be called before
// the run.
void SetFileList(const QStringList& files) {
    WriteNameList(QStringLiteral("リスト_FILESDIR"), 100, files);
}

} // namespace

class TestFileListBackup : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;

private slots:
    void initTestCase() {
        // This must come before resolveSettingsPaths, or the paths would be resolved against the
        // real configuration folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
    }

    // Worked counts: five paths are listed and the missing one is dropped, so 4 are checked;
    // skip.bak matches "bak", so 3 are updated; the second same.txt is older than the copy just
    // made from the first, so 2 are copied.
    void listedFilesGoFlatIntoTarget() {
        QTemporaryDir tmp;
        const QString r = tmp.path(), dst = r + "/dst";
        write(r + "/one/same.txt", "first", {1700000002, 0});
        write(r + "/two/same.txt", "second, older", {1700000001, 0});
        write(r + "/conf/.hidden", "h");
        write(r + "/skip.bak", "b");
        SetFileList({r + "/one/same.txt", r + "/missing.txt", "\"" + r + "/conf/.hidden\"", r + "/two/same.txt",
                     r + "/skip.bak"});
        Run run;
        // This entry is there to show that the run clears excluded rather than appending to it
        // (checked below).
        run.excluded << "stale scratch";
        QCOMPARE(run(dst, 0, "FROM_FILE", "bak"), 2);
        QCOMPARE(run.copied, QStringList({r + "/one/same.txt", r + "/conf/.hidden"}));
        // The second same.txt was judged against the copy of the first, which is newer.
        QCOMPARE(read(dst + "/same.txt"), QByteArray("first"));
        QCOMPARE(read(dst + "/.hidden"), QByteArray("h"));
        QVERIFY(!exists(dst + "/skip.bak"));
        QVERIFY(run.excluded.isEmpty());
        // A listed file that is missing is a failure of the run, told in the log, not in a message box.
        QCOMPARE(run.failed, QStringList{"ファイル= " + r + "/missing.txt ありません"});
        QCOMPARE(run.host.captions, QStringList{QString()});
        QVERIFY(run.host.messages.isEmpty());
        QCOMPARE(run.host.statusTexts.first(), QStringLiteral("4のファイルを検査中です･･････････"));
        QCOMPARE(run.host.statusTexts.at(1), QStringLiteral("3のファイルを更新中です･･････････"));
    }

    // A real folder as the source instead of "FROM_FILE" makes this run copy nothing: it sets one
    // status text and never shows the progress window.
    void otherSourceCopiesNothing() {
        QTemporaryDir tmp;
        Run run;
        QCOMPARE(run(tmp.path() + "/dst", 0, tmp.path()), 0);
        QCOMPARE(run.host.statusTexts, QStringList{"更新対象ファイルはありません"});
        QCOMPARE(run.host.showCount, 0);
    }

    // Cancelling at the second ProcessEvents falls in the check phase. No candidates are kept, the
    // status still shows the count of 2, and the target folder is never created.
    void cancelInCheckPhase() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/a.txt", "a");
        write(r + "/b.txt", "b");
        SetFileList({r + "/a.txt", r + "/b.txt"});
        Run run;
        run.host.cancelAtProcessEvents = 2;
        QCOMPARE(run(r + "/dst"), 0);
        QVERIFY(run.candidates.isEmpty());
        QCOMPARE(run.host.statusText, QStringLiteral("2のファイルを検査中です･･････････"));
        QVERIFY(!exists(r + "/dst"));
    }

    // tempSize 10000000 is named "protected" and 0 "unprotected". After the interrupted copy, Yes
    // and Cancel both go on to small.txt, while NoToAll stops the run, so nothing is copied.
    void interruptedLargeFile_data() {
        QTest::addColumn<qint64>("tempSize");
        QTest::addColumn<RunHost::Answer>("answer");
        QTest::addColumn<int>("copied");
        QTest::newRow("protected, go on") << qint64(10000000) << RunHost::Answer::Yes << 1;
        QTest::newRow("unprotected, go on") << qint64(0) << RunHost::Answer::Yes << 1;
        QTest::newRow("unprotected, cancel goes on") << qint64(0) << RunHost::Answer::Cancel << 1;
        QTest::newRow("protected, no to all") << qint64(10000000) << RunHost::Answer::NoToAll << 0;
    }
    void interruptedLargeFile() {
        QFETCH(qint64, tempSize);
        QFETCH(RunHost::Answer, answer);
        QFETCH(int, copied);
        QTemporaryDir tmp;
        const QString r = tmp.path(), dst = r + "/dst";
        const QString big = r + "/src/big.bin", small = r + "/src/small.txt";
        // The host clicks cancel once a progress detail contains "Kバイト", which happens partway
        // through copying this 50000000-byte file.
        writeSized(big, 50000000, {1700000000, 0});
        write(small, "small", {1700000000, 0});
        // The older existing copy must come through the cancel unchanged in content and time, with
        // no big.~TMP or other temporary file left.
        write(dst + "/big.bin", "previous", {1600000000, 0});
        SetFileList({big, small});
        Run run;
        run.host.cancelWhenDetailContains = QStringLiteral("Kバイト");
        run.host.answers << answer;
        QCOMPARE(run(dst, tempSize), copied);

        // An interrupted file goes into failed as a bare path, whereas a missing listed file goes
        // in with a message text.
        QCOMPARE(run.failed, QStringList{big});
        QCOMPARE(run.host.askedTexts(),
                 QStringList{"続けますか？\r\n" + big +
                             "\r\n※中断処理により、上記のファイルは正しく保存されていませんのでご注意下さい。"});
        QCOMPARE(run.host.questions.last().kind, RecordingHost::QuestionKind::YesCancelNoToAll);
        // The previous copy is intact whether or not it was protected, and nothing is left beside it.
        QCOMPARE(read(dst + "/big.bin"), QByteArray("previous"));
        QVERIFY(timeOf(dst + "/big.bin") == (Stamp{1600000000, 0}));
        QVERIFY(!exists(dst + "/big.~TMP"));
        QCOMPARE(leftoverTemps(dst), QStringList());
        // small.txt can only be copied if the update after the cancel showed the window again, as
        // tst_recordinghost checks for the host.
        if (copied) {
            // The next file brought the hidden window back and was copied normally.
            QCOMPARE(run.copied, QStringList{small});
            QCOMPARE(read(dst + "/small.txt"), QByteArray("small"));
            QVERIFY(run.host.lines.contains(small + "をコピーしました･････ "));
        } else {
            QVERIFY(!exists(dst + "/small.txt"));
        }
    }

    // After a completed copy with tempSize 10000000, the previous copy is expected to remain
    // beside the new one as big.~TMP. The nanosecond part 5 of the source time must carry over
    // exactly.
    void largeFileCompletesWithProgress() {
        QTemporaryDir tmp;
        const QString r = tmp.path(), dst = r + "/dst";
        const QString big = r + "/src/big.bin";
        writeSized(big, 12000000, {1700000000, 5});
        write(dst + "/big.bin", "previous", {1600000000, 0});
        SetFileList({big});
        Run run;
        QCOMPARE(run(dst, 10000000), 1);
        QCOMPARE(QFileInfo(dst + "/big.bin").size(), qint64(12000000));
        QVERIFY(timeOf(dst + "/big.bin") == (Stamp{1700000000, 5}));
        QCOMPARE(read(dst + "/big.~TMP"), QByteArray("previous"));
        QCOMPARE(run.host.countLines(big + "をコピー中･････ "), 1 + 38); // announced once, then per chunk
    }

    // Missing parent folders are created at any depth. A target that is an existing file throws
    // AppError, and the host must not be left busy afterwards.
    void missingTargetFolderIsCreated() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/a.txt", "a");
        SetFileList({r + "/a.txt"});
        Run run;
        QCOMPARE(run(r + "/deep/er/dst"), 1);
        QCOMPARE(read(r + "/deep/er/dst/a.txt"), QByteArray("a"));
        write(r + "/blocked", "file");
        Run blocked;
        QVERIFY_THROWS_EXCEPTION(AppError, blocked(r + "/blocked"));
        QVERIFY(!blocked.host.busy);
    }
};

QTEST_GUILESS_MAIN(TestFileListBackup)
#include "tst_filelistbackup.moc"
