#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace platform {

// A local IPv4 address with its interface.
struct NetworkInterfaceAddress {
    QString interfaceName;
    QString ip;                 // dotted text
    QByteArray hardwareAddress; // may be empty
    bool loopback = false;
};
QList<NetworkInterfaceAddress> ipv4InterfaceAddresses();

// The machine's own host name; empty when the system gives none.
QString localHostName();
// The resolver's official name and IPv4 addresses (dotted text, without repeats) for hostName. False when
// the name does not resolve.
bool resolveIpv4Host(const QString& hostName, QString& officialName, QStringList& addresses);

// A dotted IPv4 text as the system reads it (surrounding blanks ignored); false when it is none.
bool parseIpv4(const QString& text, quint32& address);
QString ipv4Text(quint32 address);

} // namespace platform
