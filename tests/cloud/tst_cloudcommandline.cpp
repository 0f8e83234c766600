#include "S3TestServer.h"
#include "cloud/S3StorageService.h"
#include "support/FailingServer.h"
#include "support/ProgramFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

// The program itself, as a process: storing the account keys and running cloud profiles against the
// loopback S3 server.
class TestCloudCommandLine : public QObject, ProgramFixture {
    Q_OBJECT

    std::unique_ptr<S3StorageService> m_s3;

    QString credentialsPath() const { return settingsFolder() + QStringLiteral("/amazon_Security.ini"); }

    QByteArray readAll(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void writeSource(const QString& relative, const QByteArray& content) {
        writeFile(relative, content);
        QFile f(path(relative));
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Older than the second of its upload, which the service keeps without fractions.
        f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }

    void storeKeys() {
        const Result r = run({QStringLiteral("--set-credentials")}, "S3RVER\nS3RVER\nowner key\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    }

private slots:
    void initTestCase() {
        REQUIRE_S3_SERVER();
        checkProgram();
        m_s3 = std::make_unique<S3StorageService>(S3TestServer::connection());
    }

    void init() {
        makeProgramHome();
        QFile f(credentialsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(S3TestServer::connectionSection().toUtf8());
    }

    void setCredentialsStoresAcceptedKeysOnly() {
        const QByteArray before = readAll(credentialsPath());

        Result r = run({QStringLiteral("--set-credentials")}, "S3RVER\nnot the secret\nowner key\n");
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("このアカウント情報では接続できません")), qPrintable(r.err));
        QVERIFY(r.err.contains(QLatin1String("SignatureDoesNotMatch")));
        QVERIFY(!r.err.contains(QLatin1String("not the secret")));
        QCOMPARE(readAll(credentialsPath()), before);

        r = run({QStringLiteral("--set-credentials")}, "S3RVER\n");
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(readAll(credentialsPath()), before);

        r = run({QStringLiteral("--set-credentials")}, "S3RVER\r\nS3RVER\r\nowner key\r\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(S3TestServer::endpoint()));
        const IniFile ini(credentialsPath());
        QCOMPARE(ini.readString(QStringLiteral("keys"), QStringLiteral("SecretOnerKey")), QStringLiteral("owner key"));
        QVERIFY(ini.readString(QStringLiteral("keys"), QStringLiteral("AccessKey")) != QStringLiteral("S3RVER"));
        QCOMPARE(ini.readString(QStringLiteral("connection"), QStringLiteral("Endpoint")), S3TestServer::endpoint());
        QCOMPARE(QFile::permissions(credentialsPath()) & 0x00ff, 0);
    }

    void cloudProfilesRunFromTheCommandLine() {
        storeKeys();
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("cli"));
        QVERIFY(m_s3->CreateBucket(bucket));
        writeSource(QStringLiteral("src/a.txt"), "alpha");
        writeSource(QStringLiteral("src/sub/b.txt"), "in a subfolder");
        IniFile ini = settings();
        ini.writeIdNameList(QStringLiteral("File_Action"), 200,
                            {QStringLiteral("FROM_DIR=") + path(QStringLiteral("src")) + QStringLiteral(">BUCKET=") +
                             bucket + QStringLiteral(">BT_DIR=bk")},
                            {QStringLiteral("S3")});
        ini.writeString(QStringLiteral("fmFileSave"), QStringLiteral("SAVE_ALL"), QStringLiteral("S3"));

        Result r = run({QStringLiteral("--run-checked"), QStringLiteral("cloud")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, path(QStringLiteral("src/a.txt")) + QLatin1Char('\n'));
        QByteArray data;
        QVERIFY(m_s3->GetObject(bucket, QStringLiteral("bk/a.txt"), data));
        QCOMPARE(data, QByteArray("alpha"));
        const QString first = ini.readString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("S3"));
        QVERIFY(!first.isEmpty());

        // A second run finds nothing newer.
        r = run({QStringLiteral("--run"), QStringLiteral("S3"), QStringLiteral("--full-scan")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.isEmpty());
    }

    void aRefusedUploadKeepsTheLastBackupTime() {
        storeKeys();
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("refuse"));
        QVERIFY(m_s3->CreateBucket(bucket));
        // The test server keeps objects as files of the same name and cannot store a name this long.
        const QString tooLong = QString(240, QLatin1Char('n')) + QStringLiteral(".txt");
        writeSource(QStringLiteral("src/a.txt"), "alpha");
        writeSource(QStringLiteral("src/") + tooLong, "refused");
        IniFile ini = settings();
        ini.writeIdNameList(
            QStringLiteral("File_Action"), 200,
            {QStringLiteral("FROM_DIR=") + path(QStringLiteral("src")) + QStringLiteral(">BUCKET=") + bucket},
            {QStringLiteral("S3")});
        ini.writeString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("S3"), QStringLiteral("2000/01/01 0:00:00"));

        const Result r = run({QStringLiteral("--run"), QStringLiteral("S3"), QStringLiteral("--full-scan")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, path(QStringLiteral("src/a.txt")) + QLatin1Char('\n'));
        QVERIFY2(r.err.contains(QStringLiteral("更新に失敗しました: ") + path(QStringLiteral("src/") + tooLong)),
                 qPrintable(r.err));
        QCOMPARE(ini.readString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("S3")),
                 QStringLiteral("2000/01/01 0:00:00"));
    }

    // A scheduler must not see success when nothing could be uploaded: every run command exits 2.
    void withoutStoredKeysACloudProfileDoesNotRun_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--run") << QStringList{QStringLiteral("--run"), QStringLiteral("S3")};
        QTest::newRow("--run-checked cloud") << QStringList{QStringLiteral("--run-checked"), QStringLiteral("cloud")};
        QTest::newRow("--run-group") << QStringList{QStringLiteral("--run-group"), QStringLiteral("夜間")};
    }

