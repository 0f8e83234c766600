#pragma once

// The built program (HOZAMO_BINARY) run as a process on a folder of its own: its settings home is the
// folder's "config", the settings in config/Mirudo/hozamo. A test class derives from it (after QObject),
// checks the binary in initTestCase() and makes a fresh folder in init(), so no test sees another's files.

#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class ProgramFixture {
public:
    struct Result {
        int exitCode = -1; // -1: did not end within the time limit, or crashed
        QString out;
        QString err;
    };

protected:
    QString m_binary;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_config;    // XDG_CONFIG_HOME of the program
    QStringList m_runAs; // a command the program is started through (such as setpriv), empty: directly

    void checkProgram() {
        m_binary = qEnvironmentVariable("HOZAMO_BINARY");
        QVERIFY2(QFileInfo(m_binary).isExecutable(), qPrintable(m_binary));
    }

    void makeProgramHome() {
        m_runAs.clear();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_config = path(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(settingsFolder()));
    }

    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    QString settingsFolder() const { return m_config + QStringLiteral("/Mirudo/hozamo"); }
    IniFile settings() const { return IniFile(settingsFolder() + QStringLiteral("/hozamo.ini")); }

    void writeFile(const QString& relative, const QByteArray& content = QByteArrayLiteral("content\n")) {
        const QString file = path(relative);
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(content), content.size());
    }

    // No display and no Qt platform: the command line runs as a scheduled job on a machine without a desktop.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
        env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state"))); // the run history
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }

    void start(QProcess& process, const QStringList& args) const {
        process.setProcessEnvironment(environment());
        if (m_runAs.isEmpty())
            process.start(m_binary, args);
        else
            process.start(m_runAs.first(), m_runAs.mid(1) + QStringList{m_binary} + args);
        QVERIFY(process.waitForStarted(30000));
    }

    // Runs the program to its end (two minutes at most) with input on its standard input.
    Result run(const QStringList& args, const QByteArray& input = {}) const {
        QProcess process;
        start(process, args);
        process.write(input);
        process.closeWriteChannel();
        Result result;
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
};
