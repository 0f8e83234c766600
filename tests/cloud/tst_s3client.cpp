/*
 * Runs S3StorageService against the loopback S3 server and checks bucket life, object round trips
 * with awkward keys, stored metadata, downloads to a file, listings past one page, multipart
 * uploads, and how refusals and transport failures are reported. initTestCase builds one client
 * and one bucket that most slots share, while some slots make buckets of their own so their
 * listings hold only their keys. Most calls take an S3ResponseInfo, which the slots read for the
 * status code, the service's error code and the message shown when a check fails. Failures at the
 * transport or TLS level come as a thrown AppError instead.
 */
#include "S3TestServer.h"
#include "cloud/S3StorageService.h"
#include "settings/AppError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The client against the loopback S3 server (run once over HTTP and once over HTTPS).
class TestS3Client : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Made in initTestCase and used by every slot after it; m_bucket is the shared bucket it
    // creates.
    std::unique_ptr<S3StorageService> m_s3;
    QString m_bucket;

    // Stops the whole run with qFatal on a failed open or a short write, so no test goes on with a
    // partial file.
    QString writeFile(const QString& name, const QByteArray& content) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A failed listing gives an empty list, so a missing bucket reads as "key not listed" instead
    // of dereferencing an empty optional.
    QStringList listedKeys(const QString& bucket) {
        const auto listing = m_s3->GetBucket(bucket);
        QStringList keys;
        if (listing)
            for (const auto& o : *listing)
                keys << o.Name;
        return keys;
    }

