#pragma once

#include "cloud/S3ConnectionInfo.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

// The loopback S3 server started by the ctest fixture "s3server" or "s3server_https"; the fixture's state
// folder comes in HOZAMO_S3_STATE.
namespace S3TestServer {

inline QString stateDir() {
    return qEnvironmentVariable("HOZAMO_S3_STATE");
}

inline bool available() {
    return !stateDir().isEmpty();
}

inline bool https() {
    return QFile::exists(QDir(stateDir()).filePath(QStringLiteral("cert.pem")));
}

inline QString caFile() {
    return https() ? QDir(stateDir()).filePath(QStringLiteral("cert.pem")) : QString();
}

inline int port() {
    QFile f(QDir(stateDir()).filePath(QStringLiteral("port")));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().trimmed().toInt();
}

inline QString endpoint() {
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

// The server's built-in account.
inline S3ConnectionInfo connection() {
    S3ConnectionInfo info;
    info.AccountName = QStringLiteral("S3RVER");
    info.AccountKey = QStringLiteral("S3RVER");
    info.Protocol = https() ? QStringLiteral("https") : QStringLiteral("http");
    info.Endpoint = endpoint();
    info.CaFile = caFile();
    return info;
}

// The "connection" section that points the program's credentials file at this server.
inline QString connectionSection() {
    QString s = QStringLiteral("[connection]\nEndpoint=%1\nProtocol=%2\nRegion=ap-northeast-1\nPathStyle=1\n")
                    .arg(endpoint(), https() ? QStringLiteral("https") : QStringLiteral("http"));
    if (https())
        s += QStringLiteral("CaFile=%1\n").arg(caFile());
    return s;
}

// A bucket name no other test of this run uses.
inline QString uniqueBucket(const QString& stem) {
    return QStringLiteral("%1-%2").arg(stem).arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace S3TestServer

#define REQUIRE_S3_SERVER()                                                                                            \
    do {                                                                                                               \
        if (!S3TestServer::available())                                                                                \
            QSKIP("no S3 test server: run through ctest, whose fixture starts it");                                    \
        QVERIFY2(S3TestServer::port() > 0, "the S3 test server's port file is missing");                               \
    } while (false)
