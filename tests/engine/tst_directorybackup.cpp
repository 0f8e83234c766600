/*
 * Tests RunDirectoryBackup on real files in temporary folders, with a RecordingHost that records
 * every caption, status text, log line, detail, bar position and cursor change, and that can queue
 * answers or cancel at a chosen point. A fresh Run is made for each call because its four lists go
 * to the engine by reference. Tests fill candidates or excluded beforehand to pass in entries or
 * folders to leave out. Results are checked through the copies on disk (bytes, nanosecond times,
 * set-aside ~TMP files, leftover temps), the recorded texts and the AppError thrown when a run has
 * to stop.
 */
#include "EngineFixture.h"
#include "support/RecordingHost.h"

#include "engine/BackupRuns.h"
#include "engine/SourceSelection.h"
#include "settings/AppError.h"

#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

// The keywords go into JOGAI_EXT unchanged; exclusionsAndByteTotal shows them matched without
// letter case against file and folder names alike.
TDirBuckupInfo Profile(const QString& from, const QString& to, const QString& keywords = QString()) {
    TDirBuckupInfo p;
    p.ActionName = QStringLiteral("test");
    p.FromDir = from;
    p.ToDir = to;
    p.JOGAI_EXT = keywords;
    return p;
}

// candidates, copied, excluded and failed are filled by the run, but a test may seed candidates or
// excluded first; result stays -1 until the first call.
struct Run {
    RecordingHost host;
    QStringList candidates, copied, excluded, failed;
    int result = -1;

    // tempSize is the protection threshold: in the cases below, a file listed as larger than it
    // has its previous copy set aside as stem.~TMP before being overwritten, and 0 turns this off;
    // an invalid since puts no date limit on the walk.
    int operator()(const TDirBuckupInfo& profile, qint64 tempSize = 0, const QDateTime& since = QDateTime()) {
        result = RunDirectoryBackup(host, tempSize, profile, since, candidates, copied, excluded, failed);
        return result;
    }
};

} // namespace

class TestDirectoryBackup : public QObject {
    Q_OBJECT

private slots:
    // Pins the full order of texts: the check lines appear twice before the copy phase, and they
    // list b before a although the copy goes a then b. The copy status percentages count files (1
    // of 2 gives 50.0%), not bytes.
    void runShowsEveryTextInOrder() {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        const QString a = src + "/sub/a.txt", b = src + "/b.txt";
        write(a, QByteArray(10, 'a'), {1700000000, 111});
        write(b, QByteArray(30, 'b'), {1700000000, 222});

        Run run;
        QCOMPARE(run(Profile(src, dst)), 2);
        QCOMPARE(run.copied, QStringList({a, b}));
        QVERIFY(run.failed.isEmpty());
        QCOMPARE(read(dst + "/sub/a.txt"), QByteArray(10, 'a'));
        QVERIFY(timeOf(dst + "/sub/a.txt") == (Stamp{1700000000, 111}));
        QVERIFY(timeOf(dst + "/b.txt") == (Stamp{1700000000, 222}));

        const RecordingHost& h = run.host;
        const QString caption = src + "　→→→　" + dst;
        QCOMPARE(h.captions, QStringList({caption, caption}));
        QCOMPARE(h.clips, QList<int>({4, 4}));
        QCOMPARE(h.statusTexts, QStringList({
                                    "2のファイルを検査中です･･････････",
                                    "2のファイルを検査中です･･････････",
                                    "2のファイルを更新中です･･････････",
                                    a + " をコピー中. [コピー済 0 / 2]",
                                    a + " をコピーしました  50.0% [コピー済 1 / 2]",
                                    b + " をコピー中. [コピー済 1 / 2]",
                                    b + " をコピーしました  100.0% [コピー済 2 / 2]",
                                }));
        // The same three check lines are expected once for each of the two check passes, which is
        // why the list below is check + check.
        const QStringList check{"対象ファイルの更新日時を照合しています････ ", b + "を検査中･････ ",
                                a + "を検査中･････ "};
        QCOMPARE(h.lines,
                 check + check +
                     QStringList({a + "を検査中･････ ", a + "をコピー中･････ ", a + "をコピーしました･････ ",
                                  b + "を検査中･････ ", b + "をコピー中･････ ", b + "をコピーしました･････ "}));
        QCOMPARE(h.details, QStringList({"検査済  50.0% [検査済 1 / 2]", "検査済  100.0% [検査済 2 / 2]",
                                         "検査済  50.0% [検査済 1 / 2]", "検査済  100.0% [検査済 2 / 2]",
                                         "検査済  50.0% [検査済 1 / 2]", "コピー済  50.0% [コピー済 1 / 2]",
                                         "検査済  100.0% [検査済 2 / 2]", "コピー済  25.0% [コピー済 1 / 2]",
                                         "コピー済  100.0% [コピー済 2 / 2]"}));
        // Bar positions run 1, 50, 100 for each check pass and then interleave check and copy
        // progress during the copy phase.
        QCOMPARE(h.positions, QList<int>({1, 50, 100, 1, 50, 100, 50, 1, 50, 100, 50, 100}));
        QVERIFY(!h.windowVisible);
        QCOMPARE(h.cursor.first(), true);
        QCOMPARE(h.cursor.last(), false);
        QCOMPARE(h.trace.last(), QStringLiteral("HideProgress"));
        QCOMPARE(leftoverTemps(dst), QStringList());
    }

