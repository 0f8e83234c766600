#include "EngineFixture.h"
#include "support/RecordingHost.h"

#include "engine/CopyPrimitives.h"
#include "settings/AppError.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace fixture;

class TestCopyPrimitives : public QObject {
    Q_OBJECT

private slots:
    void setAsideName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("aside");
        QTest::newRow("extension") << "/bk/a.txt"
                                   << "/bk/a.~TMP";
        QTest::newRow("last dot") << "/bk/a.tar.gz"
                                  << "/bk/a.tar.~TMP";
        QTest::newRow("no extension") << "/bk/README"
                                      << "/bk/README.~TMP";
        QTest::newRow("dot in folder only") << "/bk.d/README"
                                            << "/bk.d/README.~TMP";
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
        QVERIFY(FileHasAttributes(r, FileAttribute::Directory));
        QVERIFY(!FileHasAttributes(r + "/f", FileAttribute::Directory));
        QVERIFY(FileHasAttributes(r + "/f", FileAttribute::Normal));
        // A missing path has every bit, so it counts as a folder.
        QVERIFY(FileHasAttributes(r + "/missing", 0xFFFF));
        QFile::setPermissions(r + "/f", QFile::ReadOwner);
        QVERIFY(FileHasAttributes(r + "/f", FileAttribute::ReadOnly));
    }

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
        QCOMPARE(CopyBufferSize(size), buffer);
    }

    void bufferedCopyKeepsContentAndExactTime() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        QByteArray content;
        for (int i = 0; i < 300000; ++i)
            content.append(char(i * 7));
        write(r + "/src/data.bin", content, {1234567890, 123456789});
        write(r + "/src/empty", "", {1600000000, 1});
        QDir().mkpath(r + "/dst");
        write(r + "/dst/empty", "old content");
        RecordingHost host;
        QVERIFY(CopyFileBuffered(host, r + "/src/data.bin", r + "/dst", qint64(content.size())));
        QVERIFY(CopyFileBuffered(host, r + "/src/empty", r + "/dst/empty", 0)); // an existing file as Dest
        QCOMPARE(read(r + "/dst/data.bin"), content);
        QCOMPARE(read(r + "/dst/empty"), QByteArray());
        QVERIFY(timeOf(r + "/dst/data.bin") == (Stamp{1234567890, 123456789}));
        QVERIFY(timeOf(r + "/dst/empty") == (Stamp{1600000000, 1}));
        QVERIFY(host.lines.isEmpty()); // small files report no progress
        QCOMPARE(leftoverTemps(r), QStringList());
    }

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
            QCOMPARE(host.details.first(), QStringLiteral("コピー済  320.00 Kバイト/10000.00 Kバイト  3.2%"));
            QCOMPARE(host.positions.first(), 3); // 320000 / (10000001 / 100), truncated
            QCOMPARE(host.details.last(), QStringLiteral("コピー済  10000.00 Kバイト/10000.00 Kバイト  100.0%"));
            QCOMPARE(host.positions.last(), 100);
        }
    }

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
        host.cancelAtProcessEvents = 3;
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
        QVERIFY_THROWS_EXCEPTION(AppError, CopyFileBuffered(host, r + "/a.txt", r + "/ro", 1));
        QCOMPARE(read(r + "/ro/a.txt"), QByteArray("kept"));
        QCOMPARE(leftoverTemps(r), QStringList());
    }

    void wholeFileCopyKeepsModeAndTime() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/s.sh", "#!/bin/sh\n", {1500000000, 987654321});
        QFile::setPermissions(r + "/s.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup);
        write(r + "/t.sh", "older");
        CopyWholeFile(r + "/s.sh", r + "/t.sh");
        QCOMPARE(read(r + "/t.sh"), QByteArray("#!/bin/sh\n"));
        QVERIFY(timeOf(r + "/t.sh") == (Stamp{1500000000, 987654321}));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(r + "/t.sh").constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0740));
        QCOMPARE(leftoverTemps(r), QStringList());

        // Errors carry the system's message and leave nothing behind.
        QVERIFY(!CopyWholeFile(r + "/missing", r + "/x")); // vanished: the caller reports it
        QVERIFY(!exists(r + "/x"));
        QVERIFY_THROWS_EXCEPTION(AppError, CopyWholeFile(r, r + "/x"));
        QFile::setPermissions(r + "/t.sh", QFile::ReadOwner);
        try {
            CopyWholeFile(r + "/s.sh", r + "/t.sh");
            QFAIL("a read-only copy was replaced");
        } catch (const AppError& e) {
            QVERIFY2(e.text().endsWith("\r\n" + r + "/t.sh"), qPrintable(e.text()));
        }
        QCOMPARE(leftoverTemps(r), QStringList());
    }

    void setAsideAndPutBack() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/a.txt", "txt v1");
        write(r + "/a.doc", "doc v1");
        SetAsideTarget(r + "/a.txt");
        QVERIFY(!exists(r + "/a.txt"));
        QCOMPARE(read(r + "/a.~TMP"), QByteArray("txt v1"));
        // a.doc shares the set-aside name: protecting it replaces the copy of a.txt.
        SetAsideTarget(r + "/a.doc");
        QCOMPARE(read(r + "/a.~TMP"), QByteArray("doc v1"));

        write(r + "/a.doc", "partial");
        PutBackTarget(r + "/a.doc");
        QCOMPARE(read(r + "/a.doc"), QByteArray("doc v1"));
        QVERIFY(!exists(r + "/a.~TMP"));

        // Nothing set aside: put back only removes the partial copy.
        write(r + "/new.bin", "partial");
        PutBackTarget(r + "/new.bin");
        QVERIFY(!exists(r + "/new.bin"));
        // Nothing to set aside: no error, no file.
        SetAsideTarget(r + "/none.bin");
        QVERIFY(!exists(r + "/none.~TMP"));
    }

    void setAsideRenameFailureText() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/a.txt", "x");
        QDir().mkpath(r + "/a.~TMP/blocker"); // a non-empty folder under the set-aside name
        try {
            SetAsideTarget(r + "/a.txt");
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), r + "/a.txtを\r\n" + r + "/a.~TMPへ変更できません");
        }
        // Putting back onto a path that a folder now holds.
        write(r + "/c.~TMP", "previous");
        QDir().mkpath(r + "/c.txt/blocker");
        try {
            PutBackTarget(r + "/c.txt");
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), r + "/c.~TMPを\r\n" + r + "/c.txtへ書き戻すことができません");
        }
    }

    void folderMaker() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        TargetFolderMaker maker;
        maker.ensure(r + "/x/y/z");
        QVERIFY(QFileInfo(r + "/x/y/z").isDir());
        write(r + "/file", "f");
        try {
            maker.ensure(r + "/file");
            QFAIL("no error");
        } catch (const AppError& e) {
            QVERIFY2(e.text().endsWith("\r\n" + r + "/file"), qPrintable(e.text()));
        }
        QVERIFY_THROWS_EXCEPTION(AppError, maker.ensure(r + "/file/sub"));
    }
};

QTEST_GUILESS_MAIN(TestCopyPrimitives)
#include "tst_copyprimitives.moc"
