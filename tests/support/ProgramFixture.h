#pragma once

// The built program (HOZAMO_BINARY) run as a process on a folder of its own: its settings home is the
// folder's "config", the settings in config/Mirudo/hozamo, its run history under "state". A test class derives
// from it (after QObject), checks the binary in initTestCase() and makes a fresh folder in init(), so no test
// sees another's files. A test that also reads or writes those files with the program's own code in its own
// process calls shareProgramHome() after makeProgramHome(). A test with a settings home of its own runs the
// program there with runProgram().

#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct ProgramResult {
    int exitCode = -1; // -1: did not end within the time limit, or crashed
    QString out;
    QString err;
    QByteArray outBytes; // out as written: the file names a run prints need not be UTF-8
};

// No display, no Qt platform and no session bus (so no desktop notices): the command line runs as a scheduled
// job on a machine without a desktop.
inline QProcessEnvironment programEnvironment(const QString& configHome, const QString& stateHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

// Runs process to its end (two minutes at most) with input on its standard input; it has been started.
inline ProgramResult finishProgram(QProcess& process, const QByteArray& input = {}) {
    process.write(input);
    process.closeWriteChannel();
    ProgramResult result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.outBytes = process.readAllStandardOutput();
    result.out = QString::fromUtf8(result.outBytes);
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The program run on the settings home configHome (its run history in configHome's "state").
inline ProgramResult runProgram(const QString& configHome, const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    process.setProcessEnvironment(programEnvironment(configHome, configHome + QStringLiteral("/state")));
    process.start(qEnvironmentVariable("HOZAMO_BINARY"), args);
    return finishProgram(process, input);
}

class ProgramFixture {
public:
    using Result = ProgramResult;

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

    // This process then finds the settings and the run history where the program does.
    void shareProgramHome() const {
        qputenv("XDG_CONFIG_HOME", m_config.toUtf8());
        qputenv("XDG_STATE_HOME", stateHome().toUtf8());
    }

    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    QString stateHome() const { return path(QStringLiteral("state")); }
    QString settingsFolder() const { return m_config + QStringLiteral("/Mirudo/hozamo"); }
    IniFile settings() const { return IniFile(settingsFolder() + QStringLiteral("/hozamo.ini")); }

    void writeFile(const QString& relative, const QByteArray& content = QByteArrayLiteral("content\n")) {
        const QString file = path(relative);
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(content), content.size());
    }

    QProcessEnvironment environment() const { return programEnvironment(m_config, stateHome()); }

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
        return finishProgram(process, input);
    }
};
