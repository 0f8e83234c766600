#include "cloud/UpdateSignature.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// hozamo-update end to end in a temporary install folder, with a key made for the test.
class TestUpdateTool : public QObject {
    Q_OBJECT

    QTemporaryDir m_keys;
    QString m_publicKey;
    QString m_tool;

    static bool openssl(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("openssl"), arguments);
        return process.waitForFinished(60000) && process.exitCode() == 0;
    }

    static void writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        QVERIFY(QFile::setPermissions(path, permissions));
    }

    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A program that leaves a mark when it is started.
    static QByteArray program(const QString& mark, const QByteArray& word) {
        return "#!/bin/sh\necho " + word + " > '" + QFile::encodeName(mark) + "'\n";
    }

    static constexpr QFileDevice::Permissions kInstalled = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                           QFileDevice::ExeGroup;

    // Runs the tool against a program that is still running for a moment.
    int runTool(const QString& source, const QString& target, QString& errors, qint64& waitedMs) {
        QProcess running;
        running.start(QStringLiteral("sleep"), {QStringLiteral("0.7")});
        running.waitForStarted();
        QElapsedTimer timer;
        timer.start();
        QProcess tool;
        tool.start(m_tool,
                   {QStringLiteral("--wait-pid"), QString::number(running.processId()), QStringLiteral("--source"),
                    source, QStringLiteral("--target"), target, QStringLiteral("--public-key"), m_publicKey});
        // The running program ends as a program does; its parent reaps it.
        running.waitForFinished();
        tool.waitForFinished(60000);
        waitedMs = timer.elapsed();
        errors = QString::fromUtf8(tool.readAllStandardError());
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

private slots:
    void initTestCase() {
        m_tool = qEnvironmentVariable("HOZAMO_UPDATE_BINARY");
        QVERIFY2(QFile::exists(m_tool), "HOZAMO_UPDATE_BINARY does not name the built hozamo-update");
        const QString key = m_keys.filePath(QStringLiteral("key.pem"));
        QVERIFY(openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                         QStringLiteral("-out"), key}));
        const QString der = m_keys.filePath(QStringLiteral("public.der"));
        QVERIFY(openssl({QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-pubout"),
                         QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), der}));
        m_publicKey = QString::fromLatin1(readFile(der).toBase64());
    }

    void replacesAndStarts() {
        QTemporaryDir root;
        const QString install = root.filePath(QStringLiteral("bin/hozamo"));
        const QString fetched = root.filePath(QStringLiteral("fetched/hozamo"));
        QDir().mkpath(root.filePath(QStringLiteral("bin")));
        QDir().mkpath(root.filePath(QStringLiteral("fetched")));
        const QString mark = root.filePath(QStringLiteral("started"));
        writeFile(install, program(mark, "old"), kInstalled);
        const QByteArray fresh = program(mark, "new");
        writeFile(fetched, fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(openssl({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"),
                         m_keys.filePath(QStringLiteral("key.pem")), QStringLiteral("-rawin"), QStringLiteral("-in"),
                         fetched, QStringLiteral("-out"), UpdateSignatureFile(fetched)}));

        QString errors;
        qint64 waited = 0;
        const int status = runTool(fetched, install, errors, waited);
        QVERIFY2(status == 0, qPrintable(errors));
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        QVERIFY(waited >= 600);
        QCOMPARE(readFile(install), fresh);
        QCOMPARE(QFile::permissions(install) & 0x7077, kInstalled);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(mark), QByteArray("new\n"), 10000);
        // Nothing left beside it: the previous program went once the new one had started.
        QCOMPARE(QDir(root.filePath(QStringLiteral("bin"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList(QStringLiteral("hozamo")));
    }

    void badSignatureLeavesTheInstalledProgram_data() {
        QTest::addColumn<bool>("tampered");
        QTest::newRow("one byte changed") << true;
        QTest::newRow("no signature") << false;
    }

    void badSignatureLeavesTheInstalledProgram() {
        QFETCH(bool, tampered);
        QTemporaryDir root;
        const QString install = root.filePath(QStringLiteral("hozamo"));
        const QString fetched = root.filePath(QStringLiteral("new-hozamo"));
        const QString mark = root.filePath(QStringLiteral("started"));
        const QByteArray old = program(mark, "old");
        writeFile(install, old, kInstalled);
        QByteArray fresh = program(mark, "new");
        writeFile(fetched, fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (tampered) {
            QVERIFY(openssl({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"),
                             m_keys.filePath(QStringLiteral("key.pem")), QStringLiteral("-rawin"),
                             QStringLiteral("-in"), fetched, QStringLiteral("-out"), UpdateSignatureFile(fetched)}));
            fresh[fresh.size() - 3] = 'x';
            writeFile(fetched, fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QString errors;
        qint64 waited = 0;
        QCOMPARE(runTool(fetched, install, errors, waited), 2);
        QVERIFY(errors.contains(QStringLiteral("署名の確認に失敗したため使用しませんでした")));
        QCOMPARE(readFile(install), old);
        QCOMPARE(QFile::permissions(install) & 0x7077, kInstalled);
        QTest::qWait(300);
        QVERIFY(!QFile::exists(mark));
        QStringList left = QDir(root.path()).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QStringList expected{QStringLiteral("hozamo"), QStringLiteral("new-hozamo")};
        if (tampered)
            expected << QStringLiteral("new-hozamo.sig");
        QCOMPARE(left, expected);
    }
};

QTEST_GUILESS_MAIN(TestUpdateTool)
#include "tst_updatetool.moc"
