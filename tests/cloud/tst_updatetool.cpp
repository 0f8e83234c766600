#include "cloud/UpdateManifest.h"
#include "cloud/UpdateSignature.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// hozamo-update end to end in a temporary install folder, with releases signed by scripts/sign-update.
class TestUpdateTool : public QObject {
    Q_OBJECT

    QTemporaryDir m_keys;
    QString m_publicKey;
    QString m_privateKey;
    QString m_tool;

    static QString run(const QString& program, const QStringList& arguments, int* status = nullptr) {
        QProcess process;
        process.start(program, arguments);
        const bool ended = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
        if (status)
            *status = ended ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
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

    // A program that tells its version and leaves a mark when it is started.
    static QByteArray program(const QString& mark, const QByteArray& word, const QByteArray& version) {
        return "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'hozamo " + version + "'; exit 0; fi\necho " + word +
               " > '" + QFile::encodeName(mark) + "'\n";
    }

    void sign(const QString& file, const QString& version) {
        int status = 0;
        const QString output =
            run(QStringLiteral(HOZAMO_SIGN_UPDATE), {QStringLiteral("sign"), m_privateKey, version, file}, &status);
        QVERIFY2(status == 0, qPrintable(output));
    }

    static constexpr QFileDevice::Permissions kInstalled = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                           QFileDevice::ExeGroup;

    // Runs the tool against a program that is still running for a moment.
    int runTool(const QString& source, const QString& target, const QStringList& extra, QString& errors,
                qint64& waitedMs) {
        QProcess running;
        running.start(QStringLiteral("sleep"), {QStringLiteral("0.7")});
        running.waitForStarted();
        QElapsedTimer timer;
        timer.start();
        QProcess tool;
        tool.start(m_tool, QStringList{QStringLiteral("--wait-pid"), QString::number(running.processId()),
                                       QStringLiteral("--source"), source, QStringLiteral("--target"), target,
                                       QStringLiteral("--public-key"), m_publicKey} +
                               extra);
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
        int status = 0;
        const QString output =
            run(QStringLiteral(HOZAMO_SIGN_UPDATE), {QStringLiteral("keygen"), m_keys.path()}, &status);
        QVERIFY2(status == 0, qPrintable(output));
        m_privateKey = m_keys.filePath(QStringLiteral("update-private.pem"));
        QCOMPARE(QFile::permissions(m_privateKey) & 0x0077, QFileDevice::Permissions());
        const qsizetype at = output.indexOf(QStringLiteral("PublicKey="));
        QVERIFY(at >= 0);
        m_publicKey = output.mid(at + 10).section(QLatin1Char('\n'), 0, 0).trimmed();
        QVERIFY(UpdatePublicKeyProblem(m_publicKey).isEmpty());
    }

    void manifestAndVersions() {
        QString reason;
        const auto parsed = ParseUpdateManifest(
            "name=hozamo\nversion=2.10.0\nsize=12\nsha256=" + QByteArray(64, 'a') + "\nnote=later\n", &reason);
        QVERIFY2(parsed, qPrintable(reason));
        QCOMPARE(parsed->version, QStringLiteral("2.10.0"));
        QCOMPARE(parsed->size, 12);
        for (const QByteArray& bad :
             {QByteArray("name=../hozamo\nversion=2\nsize=1\nsha256=") + QByteArray(64, 'a'),
              QByteArray("name=hozamo\nversion=2.x\nsize=1\nsha256=") + QByteArray(64, 'a'),
              QByteArray("name=hozamo\nversion=2\nversion=3\nsize=1\nsha256=") + QByteArray(64, 'a'),
              QByteArray("name=hozamo\nversion=2\nsize=-1\nsha256=") + QByteArray(64, 'a'),
              QByteArray("name=hozamo\nversion=2\nsize=1\nsha256=abc"), QByteArray("name=hozamo\nversion=2\nsize=1")})
            QVERIFY2(!ParseUpdateManifest(bad, &reason), bad.constData());
        // Numbers, not text: 2.10 is newer than 2.9; missing parts are 0.
        QVERIFY(CompareVersions(QStringLiteral("2.10"), QStringLiteral("2.9")) > 0);
        QCOMPARE(CompareVersions(QStringLiteral("2.0"), QStringLiteral("2.0.0")), 0);
        QVERIFY(CompareVersions(QStringLiteral("1.99.99"), QStringLiteral("2")) < 0);
        for (const char* name : {"..", ".", "a/b", "../hozamo", "a\\b", ""})
            QVERIFY2(!IsBareFileName(QString::fromLatin1(name)), name);
        QVERIFY(IsBareFileName(QStringLiteral("hozamo-update")));
    }

    void replacesAndStarts() {
        QTemporaryDir root;
        const QString install = root.filePath(QStringLiteral("bin/hozamo"));
        const QString fetched = root.filePath(QStringLiteral("fetched/hozamo"));
        QDir().mkpath(root.filePath(QStringLiteral("bin")));
        QDir().mkpath(root.filePath(QStringLiteral("fetched")));
        const QString mark = root.filePath(QStringLiteral("started"));
        writeFile(install, program(mark, "old", "2.0.0"), kInstalled);
        const QByteArray fresh = program(mark, "new", "2.1.0");
        writeFile(fetched, fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        sign(fetched, QStringLiteral("2.1.0"));

        // The installed version comes from the installed program itself.
        QString errors;
        qint64 waited = 0;
        const int status = runTool(fetched, install, {}, errors, waited);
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

    void refusalsLeaveTheInstalledProgram_data() {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("version"); // of the release
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        const QStringList none;
        QTest::newRow("program changed after signing") << "program"
                                                       << "2.1.0" << none << 2 << "SHA-256";
        QTest::newRow("manifest changed after signing") << "manifest"
                                                        << "2.1.0" << none << 2 << "署名が一致しません";
        QTest::newRow("manifest unsigned") << "unsigned"
                                           << "2.1.0" << none << 2 << "がありません";
        QTest::newRow("no manifest") << "no manifest"
                                     << "2.1.0" << none << 2 << "がありません";
        QTest::newRow("another file's manifest") << "renamed"
                                                 << "2.1.0" << none << 2 << "のものです";
        QTest::newRow("older") << ""
                               << "1.9.5" << none << 5 << "より新しくない";
        QTest::newRow("equal") << ""
                               << "2.0.0" << none << 5 << "より新しくない";
        QTest::newRow("older than the version given")
            << ""
            << "2.1.0" << QStringList({QStringLiteral("--installed-version"), QStringLiteral("2.2")}) << 5
            << "使用中のバージョン 2.2 より新しくない";
    }

    void refusalsLeaveTheInstalledProgram() {
        QFETCH(QString, spoil);
        QFETCH(QString, version);
        QFETCH(QStringList, extra);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QTemporaryDir root;
        QDir().mkpath(root.filePath(QStringLiteral("new")));
        const QString install = root.filePath(QStringLiteral("hozamo"));
        const QString fetched = root.filePath(spoil == QLatin1String("renamed") ? QStringLiteral("new/hozamo-update")
                                                                                : QStringLiteral("new/hozamo"));
        const QString manifest = UpdateManifestFile(fetched);
        const QString mark = root.filePath(QStringLiteral("started"));
        const QByteArray old = program(mark, "old", "2.0.0");
        writeFile(install, old, kInstalled);
        QByteArray fresh = program(mark, "new", version.toLatin1());
        writeFile(fetched, fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        sign(fetched, version);
        if (spoil == QLatin1String("program")) {
            fresh[fresh.size() - 3] = 'x';
            writeFile(fetched, fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else if (spoil == QLatin1String("manifest")) {
            writeFile(manifest, readFile(manifest).replace("version=2.1.0", "version=9.1.0"),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else if (spoil == QLatin1String("unsigned")) {
            QVERIFY(QFile::remove(UpdateSignatureFile(manifest)));
        } else if (spoil == QLatin1String("no manifest")) {
            QVERIFY(QFile::remove(manifest));
        }
        QString errors;
        qint64 waited = 0;
        QCOMPARE(runTool(fetched, install, extra, errors, waited), status);
        QVERIFY2(errors.contains(reason), qPrintable(errors));
        QCOMPARE(readFile(install), old);
        QCOMPARE(QFile::permissions(install) & 0x7077, kInstalled);
        QTest::qWait(300);
        QVERIFY(!QFile::exists(mark));
        QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("hozamo")));
    }
};

QTEST_GUILESS_MAIN(TestUpdateTool)
#include "tst_updatetool.moc"