    void targetPathIsPlainConcatenation_data() {
        QTest::addColumn<QString>("fromSuffix");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no trailing separator") << "" << QStringList({"bk/sub/a.txt", "bk/t.txt"});
        // The target path is ToDir followed by the rest of the source path after FromDir, with
        // nothing added in between: a FromDir ending in "/" gives "bk" + "sub/a.txt" =
        // "bksub/a.txt".
        QTest::newRow("trailing separator") << "/" << QStringList({"bksub/a.txt", "bkt.txt"});
    }
    void targetPathIsPlainConcatenation() {
        QFETCH(QString, fromSuffix);
        QFETCH(QStringList, expected);
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/src/sub/a.txt", "a");
        write(r + "/src/t.txt", "t");
        Run run;
        QCOMPARE(run(Profile(r + "/src" + fromSuffix, r + "/bk")), 2);
        for (const QString& rel : expected)
            QVERIFY2(exists(r + "/" + rel), qPrintable(rel));
        // The decision looks where the copy went: a second run copies nothing.
        Run again;
        QCOMPARE(again(Profile(r + "/src" + fromSuffix, r + "/bk")), 0);
    }

    // temp/old is listed both on its own and under temp, but its file is counted once. temp2 goes
    // too, since src/temp begins its path; TEMP stays, because folder matches keep case. The
    // keyword bak removes notes.BAK and everything under Report.bak.d, leaving 1000 + 90 + 10 =
    // 1100 bytes.
    void exclusionsAndByteTotal() {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/keep/a.bin", QByteArray(90, 'a'));
        write(src + "/keep/b.bin", QByteArray(10, 'b'));
        write(src + "/temp/old/x.bin", QByteArray(1000, 'x'));          // both excluded folders: removed once
        write(src + "/temp2/y.bin", QByteArray(1000, 'y'));             // substring of an excluded folder
        write(src + "/TEMP/z.bin", QByteArray(1000, 'z'));              // other case: not a folder match...
        write(src + "/keep/notes.BAK", QByteArray(1000, 'n'));          // ...but keywords ignore case
        write(src + "/keep/Report.bak.d/c.bin", QByteArray(1000, 'c')); // keyword in a folder name
        Run run;
        // Seeded before the call; the trailing empty entry must not make the run leave out more
        // than the listed folders.
        run.excluded = QStringList{src + "/temp", src + "/temp/old", QString()};
        QCOMPARE(run(Profile(src, dst, "bak, zzz")), 3);
        QCOMPARE(run.copied, QStringList({src + "/TEMP/z.bin", src + "/keep/a.bin", src + "/keep/b.bin"}));
        QCOMPARE(run.candidates.size(), 3);
        // The byte total holds only the kept files: after the first one 1000 of 1100 bytes are done.
        QCOMPARE(run.host.statusTexts.at(4), src + "/TEMP/z.bin をコピーしました  90.9% [コピー済 1 / 3]");
    }

