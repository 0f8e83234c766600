// Restoring and checking a cloud profile's objects through the real program, against the loopback S3 server.

#include "S3TestServer.h"
#include "cloud/S3StorageService.h"
#include "settings/IniFile.h"
#include "support/ProgramFixture.h"
#include "support/RawTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each test starts from the state that init leaves behind: profile C backed up once by the program
// itself, plus one extra object under bk/other. Tests then drive the program through run(), which
// gives back its exit code, standard error and raw standard output. The bucket is read and changed
// directly through m_s3, beside the program.
class TestCloudRestoreCheck : public QObject, public ProgramFixture {
    Q_OBJECT

    std::unique_ptr<S3StorageService> m_s3;
    // A new bucket is made in each init, so objects from one test are not seen by the next.
    QString m_bucket;
    // Nanoseconds since the epoch: an hour before init ran, with a fraction of 987654321 ns. If
    // the clock reads 1,700,003,600 s, the value is 1,700,000,000,987,654,321.
    qint64 m_time = 0; // of the source files, with nanoseconds

    // The path is encoded as bytes, so a name that is not valid UTF-8 can be built by appending
    // raw bytes to it.
    QByteArray raw(const QString& relative) const { return QFile::encodeName(path(relative)); }

    // An object put in place of a file's by hand, as one part of a multipart upload: its ETag is no MD5.
    void putMultipart(const QString& key, const QByteArray& content) {
        // UploadPart reads from a file at an offset and length, so the content is written to a
        // scratch file first.
        const QString file = path(QStringLiteral("part.bin"));
        QVERIFY(rawtree::writeFile(QFile::encodeName(file), content, m_time));
        const auto id = m_s3->InitiateMultipartUpload(m_bucket, key, {});
        QVERIFY(id);
        // Part number 1 covers the whole content, from offset 0 to content.size().
        const auto etag = m_s3->UploadPart(m_bucket, key, *id, 1, file, 0, content.size());
        QVERIFY(etag);
        // Completing with the one part's ETag makes the key hold a multipart object, so a content
        // check has to download the object to compare it.
        QVERIFY(m_s3->CompleteMultipartUpload(m_bucket, key, *id, {*etag}));
    }

private slots:
    void initTestCase() {
        REQUIRE_S3_SERVER();
        checkProgram();
        // One client is shared by every test. init creates its buckets and objects, and the tests
        // inspect the bucket through it.
        m_s3 = std::make_unique<S3StorageService>(S3TestServer::connection());
    }

