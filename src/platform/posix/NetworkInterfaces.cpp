/*
 * Answers host network questions through the C library: the IPv4 addresses of each interface with
 * its hardware address, the host name, name lookup, and conversion between dotted text and
 * host-order integers. Interface addresses come from one getifaddrs list that is walked twice,
 * first for link-layer entries, then for IPv4 ones.
 */
#include "platform/NetworkInterfaces.h"

#include <QFile>
#include <QHash>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>
#if defined(Q_OS_LINUX)
#include <netpacket/packet.h>
#endif

namespace platform {

namespace {

// The sysfs file holds colon-separated hex such as "00:1a:2b:3c:4d:5e"; with the colons removed
// and the hex decoded, it gives six bytes. An interface without the file gives an empty array.
QByteArray hardwareAddressFromSysfs(const QString& interfaceName) {
    QFile file(QStringLiteral("/sys/class/net/") + interfaceName + QStringLiteral("/address"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QByteArray::fromHex(file.readAll().trimmed().replace(':', ""));
}

QString textOf(const in_addr& address) {
    // The buffer is zeroed so that a failed conversion yields an empty string.
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

QList<NetworkInterfaceAddress> ipv4InterfaceAddresses() {
    QList<NetworkInterfaceAddress> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    QHash<QString, QByteArray> hardware;
#if defined(Q_OS_LINUX)
    // On Linux the hardware address arrives as a separate AF_PACKET entry under the same interface
    // name, so those entries are gathered by name first.
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            hardware.insert(QString::fromLocal8Bit(entry->ifa_name),
                            QByteArray(reinterpret_cast<const char*>(link->sll_addr), link->sll_halen));
        }
    }
#endif
    // An interface with several IPv4 addresses gives one item for each.
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        NetworkInterfaceAddress address;
        address.interfaceName = QString::fromLocal8Bit(entry->ifa_name);
        address.ip = textOf(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0 || address.ip.startsWith(QLatin1String("127."));
        address.hardwareAddress = hardware.value(address.interfaceName);
        if (address.hardwareAddress.isEmpty())
            address.hardwareAddress = hardwareAddressFromSysfs(address.interfaceName);
        result.append(address);
    }
    freeifaddrs(list);
    return result;
}

QString localHostName() {
    char name[256] = {};
    // One byte is held back so the name stays terminated even if it is cut off.
    if (gethostname(name, sizeof name - 1) != 0)
        name[0] = 0;
    return QString::fromLocal8Bit(name);
}

// Appends to addresses without clearing them and skips any already there; officialName changes
// only when a canonical name is returned.
bool resolveIpv4Host(const QString& hostName, QString& officialName, QStringList& addresses) {
    const QByteArray name = hostName.toLocal8Bit();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (name.isEmpty() || getaddrinfo(name.constData(), nullptr, &hints, &found) != 0)
        return false;
    if (found && found->ai_canonname)
        officialName = QString::fromLocal8Bit(found->ai_canonname);
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        const QString text = textOf(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
        if (!addresses.contains(text))
            addresses.append(text);
    }
    freeaddrinfo(found);
    return true;
}

bool parseIpv4(const QString& text, quint32& address) {
    const QByteArray bytes = text.trimmed().toLatin1();
    in_addr parsed{};
    if (bytes.isEmpty() || inet_pton(AF_INET, bytes.constData(), &parsed) != 1)
        return false;
    address = ntohl(parsed.s_addr);
    return true;
}

QString ipv4Text(quint32 address) {
    in_addr raw{};
    raw.s_addr = htonl(address);
    return textOf(raw);
}

} // namespace platform
