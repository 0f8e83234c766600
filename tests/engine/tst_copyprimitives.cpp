/*
 * Checks the copy building blocks that backup runs share: set-aside names, attribute tests, buffer
 * sizing, buffered and whole-file copies, setting aside and putting back, stale temporary removal,
 * and target folder creation. Each slot writes real files with exact times through the fixture
 * helpers, drives a primitive through a RecordingHost that records progress lines, details,
 * positions and event polls and can press cancel, then checks content, times, mode and that no
 * ".hozamo-" temporary is left. Cases that fork a child and kill it at SetAsideCrashProbe, or
 * mount a tiny tmpfs, skip when the system cannot support them.
 */
#include "EngineFixture.h"
#include "support/RecordingHost.h"

#include "engine/BackupRuns.h"
#include "engine/CopyPrimitives.h"
#include "platform/TemporaryFile.h"
#include "settings/AppError.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixture;

class TestCopyPrimitives : public QObject {
    Q_OBJECT

private slots:
    // The rows expect the set-aside name to replace the text after the file name's last dot with
    // "~TMP", or to append ".~TMP" when the name has no dot; a dot in a folder name does not
    // count.
    void setAsideName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("aside");
        // clang-format off
        QTest::newRow("extension") << "/bk/a.txt" << "/bk/a.~TMP";
        QTest::newRow("last dot") << "/bk/a.tar.gz" << "/bk/a.tar.~TMP";
        QTest::newRow("no extension") << "/bk/README" << "/bk/README.~TMP";
        QTest::newRow("dot in folder only") << "/bk.d/README" << "/bk.d/README.~TMP";
        // clang-format on
    }
    void setAsideName() {
        QFETCH(QString, path);
        QFETCH(QString, aside);
        QCOMPARE(SetAsideFile(path), aside);
    }

    void attributes() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/f", "x");
        // The temporary folder itself must carry the Directory bit, while a plain file carries
        // Normal and not Directory.
        QVERIFY(FileHasAttributes(r, FileAttribute::Directory));
        QVERIFY(!FileHasAttributes(r + "/f", FileAttribute::Directory));
        QVERIFY(FileHasAttributes(r + "/f", FileAttribute::Normal));
        // A missing path has every bit, so it counts as a folder.
        QVERIFY(FileHasAttributes(r + "/missing", 0xFFFF));
        // Leaving the owner only read permission is what the test expects FileHasAttributes to
        // report as ReadOnly.
        QFile::setPermissions(r + "/f", QFile::ReadOwner);
        QVERIFY(FileHasAttributes(r + "/f", FileAttribute::ReadOnly));
    }

    // Rows sit on each side of the thresholds: up to 100,000 bytes gets 8192, one byte more gets
    // 16000, just above 10,000,000 the buffer doubles from 160000 to 320000, and above
    // 2,000,000,000 it stays at 64,000,000 even for 5 GB.
    void bufferTable_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("buffer");
        QTest::newRow("0") << qint64(0) << qint64(8192);
        QTest::newRow("100000") << qint64(100000) << qint64(8192);
        QTest::newRow("100001") << qint64(100001) << qint64(16000);
        QTest::newRow("10000000") << qint64(10000000) << qint64(160000);
        QTest::newRow("10000001") << qint64(10000001) << qint64(320000);
        QTest::newRow("2000000001") << qint64(2000000001) << qint64(64000000);
        QTest::newRow("5 GB") << qint64(5000000000) << qint64(64000000);
    }
    void bufferTable() {
        QFETCH(qint64, size);
        QFETCH(qint64, buffer);
        QCOMPARE(copyBufferSize(size), buffer);
    }

    void bufferedCopyKeepsContentAndExactTime() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        QByteArray content;
        // char(i * 7) wraps modulo 256, so neighbouring bytes differ and a dropped or shifted
        // block would fail the content comparison.
        for (int i = 0; i < 300000; ++i)
            content.append(char(i * 7));
        write(r + "/src/data.bin", content, {1234567890, 123456789});
        write(r + "/src/empty", "", {1600000000, 1});
        QDir().mkpath(r + "/dst");
        write(r + "/dst/empty", "old content");
        RecordingHost host;
        // Dest is the folder here, so the copy is expected to take the source's file name inside
        // it.
        QVERIFY(CopyFileBuffered(host, r + "/src/data.bin", r + "/dst", qint64(content.size())));
        QVERIFY(CopyFileBuffered(host, r + "/src/empty", r + "/dst/empty", 0)); // an existing file as Dest
        QCOMPARE(read(r + "/dst/data.bin"), content);
        QCOMPARE(read(r + "/dst/empty"), QByteArray());
        QVERIFY(timeOf(r + "/dst/data.bin") == (Stamp{1234567890, 123456789}));
        // An empty source over a file with content must still truncate it and copy the
        // one-nanosecond time exactly.
        QVERIFY(timeOf(r + "/dst/empty") == (Stamp{1600000000, 1}));
        QVERIFY(host.lines.isEmpty()); // small files report no progress
        QCOMPARE(leftoverTemps(r), QStringList());
    }

    // Progress starts only for sizes strictly above 10,000,000: at exactly that size no update is
    // reported, one byte more gives 10,000,001 / 320,000 = 31.25, so 32 updates, each with one
    // event poll.
    void bufferedProgressAboveTenMillion_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("updates");
        QTest::newRow("exactly 10,000,000") << qint64(10000000) << 0;
        QTest::newRow("10,000,001") << qint64(10000001) << 32; // 31 full chunks of 320,000 and the rest
    }
    void bufferedProgressAboveTenMillion() {
        QFETCH(qint64, size);
        QFETCH(int, updates);
        QTemporaryDir tmp;
        const QString r = tmp.path();
        writeSized(r + "/big.bin", size);
        QDir().mkpath(r + "/dst");
        RecordingHost host;
        host.ShowProgress(QString(), 4);
        QVERIFY(CopyFileBuffered(host, r + "/big.bin", r + "/dst/", size));
        QCOMPARE(QFileInfo(r + "/dst/big.bin").size(), size);
        QCOMPARE(host.lines.size(), updates);
        QCOMPARE(host.processEventsCount, updates);
        if (updates) {
            QCOMPARE(host.lines.first(), r + "/big.binをコピー中･････ ");
            // Kilobytes here are thousands: 320,000 bytes shows as 320.00 and 10,000,001 as
            // 10000.00, and 320,000 / 10,000,001 is 3.2%.
            QCOMPARE(host.details.first(), QStringLiteral("コピー済  320.00 Kバイト/10000.00 Kバイト  3.2%"));
            QCOMPARE(host.positions.first(), 3); // 320000 / (10000001 / 100), truncated
            QCOMPARE(host.details.last(), QStringLiteral("コピー済  10000.00 Kバイト/10000.00 Kバイト  100.0%"));
            QCOMPARE(host.positions.last(), 100);
        }
    }

    // The size argument sets the buffer and the progress scale only; the copy still runs to the
    // source's real end, so with 20,000,000 bytes on a scale of 10,000,001 / 100 = 100,000 per
    // point the last position is 200.
    void smallerSizeArgumentStillCopiesEverything() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        writeSized(r + "/big.bin", 20000000);
        RecordingHost host;
        host.ShowProgress(QString(), 4);
        QDir().mkpath(r + "/dst");
        QVERIFY(CopyFileBuffered(host, r + "/big.bin", r + "/dst", 10000001));
        QCOMPARE(QFileInfo(r + "/dst/big.bin").size(), qint64(20000000));
        QVERIFY(host.positions.last() > 100);
    }

    void cancelledBufferedCopyLeavesPreviousTarget() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        writeSized(r + "/big.bin", 30000000, {1700000100, 0});
        write(r + "/dst/big.bin", "previous", {1600000000, 0});
        RecordingHost host;
        host.ShowProgress(QString(), 4);
        // The third event poll presses cancel, well before a 30,000,000-byte file is done, so
        // exactly three polls happen.
        host.cancelAtProcessEvents = 3;
        // A cancelled copy returns false instead of raising, and the earlier target keeps both its
        // content and its time.
        QVERIFY(!CopyFileBuffered(host, r + "/big.bin", r + "/dst", 30000000));
        QCOMPARE(read(r + "/dst/big.bin"), QByteArray("previous"));
        QVERIFY(timeOf(r + "/dst/big.bin") == (Stamp{1600000000, 0}));
        QCOMPARE(leftoverTemps(r), QStringList());
        QCOMPARE(host.processEventsCount, 3);
    }

    void bufferedCopyErrors() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/a.txt", "a");
        RecordingHost host;
        try {
            // A missing source raises an AppError whose text names the source path.
            CopyFileBuffered(host, r + "/missing.txt", r, 1);
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), "Cannot open file " + r + "/missing.txt");
        }
        // A folder that does not exist counts as a folder: the name is appended, then creating fails.
        try {
            CopyFileBuffered(host, r + "/a.txt", r + "/nofolder", 1);
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), "Cannot create file " + r + "/nofolder/a.txt");
        }
        // A read-only copy is not replaced.
        write(r + "/ro/a.txt", "kept");
        QFile::setPermissions(r + "/ro/a.txt", QFile::ReadOwner);
        // Replacing a read-only target raises, and the kept content shows the protection held.
        QVERIFY_THROWS_EXCEPTION(AppError, CopyFileBuffered(host, r + "/a.txt", r + "/ro", 1));
        QCOMPARE(read(r + "/ro/a.txt"), QByteArray("kept"));
        QCOMPARE(leftoverTemps(r), QStringList());
    }

    void wholeFileCopyKeepsModeAndTime() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/s.sh", "#!/bin/sh\n", {1500000000, 987654321});
        // ReadOwner, WriteOwner, ExeOwner and ReadGroup are 0400 + 0200 + 0100 + 0040, which is
        // the 0740 the copy's mode is compared with.
        QFile::setPermissions(r + "/s.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup);
        write(r + "/t.sh", "older");
        copyWholeFile(r + "/s.sh", r + "/t.sh");
        QCOMPARE(read(r + "/t.sh"), QByteArray("#!/bin/sh\n"));
        QVERIFY(timeOf(r + "/t.sh") == (Stamp{1500000000, 987654321}));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(r + "/t.sh").constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0740));
        QCOMPARE(leftoverTemps(r), QStringList());

        // Errors carry the system's message and leave nothing behind.
        QCOMPARE(copyWholeFile(r + "/missing", r + "/x"), CopyOutcome::SourceMissing); // the caller reports it
        QVERIFY(!exists(r + "/x"));
        // A folder as source raises an AppError rather than returning an outcome.
        QVERIFY_THROWS_EXCEPTION(AppError, copyWholeFile(r, r + "/x"));
        QFile::setPermissions(r + "/t.sh", QFile::ReadOwner);
        try {
            copyWholeFile(r + "/s.sh", r + "/t.sh");
            QFAIL("a read-only copy was replaced");
        } catch (const AppError& e) {
            // Only the end of the message is fixed: a CRLF line break and then the target path;
            // the system's text comes before it.
            QVERIFY2(e.text().endsWith("\r\n" + r + "/t.sh"), qPrintable(e.text()));
        }
        QCOMPARE(leftoverTemps(r), QStringList());
    }

    // A cancel while a large file is copied stops the directory run inside that file: the previous copy and its
    // set-aside copy stay as they were and nothing of the new copy is left. The next run copies it whole.
    void directoryRunCancelledInsideALargeFile_data() {
        // tempSize is the run's second argument; with 0 the older set-aside copy survives both
        // runs, and with 1000 the test expects the completed run to leave the previous copy as
        // big.~TMP.
        QTest::addColumn<qint64>("tempSize");
        QTest::newRow("unprotected") << qint64(0);
        QTest::newRow("protected") << qint64(1000);
    }
    void directoryRunCancelledInsideALargeFile() {
        QFETCH(qint64, tempSize);
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        // 40 MiB of mixed bytes makes the copy take several polls, so a cancel lands inside the
        // file and misplaced blocks would show.
        QByteArray content(40 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i >> 12) ^ (i * 31));
        write(src + "/big.bin", content, {1700000000, 5});
        write(dst + "/big.bin", "previous", {1600000000, 0});
        write(dst + "/big.~TMP", "older", {1500000000, 0});
        TDirBuckupInfo profile;
        profile.ActionName = "test";
        profile.FromDir = src;
        profile.ToDir = dst;

        RecordingHost host;
        int pollsInFlight = 0;
        // A temporary in dst means a copy of big.bin is under way; polls seen then are counted and
        // the first of them presses cancel once.
        host.onProcessEvents = [&](RecordingHost& h) {
            if (leftoverTemps(dst).isEmpty())
                return;
            ++pollsInFlight;
            if (h.cancelClicks == 0)
                h.clickCancel();
        };
        QStringList candidates, copied, excluded, failed;
        // The cancelled run reports no file copied.
        QCOMPARE(RunDirectoryBackup(host, tempSize, profile, QDateTime(), candidates, copied, excluded, failed), 0);
        QCOMPARE(pollsInFlight, 1); // the cancel is taken at the first poll inside the file
        QVERIFY(host.RunIncomplete());
        QVERIFY(copied.isEmpty());
        QCOMPARE(read(dst + "/big.bin"), QByteArray("previous"));
        QVERIFY(timeOf(dst + "/big.bin") == (Stamp{1600000000, 0}));
        QCOMPARE(read(dst + "/big.~TMP"), QByteArray("older"));
        QCOMPARE(leftoverTemps(dst), QStringList());

        RecordingHost again;
        int polls = 0;
        // Polls are counted only while the temporary exists, proving the host's events were served
        // during the copy itself.
        again.onProcessEvents = [&](RecordingHost&) { polls += leftoverTemps(dst).isEmpty() ? 0 : 1; };
        candidates.clear();
        // With nothing copied before, the full rescan copies the one file.
        QCOMPARE(RunDirectoryBackup(again, tempSize, profile, QDateTime(), candidates, copied, excluded, failed), 1);
        QVERIFY(polls >= 1); // the window was served during the copy
        QVERIFY(read(dst + "/big.bin") == content);
        QVERIFY(timeOf(dst + "/big.bin") == (Stamp{1700000000, 5}));
        // With protection the finished copy sets the previous version aside, replacing the older
        // set-aside copy; without it the older copy is untouched.
        QCOMPARE(read(dst + "/big.~TMP"), QByteArray(tempSize > 0 ? "previous" : "older"));
        QCOMPARE(leftoverTemps(dst), QStringList());
    }

    // The holes of a sparse file stay holes: the copy holds the same bytes and takes no more room than the source.
    void holesKept_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<qint64>>("data"); // offsets of 64 KiB regions of data
        // M is one MiB; each data region is 64 KiB.
        const qint64 M = 1 << 20;
        QTest::newRow("data inside, holes at both ends") << 40 * M << QList<qint64>{20 * M};
        QTest::newRow("data at both ends") << 40 * M << QList<qint64>{0, 40 * M - 64 * 1024};
        QTest::newRow("many regions") << 40 * M << QList<qint64>{M, 5 * M, 9 * M + 100, 13 * M, 30 * M};
        QTest::newRow("nothing but a hole") << 40 * M << QList<qint64>{};
    }
    void holesKept() {
        QFETCH(qint64, size);
        QFETCH(QList<qint64>, data);
        QTemporaryDir tmp;
        const QString r = tmp.path();
        {
            QFile f(r + "/sparse.img");
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(size));
            for (const qint64 offset : data) {
                QVERIFY(f.seek(offset));
                QByteArray region(64 * 1024, Qt::Uninitialized);
                for (qsizetype i = 0; i < region.size(); ++i)
                    region[i] = char(1 + (offset + i) % 251);
                QCOMPARE(f.write(region), region.size());
            }
        }
        setTime(r + "/sparse.img", {1700000000, 0});
        const auto blocks = [](const QString& path) {
            struct stat st;
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) : qint64(-1);
        };
        // st_blocks counts 512-byte units; when the allocation already covers the whole size the
        // file system made no holes and the case cannot be judged.
        if (blocks(r + "/sparse.img") * 512 >= size)
            QSKIP("the file system here keeps no holes");
        const QByteArray content = read(r + "/sparse.img");
        QDir().mkpath(r + "/dst");
        RecordingHost host;
        host.ShowProgress(QString(), 4);
        // The whole-file copy gets the host so it can report progress; both copies must end with
        // the same bytes and the source's time.
        QCOMPARE(copyWholeFile(r + "/sparse.img", r + "/dst/whole.img", false, &host), CopyOutcome::Copied);
        QVERIFY(CopyFileBuffered(host, r + "/sparse.img", r + "/dst", size));
        QCOMPARE(host.positions.last(), 100);
        for (const QString name : {"whole.img", "sparse.img"}) {
            const QString copy = r + "/dst/" + name;
            QVERIFY2(read(copy) == content, qPrintable(name));
            // Sixteen blocks, 8 KiB, of extra allocation are allowed over the source before a copy
            // counts as having filled its holes.
            QVERIFY2(blocks(copy) <= blocks(r + "/sparse.img") + 16, qPrintable(name));
            QVERIFY(timeOf(copy) == (Stamp{1700000000, 0}));
        }
    }

    void setAsideAndPutBack() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/a.txt", "txt v1");
        write(r + "/a.doc", "doc v1");
        // Setting aside moves a.txt to a.~TMP, so no copy stays under the original name.
        setAsideTarget(r + "/a.txt");
        QVERIFY(!exists(r + "/a.txt"));
        QCOMPARE(read(r + "/a.~TMP"), QByteArray("txt v1"));
        // With a.txt missing, the set-aside copy may be its only one: setting it aside again keeps it.
        setAsideTarget(r + "/a.txt");
        QCOMPARE(read(r + "/a.~TMP"), QByteArray("txt v1"));
        // a.doc shares the set-aside name: protecting it replaces the copy of a.txt.
        setAsideTarget(r + "/a.doc");
        QCOMPARE(read(r + "/a.~TMP"), QByteArray("doc v1"));

        // a.doc was moved aside, so putting back renames a.~TMP to a.doc and leaves no set-aside
        // copy.
        putBackTarget(r + "/a.doc");
        QCOMPARE(read(r + "/a.doc"), QByteArray("doc v1"));
        QVERIFY(!exists(r + "/a.~TMP"));

        // A copy under the name is whole: put back leaves it and the set-aside copy alone.
        write(r + "/b.txt", "b new");
        write(r + "/b.~TMP", "b old");
        putBackTarget(r + "/b.txt");
        QCOMPARE(read(r + "/b.txt"), QByteArray("b new"));
        QCOMPARE(read(r + "/b.~TMP"), QByteArray("b old"));
        // Nothing to set aside: no error, no file.
        setAsideTarget(r + "/none.bin");
        QVERIFY(!exists(r + "/none.~TMP"));
    }

    // A protected copy killed between its two renames, twice in a row, then a run to the end: there is always
    // a whole copy, and the previous version ends as the set-aside copy.
    void protectedCopyKilledBetweenItsSteps_data() {
        QTest::addColumn<bool>("buffered");
        QTest::newRow("whole-file copy") << false;
        QTest::newRow("buffered copy") << true;
    }
    void protectedCopyKilledBetweenItsSteps() {
        QFETCH(bool, buffered);
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/a.bin", "new version", {1700000000, 0});
        write(dst + "/a.bin", "previous", {1600000000, 0});
        RecordingHost host;
        const auto copy = [&] {
            // 11 is the length of "new version", the size passed to the buffered copy.
            return buffered ? CopyFileBuffered(host, src + "/a.bin", dst, 11, true)
                            : copyWholeFile(src + "/a.bin", dst + "/a.bin", true) == CopyOutcome::Copied;
        };
        for (int kill = 0; kill < 2; ++kill) {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                // Only the child installs the probe, so it dies by SIGKILL at the set-aside step
                // while the test process keeps running.
                SetAsideCrashProbe = [](const QString&) { ::raise(SIGKILL); };
                copy();
                ::_exit(0); // not reached
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            // After each kill the name is empty but the previous version survives as a.~TMP; the
            // second kill finds a.bin missing and keeps that set-aside copy.
            QVERIFY(!exists(dst + "/a.bin"));
            QCOMPARE(read(dst + "/a.~TMP"), QByteArray("previous"));
        }
        // Each killed child leaves its own temporary, so two are expected.
        QCOMPARE(leftoverTemps(dst).size(), 2); // the killed copies' temporaries

        QVERIFY(copy());
        QCOMPARE(read(dst + "/a.bin"), QByteArray("new version"));
        QCOMPARE(read(dst + "/a.~TMP"), QByteArray("previous"));
        // The test expects ensuring the folder to also remove the dead children's temporaries.
        TargetFolderMaker().ensure(dst);
        QCOMPARE(leftoverTemps(dst), QStringList());
    }

    // Only the exact temporary names that no live copy holds are removed.
    void staleTemporariesRemoved() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        const QStringList stale{".a.txt.hozamo-AbC123", ".x.hozamo-000000", ".日本.hozamo-zzzzzz"};
        const QStringList kept{".a.txt.hozamo-AbC12", "a.txt.hozamo-AbC123",   ".a.txt.hozamo-AbC12!",
                               ".hozamo-AbC123",      ".a.txt.hozamo-AbC1234", ".a.txt.Hozamo-AbC123"};
        for (const QString& name : stale + kept)
            write(r + "/" + name, "x");
        // A folder and a symbolic link under stale-looking names must survive, since only regular
        // files count.
        QDir().mkpath(r + "/.d.hozamo-AbC123");
        QFile::link(r + "/a.txt.hozamo-AbC123", r + "/.l.hozamo-AbC123");
        {
            // The open TemporaryFile holds a live temporary in r that the removal must skip.
            platform::TemporaryFile live(r + "/live.bin", std::nullopt);
            QVERIFY(live.isOpen());
            // The return value counts removed files, three here.
            QCOMPARE(platform::TemporaryFile::removeStaleTemporaries(r), int(stale.size()));
            QCOMPARE(leftoverTemps(r).size(), kept.size() - 1 + 3); // kept with the infix, the folder, link, live
        }
        for (const QString& name : kept)
            QVERIFY2(exists(r + "/" + name), qPrintable(name));
        QVERIFY(QFileInfo(r + "/.d.hozamo-AbC123").isDir());
        QVERIFY(QFileInfo(r + "/.l.hozamo-AbC123").isSymLink());
    }

    // A full target names the target and the reason, and loses neither the previous copy nor leaves a
    // temporary file.
    void writeFailureNamesTheTarget_data() {
        QTest::addColumn<bool>("buffered");
        QTest::addColumn<bool>("setAside");
        QTest::newRow("whole-file copy") << false << false;
        QTest::newRow("whole-file copy, protected") << false << true;
        QTest::newRow("buffered copy") << true << false;
        QTest::newRow("buffered copy, protected") << true << true;
    }
    void writeFailureNamesTheTarget() {
        QFETCH(bool, buffered);
        QFETCH(bool, setAside);
        QTemporaryDir tmp;
        const QString small = tmp.path() + "/small";
        QVERIFY(QDir().mkpath(small));
        // size=64k makes a tmpfs far smaller than the 1 MiB source, so writing the copy runs out
        // of space.
        if (::mount("hozamo-test", QFile::encodeName(small).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("a small tmpfs cannot be mounted here (mounting needs root): the full-disk case is not run");
        const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(small).constData(), MNT_DETACH); });
        write(tmp.path() + "/big.bin", QByteArray(1 << 20, 'x'), {1700000000, 0});
        write(small + "/big.bin", "previous", {1600000000, 0});
        RecordingHost host;
        try {
            if (buffered)
                CopyFileBuffered(host, tmp.path() + "/big.bin", small, 1 << 20, setAside);
            else
                copyWholeFile(tmp.path() + "/big.bin", small + "/big.bin", setAside);
            QFAIL("no error");
        } catch (const AppError& e) {
            // The text must start with the target path, then a CRLF and the disk-full reason; the
            // system's own detail follows the parenthesis.
            QVERIFY2(e.text().startsWith(small + "/big.binに書き込めません\r\nディスクの空き容量が不足しています（"),
                     qPrintable(e.text()));
        }
        QCOMPARE(read(small + "/big.bin"), QByteArray("previous"));
        // Even a protected copy must leave no set-aside file behind when the write fails.
        QVERIFY(!exists(small + "/big.~TMP"));
        QCOMPARE(leftoverTemps(small), QStringList());
    }

    void setAsideRenameFailureText() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/a.txt", "x");
        QDir().mkpath(r + "/a.~TMP/blocker"); // a non-empty folder under the set-aside name
        try {
            setAsideTarget(r + "/a.txt");
            QFAIL("no error");
        } catch (const AppError& e) {
            // The message names the file, a CRLF, and the set-aside path it could not be renamed
            // to.
            QCOMPARE(e.text(), r + "/a.txtを\r\n" + r + "/a.~TMPへ変更できません");
        }
        // Putting back onto a path that a folder now holds.
        write(r + "/c.~TMP", "previous");
        QDir().mkpath(r + "/c.txt/blocker");
        try {
            putBackTarget(r + "/c.txt");
            QFAIL("no error");
        } catch (const AppError& e) {
            // Putting back names the set-aside path first and then the path the folder occupies.
            QCOMPARE(e.text(), r + "/c.~TMPを\r\n" + r + "/c.txtへ書き戻すことができません");
        }
    }

    void folderMaker() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        TargetFolderMaker maker;
        // Missing parents are created along the way, three levels here.
        maker.ensure(r + "/x/y/z");
        QVERIFY(QFileInfo(r + "/x/y/z").isDir());
        write(r + "/file", "f");
        try {
            maker.ensure(r + "/file");
            QFAIL("no error");
        } catch (const AppError& e) {
            // A plain file under the folder's path raises an AppError ending with a CRLF and that
            // path.
            QVERIFY2(e.text().endsWith("\r\n" + r + "/file"), qPrintable(e.text()));
        }
        // A path below a plain file cannot be made either and also raises.
        QVERIFY_THROWS_EXCEPTION(AppError, maker.ensure(r + "/file/sub"));
    }
};

QTEST_GUILESS_MAIN(TestCopyPrimitives)
#include "tst_copyprimitives.moc"
