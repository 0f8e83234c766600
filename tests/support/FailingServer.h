#pragma once

// flaky-server.js (tests/cloud): a loopback S3 stand-in that fails on purpose in the way its mode names.
// Tests that use it define HOZAMO_TEST_SOURCE_DIR (the folder of the script) and HOZAMO_NODE.

#include <QProcess>
#include <QString>

// Starts the server in mode; gives the port it listens on, or an empty text when it did not start.
inline QString startFailingServer(QProcess& server, const QString& mode) {
    server.start(qEnvironmentVariable("HOZAMO_NODE"),
                 {QStringLiteral(HOZAMO_TEST_SOURCE_DIR "/flaky-server.js"), mode});
    if (!server.waitForStarted() || !server.waitForReadyRead(10000))
        return {};
    const QString first = QString::fromUtf8(server.readLine()).trimmed();
    return first.startsWith(QLatin1String("port ")) ? first.mid(5) : QString();
}