private slots:
    void initTestCase() {
        REQUIRE_S3_SERVER();
        QVERIFY(m_dir.isValid());
        m_s3 = std::make_unique<S3StorageService>(S3TestServer::connection());
        m_bucket = S3TestServer::uniqueBucket(QStringLiteral("client"));
        // Filled by the call, so a failed create shows the service's message.
        S3ResponseInfo info;
        QVERIFY2(m_s3->CreateBucket(m_bucket, &info), qPrintable(info.StatusMessage));
    }

    void bucketsAreCreatedListedAndDeleted() {
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("life"));
        S3ResponseInfo info;
        QVERIFY2(m_s3->CreateBucket(bucket, &info), qPrintable(info.StatusMessage));
        // Creating the same name a second time must fail with the service's own error code.
        QVERIFY(!m_s3->CreateBucket(bucket, &info));
        QCOMPARE(info.ErrorCode, QStringLiteral("BucketAlreadyExists"));

        auto buckets = m_s3->ListBuckets(&info);
        QVERIFY(buckets);
        // Looked up by name, since the shared server also lists the buckets of other tests.
        const auto found = std::find_if(buckets->begin(), buckets->end(), [&](auto& b) { return b.Name == bucket; });
        QVERIFY(found != buckets->end());
        QVERIFY(!found->CreationDate.isEmpty());

        // A new bucket lists as an engaged but empty result, which tells "no objects" apart from a
        // failed listing.
        const auto empty = m_s3->GetBucket(bucket, &info);
        QVERIFY(empty);
        QVERIFY(empty->isEmpty());

        QVERIFY2(m_s3->DeleteBucket(bucket, &info), qPrintable(info.StatusMessage));
        buckets = m_s3->ListBuckets();
        QVERIFY(std::none_of(buckets->begin(), buckets->end(), [&](auto& b) { return b.Name == bucket; }));
        // Deleting the same bucket again fails, and the error code also appears in the message
        // text.
        QVERIFY(!m_s3->DeleteBucket(bucket, &info));
        QCOMPARE(info.ErrorCode, QStringLiteral("NoSuchBucket"));
        QVERIFY(info.StatusMessage.contains(QLatin1String("NoSuchBucket")));
        QVERIFY(!m_s3->GetBucket(bucket, &info));
        QCOMPARE(info.ErrorCode, QStringLiteral("NoSuchBucket"));
    }

    void objectsRoundTrip_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << QStringLiteral("plain.txt");
        QTest::newRow("Japanese") << QStringLiteral("バックアップ/日本語のファイル名.txt");
        QTest::newRow("spaces") << QStringLiteral("with space/a  b .txt");
        QTest::newRow("plus") << QStringLiteral("plus+sign/1+1=2.txt");
        // Listings encode keys as form data: a space comes as "+", a "+" as %2B, a "%" as %25.
        QTest::newRow("space, plus and percent") << QStringLiteral("a b+c 100%2B%.txt");
        // The test server escapes ' and & twice in its listings, and has no route for an empty key segment
        // ("a//b"), so those are left to the signer's own tests.
        QTest::newRow("reserved marks") << QStringLiteral("mix (1)!*~$,;@=.txt");
        // XML's end-of-line rule would read a listed CR as LF, and the file would be uploaded on every run.
        QTest::newRow("carriage return") << QStringLiteral("line\rend.txt");
    }

    void objectsRoundTrip() {
        QFETCH(QString, key);
        // The key is part of the content, so each data row stores a different object.
        const QByteArray content = "content of " + key.toUtf8();
        S3ResponseInfo info;
        QVERIFY2(m_s3->UploadObject(m_bucket, key, content, {QStringLiteral("Content-type=text/plain")}, &info),
                 qPrintable(info.StatusMessage));
        QVERIFY(listedKeys(m_bucket).contains(key));

        QByteArray back;
        S3ObjectProperties props;
        QVERIFY2(m_s3->GetObject(m_bucket, key, back, &info, &props), qPrintable(info.StatusMessage));
        QCOMPARE(back, content);
        QCOMPARE(props.ContentType, QStringLiteral("text/plain"));
        QCOMPARE(props.Size, content.size());
        // Compared as a whole list: the only metadata read back is the content type given as an
        // upload option.
        QCOMPARE(props.Metadata,
                 (QList<QPair<QString, QString>>{{QStringLiteral("content-type"), QStringLiteral("text/plain")}}));

        QVERIFY2(m_s3->DeleteObject(m_bucket, key, &info), qPrintable(info.StatusMessage));
        QVERIFY(!listedKeys(m_bucket).contains(key));
        // A failed get leaves the buffer empty and reports NoSuchKey.
        QVERIFY(!m_s3->GetObject(m_bucket, key, back, &info));
        QVERIFY(back.isEmpty());
        QCOMPARE(info.ErrorCode, QStringLiteral("NoSuchKey"));
    }

    // Two keys that differ only in a space and a "+" stay two keys.
    void aSpaceAndAPlusAreListedApart() {
        // A bucket of its own, so the listing holds just these two keys.
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("plus"));
        QVERIFY(m_s3->CreateBucket(bucket));
        const QStringList keys{QStringLiteral("a b.txt"), QStringLiteral("a+b.txt")};
        for (const QString& key : keys)
            QVERIFY(m_s3->UploadObject(bucket, key, key.toUtf8(), {}));
        QStringList listed = listedKeys(bucket);
        // Sorted before the compare: a space (0x20) sorts before "+" (0x2B), so "a b.txt" comes
        // first, as in keys.
        listed.sort();
        QCOMPARE(listed, keys);
        for (const QString& key : keys) {
            QByteArray back;
            QVERIFY(m_s3->GetObject(bucket, key, back));
            QCOMPARE(back, key.toUtf8());
        }
    }

    void metadataAndContentTypeAreStored() {
        const QString path = writeFile(QStringLiteral("photo.jpg"), QByteArray(3000, 'j'));
        // A non-ASCII name with a space under a folder prefix.
        const QString key = QStringLiteral("pictures/写真 1.jpg");
        S3ResponseInfo info;
        QVERIFY2(m_s3->UploadFile(m_bucket, key, path,
                                  {QStringLiteral("Content-type=image/jpeg"), QStringLiteral("Origin=日本 PC")}, &info),
                 qPrintable(info.StatusMessage));
        S3ObjectProperties props;
        QVERIFY(m_s3->HeadObject(m_bucket, key, props, &info));
        QCOMPARE(props.ContentType, QStringLiteral("image/jpeg"));
        QCOMPARE(props.Size, 3000);
        QVERIFY(props.Metadata.contains({QStringLiteral("origin"), QStringLiteral("日本 PC")}));
        // A HEAD answer has no body, so only the 404 status is checked, not an error code.
        QVERIFY(!m_s3->HeadObject(m_bucket, QStringLiteral("missing"), props, &info));
        QCOMPARE(info.StatusCode, 404);
    }

    void downloadsGoThroughATemporaryFile() {
        // 11 bytes repeated 1000 times gives 11000 bytes.
        const QByteArray content = QByteArray("downloaded ").repeated(1000);
        QVERIFY(m_s3->UploadObject(m_bucket, QStringLiteral("dl.txt"), content, {}));
        const QString target = writeFile(QStringLiteral("dl.txt"), "previous");

        S3ResponseInfo info;
        QVERIFY(!m_s3->GetObjectToFile(m_bucket, QStringLiteral("no such key"), target, &info));
        QCOMPARE(info.ErrorCode, QStringLiteral("NoSuchKey"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("previous")); // the refusal's text never lands in the file
        f.close();

        QVERIFY(m_s3->GetObjectToFile(m_bucket, QStringLiteral("dl.txt"), target, &info));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
        // Only one file whose name contains "dl.txt" is left, hidden ones included, so no
        // temporary copy stays beside the target.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("dl.txt")).size(), 1);
    }

    void requestsWithoutBucketOrKeyAreNotSent() {
        S3ResponseInfo info;
        // A key-less delete would address the bucket itself.
        QVERIFY(!m_s3->DeleteObject(m_bucket, QString(), &info));
        // The refusal still carries a message, although nothing went to the server.
        QVERIFY(!info.StatusMessage.isEmpty());
        QVERIFY(!m_s3->UploadObject(QString(), QStringLiteral("k"), "x", {}, &info));
        // The bucket is still there after the refused key-less delete.
        QVERIFY(m_s3->GetBucket(m_bucket));
    }

    void aListingOfMoreThan1000ObjectsIsWhole() {
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("many"));
        QVERIFY(m_s3->CreateBucket(bucket));
        QStringList keys;
        // 1105 objects, more than one listing page of 1000.
        for (int i = 0; i < 1105; ++i) {
            // Padded to five digits, e.g. 7 gives "f/00007 ファイル.txt", so the sorted listing
            // matches the order the keys were made in.
            keys << QStringLiteral("f/%1 ファイル.txt").arg(i, 5, 10, QLatin1Char('0'));
            QVERIFY(m_s3->UploadObject(bucket, keys.last(), QByteArray::number(i), {}));
        }
        S3ResponseInfo info;
        const auto listing = m_s3->GetBucket(bucket, &info);
        QVERIFY2(listing, qPrintable(info.StatusMessage));
        // The count equals 1105 only if the second page was read and joined to the first.
        QCOMPARE(listing->size(), keys.size());
        QStringList listed;
        for (const auto& o : *listing) {
            listed << o.Name;
            // Each entry carries a UTC time ending in "Z" and the owner name given by the test
            // server.
            QVERIFY(o.LastModified.endsWith(QLatin1Char('Z')));
            QCOMPARE(o.OwnerDisplayName, QStringLiteral("S3rver"));
        }
        listed.sort();
        QCOMPARE(listed, keys);
    }

    void largeFilesGoUpInPartsAndComeBackWhole() {
        // 70 MiB of varied bytes: five parts, the last one short.
        const qint64 size = 70LL * 1024 * 1024 + 12345;
        const QString path = m_dir.filePath(QStringLiteral("large.bin"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray block(1024 * 1024, Qt::Uninitialized);
            // A fixed seed makes the bytes the same on every run.
            quint32 x = 2463534242u;
            for (qint64 written = 0; written < size;) {
                for (char& c : block) {
                    // A 32-bit xorshift step with shifts 13, 17 and 5; each byte takes the low 8
                    // bits, so a part stored in the wrong place changes the hash.
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    c = char(x);
                }
                // Whole 1 MiB blocks, then a last write of the remaining 12345 bytes.
                const qint64 n = qMin<qint64>(block.size(), size - written);
                QCOMPARE(f.write(block.constData(), n), n);
                written += n;
            }
        }
        // Guards the premise that UploadFile takes the multipart path for this file.
        QVERIFY(size > S3StorageService::MultipartThreshold);
        qint64 lastDone = 0, lastTotal = 0;
        // Keeps only the last progress report, which must show the whole file done.
        m_s3->SetProgressCallback([&](qint64 done, qint64 total) {
            lastDone = done;
            lastTotal = total;
        });
        S3ResponseInfo info;
        QVERIFY2(m_s3->UploadFile(m_bucket, QStringLiteral("large/大きい.bin"), path,
                                  {QStringLiteral("Content-type=application/octet-stream")}, &info),
                 qPrintable(info.StatusMessage));
        // Cleared before the locals it captures by reference go out of scope, since m_s3 outlives
        // this slot.
        m_s3->SetProgressCallback({});
        QCOMPARE(lastTotal, size);
        QCOMPARE(lastDone, size);

        const QString back = m_dir.filePath(QStringLiteral("large.back"));
        QVERIFY2(m_s3->GetObjectToFile(m_bucket, QStringLiteral("large/大きい.bin"), back, &info),
                 qPrintable(info.StatusMessage));
        // SHA-256 of the whole file, read through the device.
        const auto hashOf = [](const QString& p) {
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            QCryptographicHash h(QCryptographicHash::Sha256);
            h.addData(&f);
            return h.result();
        };
        // The size is checked first so a short download fails with a clear message before the
        // hashes are compared.
        QCOMPARE(QFileInfo(back).size(), size);
        QCOMPARE(hashOf(back), hashOf(path));
        S3ObjectProperties props;
        QVERIFY(m_s3->HeadObject(m_bucket, QStringLiteral("large/大きい.bin"), props));
        QCOMPARE(props.ContentType, QStringLiteral("application/octet-stream"));
    }

    void aWrongSecretIsRefusedWithTheServicesMessage() {
        S3ConnectionInfo wrong = S3TestServer::connection();
        // A right access key id with a wrong secret.
        wrong.AccountKey = QStringLiteral("not-the-secret-XYZ");
        S3StorageService s3(wrong);
        S3ResponseInfo info;
        QVERIFY(!s3.ListBuckets(&info));
        QCOMPARE(info.StatusCode, 403);
        QCOMPARE(info.ErrorCode, QStringLiteral("SignatureDoesNotMatch"));
        QVERIFY(info.StatusMessage.contains(QLatin1String("signature")));
        // The wrong secret must never be echoed into the message.
        QVERIFY(!info.StatusMessage.contains(wrong.AccountKey));
        // Uploads are refused the same way as listings.
        QVERIFY(!s3.UploadObject(m_bucket, QStringLiteral("x"), "x", {}, &info));
        QCOMPARE(info.ErrorCode, QStringLiteral("SignatureDoesNotMatch"));

        // An unknown access key id is told apart from a bad signature.
        wrong.AccountName = QStringLiteral("NOBODY");
        S3StorageService nobody(wrong);
        QVERIFY(!nobody.ListBuckets(&info));
        QCOMPARE(info.ErrorCode, QStringLiteral("InvalidAccessKeyId"));
    }

    // Here no server answers, so the client throws AppError instead of returning a refusal.
    void transportFailuresRaiseAClearErrorWithoutSecrets() {
        S3ConnectionInfo closed = S3TestServer::connection();
        closed.Endpoint = QStringLiteral("127.0.0.1:1"); // nothing listens there
        S3StorageService s3(closed);
        try {
            s3.ListBuckets();
            QFAIL("no error raised");
        } catch (const AppError& e) {
            // The message names the endpoint but never the secret or the Authorization header.
            QVERIFY2(e.text().contains(QLatin1String("127.0.0.1:1")), qPrintable(e.text()));
            QVERIFY(!e.text().contains(closed.AccountKey));
            QVERIFY(!e.text().contains(QLatin1String("Authorization")));
        }
    }

    void tlsPeersAreAlwaysVerified() {
        if (!S3TestServer::https())
            QSKIP("HTTPS run only");
        S3ConnectionInfo untrusted = S3TestServer::connection();
        untrusted.CaFile.clear(); // the test certificate is not in the system's store
        S3StorageService s3(untrusted);
        // Without the test CA the handshake fails, and the failure is thrown as AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, s3.ListBuckets());
    }
};

QTEST_GUILESS_MAIN(TestS3Client)
#include "tst_s3client.moc"
