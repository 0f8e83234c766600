#include "net/NetworkInfo.h"

#include <QFile>
#include <QHash>
#include <QUrl>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>
#if defined(Q_OS_LINUX)
#include <netpacket/packet.h>
#endif

namespace {

// The mount table writes space, tab, newline and backslash as three-digit octal escapes.
QString unescapeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QString::fromUtf8(out);
}

QString providerOf(const QString& fsType) {
    if (fsType == QLatin1String("cifs") || fsType == QLatin1String("smb3") || fsType == QLatin1String("smbfs"))
        return QStringLiteral("SMB/CIFS");
    if (fsType == QLatin1String("nfs") || fsType == QLatin1String("nfs4"))
        return QStringLiteral("NFS");
    if (fsType == QLatin1String("fuse.sshfs") || fsType == QLatin1String("sshfs"))
        return QStringLiteral("SSHFS");
    if (fsType == QLatin1String("davfs") || fsType == QLatin1String("fuse.davfs2"))
        return QStringLiteral("WebDAV");
    return {};
}

// The server part of a mounted share's remote name, written the way that kind of share names it.
QString serverOf(const NetworkMount& mount) {
    const QString& remote = mount.remoteName;
    const QString provider = providerOf(mount.fsType);
    if (provider == QLatin1String("SMB/CIFS")) {
        // //server/share (also \\server\share)
        QString normalised = remote;
        normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString host = normalised.section(QLatin1Char('/'), 2, 2);
        return host.isEmpty() ? remote : QStringLiteral("//") + host;
    }
    if (provider == QLatin1String("WebDAV")) {
        const QUrl url(remote);
        if (url.isValid() && !url.host().isEmpty())
            return url.scheme() + QStringLiteral("://") + url.host();
        return remote;
    }
    // server:/export, [v6]:/export, user@host:/path
    QString host = remote;
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close > 0)
            return host.left(close + 1);
    }
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    if (colon > 0)
        host = host.left(colon);
    const qsizetype at = host.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        host = host.mid(at + 1);
    return host.isEmpty() ? remote : host;
}

QString remoteLine(const QString& remote, const QString& provider) {
    return QStringLiteral("RemoteName:") + remote + QStringLiteral(", Provider:") + provider;
}

bool parseIpv4(const QString& text, in_addr& address) {
    const QByteArray bytes = text.trimmed().toLatin1();
    return !bytes.isEmpty() && inet_pton(AF_INET, bytes.constData(), &address) == 1;
}

bool isZero(const QByteArray& bytes, qsizetype count) {
    for (qsizetype i = 0; i < std::min(count, bytes.size()); ++i)
        if (bytes.at(i) != 0)
            return false;
    return true;
}

QByteArray hardwareAddressFromSysfs(const QString& interfaceName) {
    QFile file(QStringLiteral("/sys/class/net/") + interfaceName + QStringLiteral("/address"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QByteArray::fromHex(file.readAll().trimmed().replace(':', ""));
}

} // namespace

QList<NetworkMount> ParseNetworkMounts(const QByteArray& mountTable) {
    QList<NetworkMount> mounts;
    for (const QByteArray& line : mountTable.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        NetworkMount mount{unescapeMountField(fields.at(0)), unescapeMountField(fields.at(1)),
                           QString::fromLatin1(fields.at(2))};
        if (!providerOf(mount.fsType).isEmpty())
            mounts.append(mount);
    }
    return mounts;
}

QList<NetworkMount> ReadNetworkMounts(const QString& mountTablePath) {
    QFile file(mountTablePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseNetworkMounts(file.readAll());
}

bool EnumNetworkResources(QStringList& lines, QString* error, const QString& mountTablePath) {
    QFile file(mountTablePath);
    // /proc files report size 0, so read until the end rather than trusting the size.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = mountTablePath + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QList<NetworkMount> mounts = ParseNetworkMounts(file.readAll());

    // Providers in order of first appearance, each followed by its servers and their shares.
    QStringList providers;
    for (const NetworkMount& mount : mounts)
        if (!providers.contains(providerOf(mount.fsType)))
            providers.append(providerOf(mount.fsType));
    for (const QString& provider : providers) {
        lines.append(remoteLine(provider, provider));
        QStringList servers;
        for (const NetworkMount& mount : mounts)
            if (providerOf(mount.fsType) == provider && !servers.contains(serverOf(mount)))
                servers.append(serverOf(mount));
        for (const QString& server : servers) {
            lines.append(remoteLine(server, provider));
            QStringList shares;
            for (const NetworkMount& mount : mounts)
                if (providerOf(mount.fsType) == provider && serverOf(mount) == server &&
                    !shares.contains(mount.remoteName) && mount.remoteName != server)
                    shares.append(mount.remoteName);
            for (const QString& share : shares)
                lines.append(remoteLine(share, provider));
        }
    }
    return true;
}

QString MacText(const QByteArray& address) {
    QStringList parts;
    for (char byte : address)
        parts.append(QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper());
    return parts.join(QLatin1Char('-'));
}

QByteArray ArpTableLookup(const QByteArray& arpTable, const QString& ip) {
    const QList<QByteArray> rows = arpTable.split('\n');
    for (qsizetype i = 1; i < rows.size(); ++i) { // the first row is the heading
        const QList<QByteArray> fields = rows.at(i).simplified().split(' ');
        if (fields.size() < 4 || QString::fromLatin1(fields.at(0)) != ip.trimmed())
            continue;
        bool ok = false;
        const int flags = fields.at(2).toInt(&ok, 16);
        if (!ok || !(flags & 0x2)) // ATF_COM: the entry is complete
            continue;
        const QByteArray hardware = QByteArray::fromHex(QByteArray(fields.at(3)).replace(':', ""));
        if (hardware.isEmpty() || isZero(hardware, hardware.size()))
            continue;
        return hardware;
    }
    return {};
}

QList<InterfaceAddress> LocalInterfaceAddresses() {
    QList<InterfaceAddress> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    QHash<QString, QByteArray> hardware;
#if defined(Q_OS_LINUX)
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            hardware.insert(QString::fromLocal8Bit(entry->ifa_name),
                            QByteArray(reinterpret_cast<const char*>(link->sll_addr), link->sll_halen));
        }
    }
#endif
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        InterfaceAddress address;
        address.interfaceName = QString::fromLocal8Bit(entry->ifa_name);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        address.ip = QString::fromLatin1(text);
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0 || address.ip.startsWith(QLatin1String("127."));
        address.hardwareAddress = hardware.value(address.interfaceName);
        if (address.hardwareAddress.isEmpty())
            address.hardwareAddress = hardwareAddressFromSysfs(address.interfaceName);
        result.append(address);
    }
    freeifaddrs(list);
    return result;
}

