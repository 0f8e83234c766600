#include "cloud/ParallelUploads.h"
#include "cloud/S3StorageService.h"
#include "support/FailingServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Transient failures are retried, refusals are not: against a loopback server that fails on purpose.
class TestS3Retries : public QObject {
    Q_OBJECT

    // Starts flaky-server.js in mode and fills info with a connection to it.
    static bool startServer(QProcess& server, const QString& mode, S3ConnectionInfo& info) {
        const QString port = startFailingServer(server, mode);
        if (port.isEmpty())
            return false;
        info.AccountName = QStringLiteral("id");
        info.AccountKey = QStringLiteral("secret");
        info.Protocol = QStringLiteral("http");
        info.Endpoint = QStringLiteral("127.0.0.1:") + port;
        info.RetryMilliseconds = 50; // what is counted is the requests, not the pauses between them
        return true;
    }

private slots:
    void transientFailuresAreRetried_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("errorCode");
        QTest::newRow("503 SlowDown twice, then an answer") << "fail503x2" << true << 3 << "";
        QTest::newRow("400 RequestTimeout once, then an answer") << "timeout400x1" << true << 2 << "";
        QTest::newRow("another 400 is final") << "invalid400" << false << 1 << "InvalidArgument";
        QTest::newRow("connection dropped once") << "drop1" << true << 2 << "";
        QTest::newRow("500 every time: three retries") << "fail500" << false << 4 << "InternalError";
        QTest::newRow("a refusal is final") << "refuse403" << false << 1 << "AccessDenied";
    }

    void transientFailuresAreRetried() {
        QFETCH(QString, mode);
        QFETCH(bool, listed);
        QFETCH(int, requests);
        QFETCH(QString, errorCode);

        QProcess server;
        S3ConnectionInfo info;
        QVERIFY(startServer(server, mode, info));
        S3StorageService s3(info);
        S3ResponseInfo response;
        const auto buckets = s3.ListBuckets(&response);
        QCOMPARE(bool(buckets), listed);
        if (listed)
            QCOMPARE(buckets->value(0).Name, QStringLiteral("flaky"));
        else
            QCOMPARE(response.ErrorCode, errorCode);

        server.terminate();
        QVERIFY(server.waitForFinished());
        const QString log = QString::fromUtf8(server.readAllStandardOutput());
        QCOMPARE(log.count(QRegularExpression(QStringLiteral("request \\d+"))), requests);
    }

    void aRefusedPartAbortsTheMultipartUpload() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(S3StorageService::MultipartThreshold + 1));
        f.close();

        QProcess server;
        S3ConnectionInfo info;
        QVERIFY(startServer(server, QStringLiteral("refusePart2"), info));
        S3StorageService s3(info);
        S3ResponseInfo response;
        QVERIFY(!s3.UploadFile(QStringLiteral("bucket"), QStringLiteral("big.bin"), path, {}, &response));
        QCOMPARE(response.ErrorCode, QStringLiteral("AccessDenied"));

        server.terminate();
        QVERIFY(server.waitForFinished());
        const QStringList log = QString::fromUtf8(server.readAllStandardOutput()).split(QLatin1Char('\n'));
        QVERIFY(log.filter(QStringLiteral("POST /bucket/big.bin?uploads=")).size() == 1);
        QVERIFY(log.filter(QStringLiteral("PUT /bucket/big.bin?partNumber=1&uploadId=up-1")).size() == 1);
        // A large part still asks the server before it is sent.
        QVERIFY(log.filter(QStringLiteral("partNumber=1&uploadId=up-1 expect=100-continue")).size() == 1);
        QVERIFY(log.filter(QStringLiteral("PUT /bucket/big.bin?partNumber=2&uploadId=up-1")).size() == 1);
        // Stopped at the refusal: no later part, no completion, and the parts are given up.
        QVERIFY(log.filter(QStringLiteral("partNumber=3")).isEmpty());
        QVERIFY(log.filter(QStringLiteral("POST /bucket/big.bin?uploadId=up-1")).isEmpty());
        QVERIFY2(log.filter(QStringLiteral("DELETE /bucket/big.bin?uploadId=up-1")).size() == 1,
                 qPrintable(log.join(QLatin1Char('\n'))));
    }

    // The first answer to an initiate is lost, so it is sent again: the upload the first one started is found
    // among the unfinished uploads of the key and aborted; another writer's older upload is left alone.
    void theOrphanOfARetriedInitiateIsAborted() {
        QProcess server;
        S3ConnectionInfo info;
        QVERIFY(startServer(server, QStringLiteral("lostInitiate"), info));
        S3StorageService s3(info);
        const auto uploadId = s3.InitiateMultipartUpload(QStringLiteral("bucket"), QStringLiteral("big.bin"), {});
        QCOMPARE(uploadId.value_or(QString()), QStringLiteral("up-2"));

        server.terminate();
        QVERIFY(server.waitForFinished());
        const QStringList log = QString::fromUtf8(server.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(log.filter(QStringLiteral("POST /bucket/big.bin?uploads=")).size(), 2);
        QVERIFY2(log.filter(QStringLiteral("DELETE /bucket/big.bin?uploadId=up-1")).size() == 1,
                 qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY(log.filter(QStringLiteral("uploadId=up-2")).isEmpty());
        QVERIFY(log.filter(QStringLiteral("uploadId=other-1")).isEmpty());
    }

    // Parts go up side by side; when one is refused no new part starts, the parts under way settle, and the
    // upload is aborted instead of completed.
    void partsGoUpSideBySideAndARefusalAbortsTheUpload() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(S3StorageService::MultipartThreshold + 1));
        f.close();

        QProcess server;
        S3ConnectionInfo info;
        QVERIFY(startServer(server, QStringLiteral("refusePart2"), info));
        {
            ParallelUploads uploads(info, 4, QStringLiteral("bucket"), {});
            const int file = uploads.start(QStringLiteral("big.bin"), path);
            QElapsedTimer timer;
            timer.start();
            while (!uploads.idle() && timer.elapsed() < 60000)
                uploads.pump(50);
            QVERIFY(uploads.idle());
            QCOMPARE(uploads.state(file), ParallelUploads::State::Refused);
            QCOMPARE(uploads.refusal(file).ErrorCode, QStringLiteral("AccessDenied"));
        }
        server.terminate();
        QVERIFY(server.waitForFinished());
        const QStringList log = QString::fromUtf8(server.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (int part = 1; part <= 4; ++part)
            QVERIFY(log.filter(QStringLiteral("partNumber=%1&uploadId=up-1").arg(part)).size() == 1);
        QVERIFY(log.filter(QStringLiteral("POST /bucket/big.bin?uploadId=up-1")).isEmpty());
        // The abort comes once, after every part that went out.
        const QStringList aborts = log.filter(QStringLiteral("DELETE /bucket/big.bin?uploadId=up-1"));
        QCOMPARE(aborts.size(), 1);
        const auto position = [&log](const QString& text) {
            for (int i = 0; i < log.size(); ++i)
                if (log[i].contains(text))
                    return i;
            return -1;
        };
        QVERIFY2(position(QStringLiteral("DELETE")) > position(QStringLiteral("partNumber=4")),
                 qPrintable(log.join(QLatin1Char('\n'))));
    }

    // The path goes out as it was signed: "." and ".." segments of a bucket folder are not removed on the way,
    // which would make the signature fail (the loopback S3 server keeps objects as files and cannot hold such
    // keys, so the path is read off this server's log).
    void dotSegmentsAreSentAsSigned() {
        QProcess server;
        S3ConnectionInfo info;
        QVERIFY(startServer(server, QStringLiteral("refuse403"), info));
        S3StorageService s3(info);
        const QStringList keys{QStringLiteral("./x/a.txt"), QStringLiteral("x/../y/a.txt"), QStringLiteral("../b.txt")};
        for (const QString& key : keys)
            QVERIFY(!s3.UploadObject(QStringLiteral("bucket"), key, "dots", {}));
        server.terminate();
        QVERIFY(server.waitForFinished());
        const QString log = QString::fromUtf8(server.readAllStandardOutput());
        for (const QString& key : keys)
            QVERIFY2(log.contains(QStringLiteral("PUT /bucket/") + key + QLatin1Char(' ')), qPrintable(log));
    }

    // A small body goes out at once, without waiting a round trip for "100 Continue".
    void smallUploadsDoNotWaitToContinue() {
        QProcess server;
        S3ConnectionInfo info;
        QVERIFY(startServer(server, QStringLiteral("refuse403"), info));
        S3StorageService s3(info);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("small.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100000, 's'));
        f.close();
        S3ResponseInfo response;
        QVERIFY(!s3.UploadFile(QStringLiteral("bucket"), QStringLiteral("small.txt"), path, {}, &response));
        QCOMPARE(response.ErrorCode, QStringLiteral("AccessDenied"));
        server.terminate();
        QVERIFY(server.waitForFinished());
        const QString log = QString::fromUtf8(server.readAllStandardOutput());
        QVERIFY2(log.contains(QStringLiteral("PUT /bucket/small.txt expect=\n")), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(TestS3Retries)
#include "tst_s3retries.moc"