    // Profile C: the top level of src into the bucket's folder bk, backed up.
    void init() {
        makeProgramHome();
        // The connection section goes into the settings folder's amazon_Security.ini before
        // --set-credentials runs, and that run reads its values from standard input.
        QFile credentials(settingsFolder() + QStringLiteral("/amazon_Security.ini"));
        QVERIFY(credentials.open(QIODevice::WriteOnly));
        credentials.write(S3TestServer::connectionSection().toUtf8());
        credentials.close();
        // The three stdin lines are taken as they stand. Exit code 0 is required, or nothing later
        // can reach the server.
        QCOMPARE(run({QStringLiteral("--set-credentials")}, "S3RVER\nS3RVER\nowner key\n").exitCode, 0);

        m_bucket = S3TestServer::uniqueBucket(QStringLiteral("restore"));
        QVERIFY(m_s3->CreateBucket(m_bucket));
        // Older than the second of the upload, which the service keeps.
        m_time = (QDateTime::currentSecsSinceEpoch() - 3600) * 1000000000 + 987654321;
        QVERIFY(rawtree::writeFile(raw("src/a.txt"), "alpha", m_time));
        // 3 << 20 is 3,145,728 bytes. Each file gets its own nanosecond time (+1, +2, +3), so a
        // time swapped between files would show.
        QVERIFY(rawtree::writeFile(raw("src/big.bin"), QByteArray(3 << 20, 'b'), m_time + 1));
        // A percent sign in the name must come back as it is in the restored names.
        QVERIFY(rawtree::writeFile(raw("src/100%.txt"), "a literal percent", m_time + 2));
        // A raw byte appended to the encoded path gives a name outside UTF-8.
        QVERIFY(rawtree::writeFile(raw("src/l") + "\xe9gacy.txt", "latin-1 name", m_time + 3));
        // A cloud run takes only the top level of src, so restoreGivesBackNamesBytesAndTimes drops
        // this file from what it expects.
        QVERIFY(rawtree::writeFile(raw("src/sub/deeper.txt"), "not taken by a cloud run", m_time));
        // Profile C is stored under id 200. It maps src to the bucket's bk folder.
        settings().writeIdNameList(QStringLiteral("File_Action"), 200,
                                   {QStringLiteral("FROM_DIR=%1>BUCKET=%2>BT_DIR=bk").arg(path("src"), m_bucket)},
                                   {QStringLiteral("C")});
        // This first backup puts the four top-level files under bk. Every test below relies on
        // that.
        const Result r = run({QStringLiteral("--run"), QStringLiteral("C")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Another folder's object is no part of this profile's backup.
        QVERIFY(m_s3->UploadObject(m_bucket, QStringLiteral("bk/other/x.txt"), "another folder", {}));
    }

    void previewUploadsNothingAndListsWhatTheRunUploads_data() {
        QTest::addColumn<QStringList>("args");
        // Each row runs the same profile, once in the default mode and once with --full-scan.
        QTest::newRow("fast") << QStringList{"--run", "C"};
        QTest::newRow("full scan") << QStringList{"--run", "C", "--full-scan"};
    }
    void previewUploadsNothingAndListsWhatTheRunUploads() {
        QFETCH(QStringList, args);
        // a.txt and new.txt are given the current time, so both count as changed. The real run
        // must upload exactly these two, which gives the two lines checked at the end.
        QVERIFY(rawtree::writeFile(raw("src/a.txt"), "changed", QDateTime::currentMSecsSinceEpoch() * 1000000));
        QVERIFY(rawtree::writeFile(raw("src/new.txt"), "new", QDateTime::currentMSecsSinceEpoch() * 1000000));
        // Each object is turned into its name, ETag and LastModified, so any upload or rewrite
        // changes the list.
        const auto objects = [this] {
            QStringList out;
            for (const S3ObjectEntry& e : m_s3->GetBucket(m_bucket).value_or(QList<S3ObjectEntry>()))
                out << e.Name + u' ' + e.ETag + u' ' + e.LastModified;
            return out;
        };
        const QStringList bucketBefore = objects();
        const auto filesBefore = rawtree::snapshot(raw(""), true);
        // --dry-run is added to a copy of the row's arguments, so the real run below uses them as
        // they were.
        const Result preview = run(QStringList(args) << QStringLiteral("--dry-run"));
        QVERIFY2(preview.exitCode == 0, qPrintable(preview.err));
        // The preview must leave the bucket and the whole local tree exactly as they were.
        QCOMPARE(objects(), bucketBefore);
        QCOMPARE(rawtree::snapshot(raw(""), true), filesBefore);

        const Result real = run(args);
        QVERIFY2(real.exitCode == 0, qPrintable(real.err));
        // The preview's output must match the real run byte for byte, so it lists exactly what
        // gets uploaded.
        QCOMPARE(preview.outBytes, real.outBytes);
        QCOMPARE(real.outBytes.count('\n'), 2);
    }

    void restoreGivesBackNamesBytesAndTimes() {
        const Result r = run({QStringLiteral("--restore"), QStringLiteral("C"), QStringLiteral("--to"), path("out")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The expected files come from src itself, minus the subfolder file that the top-level
        // backup never took.
        auto expected = rawtree::snapshot(raw("src"));
        expected.remove("sub/deeper.txt");
        const auto restored = rawtree::snapshot(raw("out"), true);
        // The keys are paths relative to the root, including the raw-byte name, so names must
        // match exactly.
        QCOMPARE(restored.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QCOMPARE(restored.value(it.key()).content, it.value().content);
            // The object's own time is kept to the nanosecond; the service's LastModified only to the second.
            QCOMPARE(restored.value(it.key()).modifiedNs / 1000000000, it.value().modifiedNs / 1000000000);
        }
        // One output line is printed for each restored file.
        QCOMPARE(r.outBytes.count('\n'), 4);

        // Without the object's time the service's date is used.
        QVERIFY(m_s3->UploadObject(m_bucket, QStringLiteral("bk/plain.txt"), "plain", {}));
        // The time is taken before the restore. The restored time may differ from it by at most 2
        // seconds.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        // --only limits the restore to the one key under bk, into a new folder, again.
        QCOMPARE(run({QStringLiteral("--restore"), QStringLiteral("C"), QStringLiteral("--to"), path("again"),
                      QStringLiteral("--only"), QStringLiteral("plain.txt")})
                     .exitCode,
                 0);
        const auto plain = rawtree::snapshot(raw("again"));
        // Only plain.txt comes back. The four backed-up files and the other folder's object are
        // not restored.
        QCOMPARE(plain.keys(), QList<QByteArray>{"plain.txt"});
        QVERIFY(qAbs(plain.first().modifiedNs / 1000000000 - before) <= 2);

        // A used folder is refused.
        QCOMPARE(run({QStringLiteral("--restore"), QStringLiteral("C"), QStringLiteral("--to"), path("out")}).exitCode,
                 2);
    }

    // Objects come down side by side: every one lands under its own name, and the list of restored files keeps
    // the listing's order, with one download at a time, fewer at once than objects, and more.
    void manyObjectsRestoreInTheListingOrder_data() {
        // An empty value leaves the setting unwritten, so the program uses its default.
        QTest::addColumn<QString>("downloads");
        QTest::newRow("default (16)") << "";
        QTest::newRow("one at a time") << "1";
        QTest::newRow("more than objects") << "64";
    }
    void manyObjectsRestoreInTheListingOrder() {
        QFETCH(QString, downloads);
        // Downloads is written into the connection section of the profile's credentials file.
        if (!downloads.isEmpty())
            IniFile(path(QStringLiteral("config/Mirudo/hozamo/amazon_Security.ini")))
                .writeString(QStringLiteral("connection"), QStringLiteral("Downloads"), downloads);
        // There are 40 objects, n00 to n39, and each holds the number i repeated i*100+1 times.
        // For example, n12 holds "12" 1201 times, which is 2402 bytes. With every size different,
        // a mixed-up download would show.
        for (int i = 0; i < 40; ++i)
            QVERIFY(m_s3->UploadObject(m_bucket, QStringLiteral("bk/n%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                                       QByteArray::number(i).repeated(i * 100 + 1), {}));
        const Result r = run({QStringLiteral("--restore"), QStringLiteral("C"), QStringLiteral("--to"), path("out")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The listing's order is the keys' order: the four backed-up files first, then n00 to n39.
        QByteArrayList lines = r.outBytes.split('\n');
        // The last line ends in '\n', so the split leaves an empty last item, which is dropped.
        lines.removeAll(QByteArray());
        // 44 lines are 4 backed-up files plus 40 new objects; bk/other/x.txt is not among them. By
        // byte order, "100%.txt", "a.txt", "big.bin" and the raw-byte name all sort before
        // "n00.txt".
        QCOMPARE(lines.size(), 44);
        for (int i = 0; i < 40; ++i)
            QCOMPARE(lines[4 + i], raw(QStringLiteral("out/n%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
        const auto restored = rawtree::snapshot(raw("out"));
        // The content check catches any object written under another object's name.
        for (int i = 0; i < 40; ++i)
            QCOMPARE(restored.value(QStringLiteral("n%1.txt").arg(i, 2, 10, QLatin1Char('0')).toUtf8()).content,
                     QByteArray::number(i).repeated(i * 100 + 1));
    }

    void checkFindsEachDifference_data() {
        QTest::addColumn<QString>("change"); // made to the bucket or the source after the run
        QTest::addColumn<bool>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason"); // of the one line on standard output
        // The complete row changes nothing. A plain check then prints nothing and exits with 0.
        QTest::newRow("complete") << "" << true << 0 << "";
        QTest::newRow("missing") << "delete" << false << 1 << "バックアップにありません";
        QTest::newRow("older") << "touch" << false << 1 << "バックアップが古くなっています";
        QTest::newRow("size") << "size" << false << 1 << "サイズが違います";
        // A plain check compares only presence, size and time. So the same size with other bytes
        // passes unless --content is given.
        QTest::newRow("same size, other bytes") << "bytes" << false << 0 << "";
        // ALPHA is uploaded in one piece, so its ETag differs from the stored MD5 and --content
        // finds the change without a download.
        QTest::newRow("other bytes, by the ETag") << "bytes" << true << 1 << "内容が違います";
        // The multipart rows have an ETag that cannot be compared, so --content downloads the
        // object. It then reports other bytes and passes the same bytes.
        QTest::newRow("other bytes, downloaded") << "multipart bytes" << true << 1 << "内容が違います";
        QTest::newRow("same bytes, downloaded") << "multipart same" << true << 0 << "";
    }
    void checkFindsEachDifference() {
        QFETCH(QString, change);
        QFETCH(bool, content);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        // Every row changes only the key for src/a.txt, which init backed up.
        const QString key = QStringLiteral("bk/a.txt");
        if (change == "delete")
            QVERIFY(m_s3->DeleteObject(m_bucket, key));
        else if (change == "touch")
            QVERIFY(rawtree::writeFile(raw("src/a.txt"), "alpha",
                                       (QDateTime::currentSecsSinceEpoch() + 3600) * 1000000000));
        else if (change == "size")
            QVERIFY(m_s3->UploadObject(m_bucket, key, "alphabet", {}));
        else if (change == "bytes")
            QVERIFY(m_s3->UploadObject(m_bucket, key, "ALPHA", {}));
        else if (change == "multipart bytes")
            putMultipart(key, "ALPHA");
        else if (change == "multipart same")
            putMultipart(key, "alpha");
        QStringList args{QStringLiteral("--check"), QStringLiteral("C")};
        if (content)
            args << QStringLiteral("--content");
        const Result r = run(args);
        // Exit codes: 0 for no difference and 1 for a difference found.
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        if (reason.isEmpty()) {
            QCOMPARE(r.outBytes, QByteArray());
        } else {
            // The expected line is the reason, a tab, the source path, a tab, then bucket/key.
            // Only its start is compared.
            const QString line = reason + u'\t' + path("src/a.txt") + u'\t' + m_bucket + QStringLiteral("/") + key;
            QCOMPARE(r.outBytes.count('\n'), 1);
            QVERIFY2(r.outBytes.startsWith(line.toUtf8()), r.outBytes.constData());
        }
    }

    void aBucketThatCannotBeListedCannotBeChecked() {
        // The extra object from init is deleted before the profile is pointed at a bucket that
        // does not exist.
        QVERIFY(m_s3->DeleteObject(m_bucket, QStringLiteral("bk/other/x.txt")));
        settings().writeIdNameList(
            QStringLiteral("File_Action"), 200,
            {QStringLiteral("FROM_DIR=%1>BUCKET=no-such-bucket-here>BT_DIR=bk").arg(path("src"))},
            {QStringLiteral("C")});
        // Both check and restore exit with 2 when the bucket cannot be listed.
        QCOMPARE(run({QStringLiteral("--check"), QStringLiteral("C")}).exitCode, 2);
        QCOMPARE(run({QStringLiteral("--restore"), QStringLiteral("C"), QStringLiteral("--to"), path("out")}).exitCode,
                 2);
    }
};

QTEST_GUILESS_MAIN(TestCloudRestoreCheck)
#include "tst_cloudrestorecheck.moc"
