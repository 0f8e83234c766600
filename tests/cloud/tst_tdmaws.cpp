#include "S3TestServer.h"
#include "cloud/File64Utils.h"
#include "cloud/SetCredentialsCommand.h"
#include "cloud/TdmAws.h"
#include "settings/AppError.h"
#include "settings/SettingsPaths.h"
#include "support/RecordingHost.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// The data module and the bucket helpers against the loopback S3 server.
class TestTdmAws : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    QTemporaryDir m_files;

    static QString credentialsPath() { return TdmAws::CredentialsFile(TdmAws::kCredentialsFileName); }

private slots:
    void initTestCase() {
        REQUIRE_S3_SERVER();
        QVERIFY(m_config.isValid() && m_files.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        QVERIFY(resolveSettingsPaths());
    }

    void init() {
        QFile f(credentialsPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(S3TestServer::connectionSection().toUtf8());
    }

    void checkTestsTheKeysWithOneListing() {
        TdmAws dm;
        QString endPoint;
        QVERIFY(dm.CONECT_S3Service_Check(QStringLiteral("S3RVER"), QStringLiteral("S3RVER"), endPoint));
        QCOMPARE(endPoint, S3TestServer::endpoint());
        QVERIFY(dm.s3Service_1);

        QVERIFY(!dm.CONECT_S3Service_Check(QString(), QStringLiteral("wrong secret"), endPoint));
        QVERIFY2(endPoint.contains(QLatin1String("SignatureDoesNotMatch")), qPrintable(endPoint));
        QVERIFY(!endPoint.contains(QLatin1String("wrong secret")));
        // Two empty keys test the keys already set: still the wrong secret.
        QVERIFY(!dm.CONECT_S3Service_Check(QString(), QString(), endPoint));
        QVERIFY(dm.CONECT_S3Service_Check(QString(), QStringLiteral("S3RVER"), endPoint));
    }

    // A window runs the check on a worker thread while its own waits in an event loop: the shared client is
    // still replaced, by the waiting thread, and the errors of the credentials file still reach the caller.
    void aCheckOnAWorkerThreadReplacesTheClientOnTheWindowsThread() {
        TdmAws dm;
        bool accepted = false;
        QString endPoint;
        std::exception_ptr error;
        const auto onWorker = [&](const std::function<void()>& work) {
            QThread* thread = QThread::create([&] {
                try {
                    work();
                } catch (...) {
                    error = std::current_exception();
                }
            });
            QEventLoop loop;
            connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
            thread->start();
            loop.exec();
            thread->wait();
            delete thread;
        };
        onWorker([&] {
            accepted = dm.CONECT_S3Service_Check(QStringLiteral("S3RVER"), QStringLiteral("S3RVER"), endPoint);
        });
        QVERIFY(!error);
        QVERIFY(accepted);
        QVERIFY(dm.s3Service_1);
        QCOMPARE(endPoint, S3TestServer::endpoint());

        QFile f(credentialsPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[connection]\nTransfers=0\n");
        f.close();
        onWorker([&] { dm.CONECT_S3Service_Check(QString(), QString(), endPoint); });
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(AppError, std::rethrow_exception(error));
    }

    void savedKeysReachTheServer() {
        TdmAws dm;
        QVERIFY(dm.CONECT_S3Service_Save(TdmAws::kCredentialsFileName, QStringLiteral("S3RVER"),
                                         QStringLiteral("S3RVER"), QStringLiteral("オーナーキー")));
        QVERIFY(dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
        QVERIFY(dm.s3Service_1->ListBuckets());
        QCOMPARE(dm.s3Service_1->StorageEndpoint(), S3TestServer::endpoint());
    }

    // The command line's key setting, with owner keys of letters and digits whose scrambled keys hold control
    // codes: saved, and the next connection reaches the server with them.
    void setCredentialsKeepsEveryCode_data() {
        QTest::addColumn<QString>("ownerKey");
        QTest::newRow("lower case") << QStringLiteral("zzzzzzzzzz");
        QTest::newRow("letters and digits") << QStringLiteral("owner1234567");
        QTest::newRow("upper case") << QStringLiteral("ZYXWVUTS99");
    }

    void setCredentialsKeepsEveryCode() {
        QFETCH(QString, ownerKey);
        TdmAws dm;
        QBuffer input;
        input.setData(QStringLiteral("S3RVER\nS3RVER\n%1\n").arg(ownerKey).toUtf8());
        QVERIFY(input.open(QIODevice::ReadOnly));
        const SetCredentialsResult result = SetCredentialsFromInput(input, dm, false);
        QVERIFY2(result.exitStatus == 0, qPrintable(result.message));
        QVERIFY(!dm.s3Service_1);
        QVERIFY(dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
        QCOMPARE(dm.AmazonConnectionInfo1.AccountKey, QStringLiteral("S3RVER"));
        QVERIFY(dm.s3Service_1->ListBuckets());
    }

    void bucketHelpers() {
        S3StorageService s3(S3TestServer::connection());
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("helpers"));
        QVERIFY(s3.CreateBucket(bucket));
        RecordingHost host;
        QStringList names{QStringLiteral("stale")}, dates{QStringLiteral("stale")};

        // An empty bucket: false, empty lists, no message.
        QVERIFY(!GET_Bucket_FileInfo(host, &s3, bucket, names, dates));
        QVERIFY(names.isEmpty() && dates.isEmpty());
        QVERIFY(host.messages.isEmpty());

        // A bucket that does not exist: the listing's message.
        QVERIFY(!GET_Bucket_FileInfo(host, &s3, bucket + QStringLiteral("-missing"), names, dates));
        QCOMPARE(host.messages.size(), 1);
        QVERIFY(host.messages.first().startsWith(QStringLiteral("GET_Bucket_FileInfo False --- bucketInfo=nil\r\n"
                                                                "BucketName = %1-missing\r\ns3Service.ClassName = "
                                                                "TAmazonStorageService")
                                                     .arg(bucket)));
        QVERIFY(host.messages.first().contains(QLatin1String("NoSuchBucket")));

        QVERIFY(s3.UploadObject(bucket, QStringLiteral("dir/Photo.JPG"), "jpeg bytes", {}));
        QVERIFY(s3.UploadObject(bucket, QStringLiteral("empty.txt"), QByteArray(), {}));
        QVERIFY(GET_Bucket_FileInfo(host, &s3, bucket, names, dates));
        QCOMPARE(names, (QStringList{QStringLiteral("dir/Photo.JPG"), QStringLiteral("empty.txt")}));
        QCOMPARE(dates.size(), 2);
        const QDateTime listed = LookupObjectDate(QStringLiteral("DIR/photo.jpg"), names, dates);
        QVERIFY(qAbs(listed.secsTo(QDateTime::currentDateTime())) < 600);

        // GetObjectDate matches the key exactly.
        QCOMPARE(GetObjectDate(&s3, bucket, QStringLiteral("dir/Photo.JPG")), listed);
        QVERIFY(!GetObjectDate(&s3, bucket, QStringLiteral("dir/photo.jpg")).isValid());
        QVERIFY(!GetObjectDate(&s3, bucket + QStringLiteral("-missing"), QStringLiteral("x")).isValid());

        const QString target = m_files.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(DownloadObjectToFile(&s3, bucket, QStringLiteral("dir/Photo.JPG"), target));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("jpeg bytes"));
        f.close();
        // A missing or empty object writes nothing.
        QVERIFY(!DownloadObjectToFile(&s3, bucket, QStringLiteral("none.jpg"), m_files.filePath(QStringLiteral("n"))));
        QVERIFY(!QFile::exists(m_files.filePath(QStringLiteral("n"))));
        QVERIFY(!DownloadObjectToFile(&s3, bucket, QStringLiteral("empty.txt"), target));
        QCOMPARE(QFileInfo(target).size(), qint64(10));
        QCOMPARE(QDir(m_files.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void unreachableServiceIsNoListing() {
        S3ConnectionInfo closed = S3TestServer::connection();
        closed.Endpoint = QStringLiteral("127.0.0.1:1");
        S3StorageService s3(closed);
        RecordingHost host;
        QStringList names{QStringLiteral("kept")}, dates{QStringLiteral("kept")};
        QVERIFY(!GET_Bucket_FileInfo(host, &s3, QStringLiteral("bucket"), names, dates));
        QVERIFY(host.messages.isEmpty());
        QCOMPARE(names, QStringList{QStringLiteral("kept")});
    }
};

QTEST_GUILESS_MAIN(TestTdmAws)
#include "tst_tdmaws.moc"