    void withoutStoredKeysACloudProfileDoesNotRun() {
        QFETCH(QStringList, args);
        writeSource(QStringLiteral("src/a.txt"), "alpha");
        IniFile ini = settings();
        ini.writeIdNameList(
            QStringLiteral("File_Action"), 200,
            {QStringLiteral("FROM_DIR=") + path(QStringLiteral("src")) + QStringLiteral(">BUCKET=nobucket>GROUP=夜間")},
            {QStringLiteral("S3")});
        ini.writeString(QStringLiteral("fmFileSave"), QStringLiteral("SAVE_ALL"), QStringLiteral("S3"));
        const Result r = run(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QStringLiteral("AWS S3 に接続できません")), qPrintable(r.err));
        QVERIFY(ini.readString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("S3")).isEmpty());
    }

    // A server that takes the requests and never answers is given up well within the run's wait below: the
    // run ends with exit 2, reports nothing as uploaded and keeps the last backup time.
    void aStalledServerIsGivenUp() {
        storeKeys();
        QProcess server;
        const QString port = startFailingServer(server, QStringLiteral("stall"));
        QVERIFY(!port.isEmpty());
        IniFile credentials(credentialsPath());
        credentials.writeString(QStringLiteral("connection"), QStringLiteral("Endpoint"),
                                QStringLiteral("127.0.0.1:") + port);
        credentials.writeString(QStringLiteral("connection"), QStringLiteral("Protocol"), QStringLiteral("http"));
        credentials.writeString(QStringLiteral("connection"), QStringLiteral("StallSeconds"), QStringLiteral("1"));
        credentials.writeString(QStringLiteral("connection"), QStringLiteral("RetryMilliseconds"),
                                QStringLiteral("100"));
        writeSource(QStringLiteral("src/a.txt"), "alpha");
        IniFile ini = settings();
        ini.writeIdNameList(
            QStringLiteral("File_Action"), 200,
            {QStringLiteral("FROM_DIR=") + path(QStringLiteral("src")) + QStringLiteral(">BUCKET=stalled")},
            {QStringLiteral("S3")});

        QElapsedTimer elapsed;
        elapsed.start();
        const Result r = run({QStringLiteral("--run"), QStringLiteral("S3")}); // waits two minutes at most
        server.terminate();
        server.waitForFinished();
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QStringLiteral("通信できません")), qPrintable(r.err));
        QVERIFY(ini.readString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("S3")).isEmpty());
        // The connection's stall window and retry pause were used: the default ones take over a minute and a half
        // here.
        QVERIFY2(elapsed.elapsed() < 60000, qPrintable(QString::number(elapsed.elapsed())));
    }

    // A second Ctrl-C, or a request to end (SIGTERM), ends the run at once, but not before the unfinished multipart
    // upload is aborted on the service, so no parts are left behind to be kept and billed; a file stored meanwhile
    // is still printed.
    void aSecondInterruptAbortsTheUnfinishedUpload_data() {
        QTest::addColumn<QList<int>>("sent");
        QTest::newRow("Ctrl-C twice") << QList<int>{SIGINT, SIGINT};
        QTest::newRow("SIGTERM") << QList<int>{SIGTERM};
        QTest::newRow("Ctrl-C, then SIGTERM") << QList<int>{SIGINT, SIGTERM};
    }

    void aSecondInterruptAbortsTheUnfinishedUpload() {
        QFETCH(QList<int>, sent);
        QProcess server;
        const QString port = startFailingServer(server, QStringLiteral("stallParts"));
        QVERIFY(!port.isEmpty());
        IniFile credentials(credentialsPath());
        credentials.writeString(QStringLiteral("connection"), QStringLiteral("Endpoint"),
                                QStringLiteral("127.0.0.1:") + port);
        credentials.writeString(QStringLiteral("connection"), QStringLiteral("Protocol"), QStringLiteral("http"));
        storeKeys();
        QVERIFY(QDir().mkpath(path(QStringLiteral("src"))));
        QFile large(path(QStringLiteral("src/large.bin")));
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(S3StorageService::MultipartThreshold + 1));
        large.close();
        writeSource(QStringLiteral("src/z-small.txt"), "small");
        settings().writeIdNameList(
            QStringLiteral("File_Action"), 200,
            {QStringLiteral("FROM_DIR=") + path(QStringLiteral("src")) + QStringLiteral(">BUCKET=bucket")},
            {QStringLiteral("S3")});

        QProcess process;
        start(process, {QStringLiteral("--run"), QStringLiteral("S3"), QStringLiteral("--full-scan")});
        QByteArray log;
        QElapsedTimer timer;
        timer.start();
        while (!(log.contains("partNumber=") && log.contains("PUT /bucket/z-small.txt")) && timer.elapsed() < 30000) {
            server.waitForReadyRead(200);
            log += server.readAllStandardOutput();
        }
        QVERIFY2(log.contains("partNumber="), log.constData());
        QTest::qWait(300); // the small file's answer is taken back
        for (const int number : sent) {
            ::kill(pid_t(process.processId()), number);
            QTest::qWait(300);
        }
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 3);
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("中止しました")));
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), path(QStringLiteral("src/z-small.txt")) + u'\n');
        server.waitForReadyRead(500);
        log += server.readAllStandardOutput();
        server.terminate();
        server.waitForFinished();
        QVERIFY2(log.contains("DELETE /bucket/large.bin?uploadId=up-1"), log.constData());
        QVERIFY(!log.contains("POST /bucket/large.bin?uploadId=up-1"));
        // Taken back: nothing left for the next run to abort.
        QVERIFY(!readAll(path(QStringLiteral("state/hozamo/open-uploads.ini"))).contains("up-1"));
    }

    // A run killed outright (kill -9) in the middle of a multipart upload leaves it open on the service; the next
    // run of the profile aborts it first, and no upload stays open.
    void theNextRunAbortsTheUploadsOfAKilledRun() {
        storeKeys();
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("killed"));
        QVERIFY(m_s3->CreateBucket(bucket));
        QVERIFY(QDir().mkpath(path(QStringLiteral("src"))));
        QFile large(path(QStringLiteral("src/large.bin")));
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(160LL * 1024 * 1024));
        large.close();
        settings().writeIdNameList(
            QStringLiteral("File_Action"), 200,
            {QStringLiteral("FROM_DIR=") + path(QStringLiteral("src")) + QStringLiteral(">BUCKET=") + bucket},
            {QStringLiteral("S3")});

        QProcess process;
        start(process, {QStringLiteral("--run"), QStringLiteral("S3"), QStringLiteral("--full-scan")});
        const QString journal = path(QStringLiteral("state/hozamo/open-uploads.ini"));
        QElapsedTimer timer;
        timer.start();
        while (!readAll(journal).contains(" large.bin") && timer.elapsed() < 60000 &&
               process.state() == QProcess::Running)
            QThread::msleep(5);
        ::kill(pid_t(process.processId()), SIGKILL);
        QVERIFY(process.waitForFinished(30000));
        QVERIFY2(readAll(journal).contains(" large.bin"), readAll(journal).constData());
        auto open = m_s3->ListMultipartUploads(bucket, QString());
        QVERIFY(open);
        QCOMPARE(open->size(), 1);

        const Result r = run({QStringLiteral("--run"), QStringLiteral("S3"), QStringLiteral("--full-scan")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, path(QStringLiteral("src/large.bin")) + u'\n');
        open = m_s3->ListMultipartUploads(bucket, QString());
        QVERIFY(open);
        QCOMPARE(open->size(), 0);
        QVERIFY(!readAll(journal).contains(" large.bin"));
        S3ObjectProperties props;
        QVERIFY(m_s3->HeadObject(bucket, QStringLiteral("large.bin"), props));
        QCOMPARE(props.Size, 160LL * 1024 * 1024);
        QVERIFY(m_s3->DeleteObject(bucket, QStringLiteral("large.bin")));
    }

    // Names on standard error are shown as on standard output: a line break or an escape sequence of a name
    // never reaches the terminal or the log.
    void namesOnStandardErrorAreEscaped() {
        storeKeys();
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("names"));
        QVERIFY(m_s3->CreateBucket(bucket));
        // Refused by the test server: its store cannot hold a name this long.
        const QString name = QString(236, QLatin1Char('n')) + QStringLiteral("\x1b[2J\nx.txt");
        writeSource(QStringLiteral("src/") + name, "refused");
        settings().writeIdNameList(
            QStringLiteral("File_Action"), 200,
            {QStringLiteral("FROM_DIR=") + path(QStringLiteral("src")) + QStringLiteral(">BUCKET=") + bucket},
            {QStringLiteral("S3")});
        const Result r = run({QStringLiteral("--run"), QStringLiteral("S3")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("更新に失敗しました: ") + path(QStringLiteral("src/")) +
                                QString(236, QLatin1Char('n')) + QStringLiteral("\\x1b[2J\\nx.txt\n")),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("\x1b")));
        QVERIFY(!r.err.contains(QStringLiteral("\nx.txt")));
    }
};

QTEST_GUILESS_MAIN(TestCloudCommandLine)
#include "tst_cloudcommandline.moc"