bool GetMacAddressForIp(const QString& ip, QString& mac) {
    in_addr address{};
    if (!parseIpv4(ip, address) || address.s_addr == 0)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    const QString canonical = QString::fromLatin1(text);
    QByteArray hardware;
    for (const InterfaceAddress& local : LocalInterfaceAddresses())
        if (local.ip == canonical)
            hardware = local.hardwareAddress;
    if (hardware.isEmpty()) {
        QFile arp(QStringLiteral("/proc/net/arp"));
        if (arp.open(QIODevice::ReadOnly))
            hardware = ArpTableLookup(arp.readAll(), canonical);
    }
    if (hardware.size() < 4 || isZero(hardware, 4))
        return false;
    mac = MacText(hardware.left(8));
    return true;
}

LocalIdentity ChooseLocalIdentity(const QString& hostName, const QString& officialName,
                                  const QStringList& resolvedAddresses, const QList<InterfaceAddress>& interfaces) {
    LocalIdentity identity;
    identity.hostName = officialName.isEmpty() ? hostName : officialName;
    for (const QString& address : resolvedAddresses) {
        if (!address.startsWith(QLatin1String("127.")) && address != QLatin1String("0.0.0.0")) {
            identity.ip = address;
            break;
        }
    }
    if (identity.ip.isEmpty()) {
        for (const InterfaceAddress& local : interfaces) {
            if (!local.loopback) {
                identity.ip = local.ip;
                break;
            }
        }
    }
    return identity;
}

LocalIdentity ResolveLocalIdentity() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        name[0] = 0;
    const QString hostName = QString::fromLocal8Bit(name);

    QString officialName;
    QStringList addresses;
    if (name[0]) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_CANONNAME;
        addrinfo* found = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &found) == 0) {
            if (found && found->ai_canonname)
                officialName = QString::fromLocal8Bit(found->ai_canonname);
            for (addrinfo* entry = found; entry; entry = entry->ai_next) {
                char text[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, text, sizeof text);
                if (!addresses.contains(QString::fromLatin1(text)))
                    addresses.append(QString::fromLatin1(text));
            }
            freeaddrinfo(found);
        }
    }
    LocalIdentity identity = ChooseLocalIdentity(hostName, officialName, addresses, LocalInterfaceAddresses());
    if (!identity.ip.isEmpty())
        GetMacAddressForIp(identity.ip, identity.mac);
    return identity;
}

QString GetLocalMacAddress() {
    return ResolveLocalIdentity().mac;
}

QStringList NetworkIdentityLines(const LocalIdentity& identity) {
    return {QStringLiteral("HOSTNAME = ") + identity.hostName, QStringLiteral("Local IP = ") + identity.ip,
            QStringLiteral("MACAdress = ") + identity.mac};
}