    void cancelInEachPhase_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("copied");
        QTest::addColumn<QString>("lastStatus");
        // Canceling at the second event pass stops the folder walk, so no candidates are built and
        // the run shows the "no files to update" status.
        QTest::newRow("directories") << 1 << 0 << "更新対象ファイルはありません";
        QTest::newRow("keywords") << 2 << 0 << "3のファイルを検査中です･･････････";
        // Canceling after the first copied line leaves one of three files copied, so the last
        // status stays at 33.3% [1 / 3] with nothing left partly written.
        QTest::newRow("copy") << 3 << 1 << QString();
    }
    void cancelInEachPhase() {
        QFETCH(int, phase);
        QFETCH(int, copied);
        QFETCH(QString, lastStatus);
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/1.txt", "1");
        write(src + "/2.txt", "2");
        write(src + "/3.txt", "3");
        Run run;
        // Each phase is hit by its own trigger: an event-pass count for the two listing phases,
        // where the keyword phase is reached by counting one pass per file past the first two, and
        // a log text for the copy phase.
        if (phase == 1)
            run.host.cancelAtProcessEvents = 2;
        else if (phase == 2)
            run.host.cancelAtProcessEvents = 3 + 2;
        else
            run.host.cancelWhenLineContains = "をコピーしました";
        QCOMPARE(run(Profile(src, dst)), copied);
        QCOMPARE(run.copied.size(), copied);
        QCOMPARE(listAll(dst).size(), copied);
        if (phase < 3) {
            QVERIFY(run.candidates.isEmpty());
            QCOMPARE(run.host.statusText, lastStatus);
        } else {
            QCOMPARE(run.host.statusText, src + "/1.txt をコピーしました  33.3% [コピー済 1 / 3]");
        }
        // Cancel is clicked once in every phase, and the progress window is hidden again
        // afterwards.
        QCOMPARE(run.host.cancelClicks, 1);
        QVERIFY(!run.host.windowVisible);
    }

    // With since an hour ahead, no file qualifies: the window is never shown and only the single
    // no-update status appears. An empty FromDir or ToDir ends the run before any text or cursor
    // change.
    void nothingToDoShowsNoWindow() {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src";
        write(src + "/old.txt", "o", {1600000000, 0});
        Run run;
        // Later than the file's modification and status change times alike.
        QCOMPARE(run(Profile(src, tmp.path() + "/dst"), 0, QDateTime::currentDateTime().addSecs(3600)), 0);
        QCOMPARE(run.host.showCount, 0);
        QCOMPARE(run.host.statusTexts, QStringList{"更新対象ファイルはありません"});
        QVERIFY(!run.host.busy);

        Run empty;
        QCOMPARE(empty(Profile(QString(), tmp.path())), 0);
        QCOMPARE(empty(Profile(src, QString())), 0);
        QVERIFY(empty.host.statusTexts.isEmpty());
        QVERIFY(empty.host.cursor.isEmpty());
    }

    // The odd second, the fraction and the 1973 time each have to round-trip exactly. The second
    // run copies nothing and asks nothing, so all three stored times matched their sources.
    void unchangedFilesAreNotCopiedAgain() {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/odd.txt", "1", {1700000001, 0});       // an odd second
        write(src + "/frac.txt", "2", {1700000000, 999999}); // a fraction of a second
        write(src + "/old.txt", "3", {100000000, 0});        // 1973
        Run first;
        QCOMPARE(first(Profile(src, dst)), 3);
        Run second;
        QCOMPARE(second(Profile(src, dst)), 0);
        QVERIFY(second.host.askedTexts().isEmpty());
        setTime(src + "/frac.txt", {1700000000, 1000000}); // one nanosecond later
        Run third;
        QCOMPARE(third(Profile(src, dst)), 1);
        QCOMPARE(third.copied, QStringList{src + "/frac.txt"});
        QVERIFY(timeOf(dst + "/frac.txt") == (Stamp{1700000000, 1000000}));
        QCOMPARE(leftoverTemps(dst), QStringList());
    }

    void copyMadeEarlierInTheRunIsSeenByLaterDecisions() {
        // dst/b is a link to dst/a: copying a/x also updates the copy b/x is compared with.
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/a/x.txt", "new", {1700000000, 0});
        write(src + "/b/x.txt", "new", {1700000000, 0});
        write(dst + "/a/x.txt", "old", {1600000000, 0});
        QVERIFY(QFile::link(dst + "/a", dst + "/b"));
        Run run;
        // One copy, not two: the decision for b/x is taken after a/x has landed through the link,
        // so b/x already looks up to date then.
        QCOMPARE(run(Profile(src, dst)), 1);
        QCOMPARE(run.copied, QStringList{src + "/a/x.txt"});
        QCOMPARE(read(dst + "/b/x.txt"), QByteArray("new"));
    }

    // entrySize is the size written into the seeded candidate and may differ from the file on
    // disk; the threshold test uses it.
    void protectedFileKeepsPreviousCopy_data() {
        QTest::addColumn<qint64>("realSize");
        QTest::addColumn<qint64>("entrySize");
        QTest::addColumn<qint64>("tempSize");
        QTest::addColumn<bool>("setAside");
        QTest::newRow("above threshold") << qint64(5000000) << qint64(5000000) << qint64(1000000) << true;
        // Equal to the threshold does not count: only a larger size sets the previous copy aside.
        QTest::newRow("equal to threshold") << qint64(1000000) << qint64(1000000) << qint64(1000000) << false;
        QTest::newRow("no protection") << qint64(5000000) << qint64(5000000) << qint64(0) << false;
        // The file is only 10 bytes, but its listed 3000000000 beats 2500000000, so the listed
        // size is compared, and sizes past 2 GiB still compare correctly.
        QTest::newRow("2 GiB and more counts") << qint64(10) << qint64(3000000000) << qint64(2500000000) << true;
    }
    void protectedFileKeepsPreviousCopy() {
        QFETCH(qint64, realSize);
        QFETCH(qint64, entrySize);
        QFETCH(qint64, tempSize);
        QFETCH(bool, setAside);
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        writeSized(src + "/big.dat", realSize, {1700000000, 0});
        write(dst + "/big.dat", "previous", {1600000000, 0});
        Run run;
        run.candidates << makeCandidateEntry(src + "/big.dat", entrySize);
        QCOMPARE(run(Profile(src, dst), tempSize), 1);
        QCOMPARE(QFileInfo(dst + "/big.dat").size(), realSize);
        // With nothing set aside, the fixture's read is expected to give <missing>.
        QCOMPARE(read(dst + "/big.~TMP"), setAside ? QByteArray("previous") : QByteArray("<missing>"));
    }

    void setAsideNameIsSharedByStem() {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/a.doc", "doc v2", {1700000000, 0});
        write(src + "/a.txt", "txt v2", {1700000000, 0});
        write(dst + "/a.doc", "doc v1", {1600000000, 0});
        write(dst + "/a.txt", "txt v1", {1600000000, 0});
        Run run;
        // With a threshold of 1 byte both 6-byte files are protected; they share the stem a, so
        // both are set aside under one name and only the later one survives.
        QCOMPARE(run(Profile(src, dst), 1), 2);
        // a.doc was set aside first, then a.txt took the shared name.
        QCOMPARE(read(dst + "/a.~TMP"), QByteArray("txt v1"));
        QCOMPARE(read(dst + "/a.doc"), QByteArray("doc v2"));
        QCOMPARE(read(dst + "/a.txt"), QByteArray("txt v2"));
    }

    void failedProtectedCopyPutsPreviousBack() {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/a.txt", "new", {1700000000, 0});
        write(dst + "/a.txt", "previous", {1600000000, 0});
        QDir().mkpath(src + "/a.txt.d");
        Run run;
        // A folder listed as a file cannot be copied: the run ends, the previous copy is back in place.
        run.candidates << makeCandidateEntry(src + "/a.txt.d", 5);
        run.host.answers << RunHost::Answer::Yes;
        QVERIFY(QFile::rename(dst + "/a.txt", dst + "/a.txt.d"));
        QVERIFY_THROWS_EXCEPTION(AppError, run(Profile(src, dst), 1));
        QCOMPARE(read(dst + "/a.txt.d"), QByteArray("previous"));
        QVERIFY(!exists(dst + "/a.txt.~TMP"));
        QCOMPARE(leftoverTemps(dst), QStringList());
    }

    void readOnlyCopy() {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/a.txt", "new", {1700000000, 0});
        write(dst + "/a.txt", "kept", {1600000000, 0});
        QFile::setPermissions(dst + "/a.txt", QFile::ReadOwner);
        Run run;
        // Without protection, overwriting the read-only copy throws; the copy keeps its bytes, and
        // the progress is hidden and busy cleared before the error leaves.
        QVERIFY_THROWS_EXCEPTION(AppError, run(Profile(src, dst)));
        QCOMPARE(read(dst + "/a.txt"), QByteArray("kept"));
        QCOMPARE(run.host.trace.last(), QStringLiteral("HideProgress"));
        QVERIFY(!run.host.busy);
        // Protected, the read-only copy is first set aside and the copy succeeds.
        Run guarded;
        QCOMPARE(guarded(Profile(src, dst), 1), 1);
        QCOMPARE(read(dst + "/a.txt"), QByteArray("new"));
        QCOMPARE(read(dst + "/a.~TMP"), QByteArray("kept"));
    }

    void unreadableDatesAsk_data() {
        QTest::addColumn<RunHost::Answer>("answer");
        QTest::addColumn<int>("copied");
        // Yes skips only the looping file, so good.txt is still copied; Cancel stops the copy
        // phase before anything is copied.
        QTest::newRow("yes skips the file") << RunHost::Answer::Yes << 1;
        QTest::newRow("cancel ends the copy phase") << RunHost::Answer::Cancel << 0;
    }
    void unreadableDatesAsk() {
        QFETCH(RunHost::Answer, answer);
        QFETCH(int, copied);
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/good.txt", "g");
        // A link to itself cannot be resolved, so its dates cannot be read and the run asks
        // exactly once.
        QVERIFY(QFile::link(src + "/loop", src + "/loop"));
        Run run;
        run.candidates << makeCandidateEntry(src + "/loop", 0) << makeCandidateEntry(src + "/good.txt", 1);
        run.host.answers << answer;
        QCOMPARE(run(Profile(src, dst)), copied);
        QCOMPARE(run.host.askedTexts().size(), 1);
        QVERIFY(run.host.askedTexts().first().startsWith("日付不正につき、"));
        QVERIFY(run.host.askedTexts().first().endsWith("ファイル名＝" + src + "/loop"));
        QVERIFY(QFileInfo(dst).isDir()); // the target folder is made before the decision
        // Skipped or stopped, the file is not backed up: the run is no complete backup.
        QVERIFY(run.host.RunIncomplete());
    }

    void unreadableCopyAsksWithSourceDates() {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/a.txt", "a", {1700000000, 0});
        QDir().mkpath(dst);
        QVERIFY(QFile::link(dst + "/a.txt", dst + "/a.txt")); // the copy's time cannot be read
        Run run;
        // Here the unreadable side is the copy; the question still carries the source's
        // modification date in local form between CRLF line breaks.
        QCOMPARE(run(Profile(src, dst)), 0);
        QCOMPARE(run.host.askedTexts().size(), 1);
        QVERIFY2(run.host.askedTexts().first().contains("\r\n更新日＝" + localDateText(1700000000) + "\r\n"),
                 qPrintable(run.host.askedTexts().first()));
    }

    void vanishedFileIsReportedAndSkipped() {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/a.txt", "a");
        write(src + "/b.txt", "b");
        Run run;
        // The source vanishes at the first event pass, after it was listed; the run reports it
        // missing and goes on to b.
        run.host.onProcessEvents = [&](RecordingHost& h) {
            if (h.processEventsCount == 1)
                QFile::remove(src + "/a.txt");
        };
        QCOMPARE(run(Profile(src, dst)), 1);
        QCOMPARE(run.host.messages, QStringList{"ファイル= " + src + "/a.txt ありません"});
        QCOMPARE(run.copied, QStringList{src + "/b.txt"});
    }

    void sourceVanishingJustBeforeItsCopy_data() {
        QTest::addColumn<qint64>("tempSize");
        QTest::newRow("protected") << qint64(1);
        QTest::newRow("unprotected") << qint64(0);
    }
    void sourceVanishingJustBeforeItsCopy() {
        QFETCH(qint64, tempSize);
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/a.txt", "new", {1700000000, 0});
        write(dst + "/a.txt", "previous", {1600000000, 0});
        Run run;
        // Removing the source once its copy status is shown covers both paths: protected and
        // unprotected, the previous copy stays, and no set-aside or temp file is left.
        run.host.onProcessEvents = [&](RecordingHost& h) {
            if (h.statusText.contains("をコピー中."))
                QFile::remove(src + "/a.txt");
        };
        QCOMPARE(run(Profile(src, dst), tempSize), 0);
        QCOMPARE(run.host.messages, QStringList{"ファイル= " + src + "/a.txt ありません"});
        QCOMPARE(read(dst + "/a.txt"), QByteArray("previous"));
        QVERIFY(!exists(dst + "/a.~TMP"));
        QCOMPARE(leftoverTemps(dst), QStringList());
    }

    void targetFolderThatCannotBeMadeEndsTheRun() {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/a/x.txt", "x");
        write(src + "/sub/y.txt", "y");
        // A plain file where the folder sub must go: a/x.txt comes first and is copied, then
        // making dst/sub fails.
        write(dst + "/sub", "a file where the folder should be");
        Run run;
        try {
            run(Profile(src, dst));
            QFAIL("the run went on");
        } catch (const AppError& e) {
            QVERIFY2(e.text().endsWith("\r\n" + dst + "/sub"), qPrintable(e.text()));
            // The path and the CRLF before it take dst.size() + 6 characters ("\r\n" plus "/sub"),
            // so any longer text means a message precedes them.
            QVERIFY(e.text().size() > dst.size() + 6); // the system's message comes first
        }
        QCOMPARE(run.copied, QStringList{src + "/a/x.txt"});
        QCOMPARE(run.host.trace.last(), QStringLiteral("HideProgress"));
        QVERIFY(!run.host.busy);
    }
};

QTEST_GUILESS_MAIN(TestDirectoryBackup)
#include "tst_directorybackup.moc"
