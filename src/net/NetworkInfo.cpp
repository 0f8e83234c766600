/*
 * Reads a mount table of the /proc/self/mounts form, keeps only the network file systems, and
 * groups them by provider, server and share into "RemoteName:..., Provider:..." lines. It also
 * works out the machine's host name, IPv4 address and MAC address. The MAC comes from the local
 * interface that carries the address, else from the kernel's ARP table. chooseLocalIdentity holds
 * the whole choice of address on facts handed in, and resolveLocalIdentity only gathers those
 * facts. No state is kept between calls: each call reads the tables again.
 */
#include "net/NetworkInfo.h"

#include "platform/NetworkInterfaces.h"

#include <QFile>
#include <QUrl>

namespace {

// The mount table writes space, tab, newline and backslash as three-digit octal escapes.
QString unescapeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash needs three characters after it to be an escape; with fewer it is copied as
        // it stands. For example "My\040Share" becomes "My Share", since octal 040 is 32, a space.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            // Characters that do not parse as octal leave the backslash and what follows as
            // ordinary text.
            if (ok && digits.size() == 3) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    // Decoded only after unescaping, so escaped bytes of a multi-byte UTF-8 name join back into
    // one character.
    return QString::fromUtf8(out);
}

QString providerOf(const QString& fsType) {
    // An empty result marks a file system that is not a network share; parseNetworkMounts drops
    // those.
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
        // "//srv/share" splits into "", "", "srv", "share", so section 2 is "srv". A remote
        // without the leading "//" can give an empty host, and the whole remote is returned
        // instead.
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
    // A bracketed IPv6 host such as "[fe80::1]:/export" keeps its brackets as "[fe80::1]". The
    // colon search below would otherwise cut inside the address.
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close > 0)
            return host.left(close + 1);
    }
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    if (colon > 0)
        host = host.left(colon);
    // "user@host:/path" is first cut at the colon to "user@host", then after the last "@" to
    // "host".
    const qsizetype at = host.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        host = host.mid(at + 1);
    return host.isEmpty() ? remote : host;
}

QString remoteLine(const QString& remote, const QString& provider) {
    return QStringLiteral("RemoteName:") + remote + QStringLiteral(", Provider:") + provider;
}

bool isZero(const QByteArray& bytes, qsizetype count) {
    for (qsizetype i = 0; i < std::min(count, bytes.size()); ++i)
        if (bytes.at(i) != 0)
            return false;
    return true;
}

} // namespace

QList<NetworkMount> parseNetworkMounts(const QByteArray& mountTable) {
    QList<NetworkMount> mounts;
    // simplified() turns runs of spaces and tabs into single spaces before the split. Blank lines,
    // such as the one after the final newline, have fewer than three fields and are skipped.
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

QList<NetworkMount> readNetworkMounts(const QString& mountTablePath) {
    QFile file(mountTablePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseNetworkMounts(file.readAll());
}

bool EnumNetworkResources(QStringList& lines, QString* error, const QString& mountTablePath) {
    QFile file(mountTablePath);
    // /proc files report size 0, so read until the end rather than trusting the size.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = mountTablePath + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QList<NetworkMount> mounts = parseNetworkMounts(file.readAll());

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

QString macText(const QByteArray& address) {
    QStringList parts;
    // The uchar cast keeps bytes of 0x80 and above from printing as negative numbers; byte 0xAB
    // gives "AB".
    for (char byte : address)
        parts.append(QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper());
    return parts.join(QLatin1Char('-'));
}

QByteArray arpTableLookup(const QByteArray& arpTable, const QString& ip) {
    const QList<QByteArray> rows = arpTable.split('\n');
    for (qsizetype i = 1; i < rows.size(); ++i) { // the first row is the heading
        const QList<QByteArray> fields = rows.at(i).simplified().split(' ');
        if (fields.size() < 4 || QString::fromLatin1(fields.at(0)) != ip.trimmed())
            continue;
        bool ok = false;
        const int flags = fields.at(2).toInt(&ok, 16);
        if (!ok || !(flags & 0x2)) // ATF_COM: the entry is complete
            continue;
        // "00:1a:2b:3c:4d:5e" loses its colons and decodes to six bytes.
        const QByteArray hardware = QByteArray::fromHex(QByteArray(fields.at(3)).replace(':', ""));
        if (hardware.isEmpty() || isZero(hardware, hardware.size()))
            continue;
        return hardware;
    }
    return {};
}

QList<InterfaceAddress> localInterfaceAddresses() {
    QList<InterfaceAddress> result;
    for (const platform::NetworkInterfaceAddress& local : platform::ipv4InterfaceAddresses())
        result.append({local.interfaceName, local.ip, local.hardwareAddress, local.loopback});
    return result;
}

bool GetMacAddressForIp(const QString& ip, QString& mac) {
    quint32 address = 0;
    if (!platform::parseIpv4(ip, address) || address == 0)
        return false;
    const QString canonical = platform::ipv4Text(address);
    QByteArray hardware;
    // The loop does not stop at a match, so when several interfaces carry the address, the last
    // one's hardware address is used.
    for (const InterfaceAddress& local : localInterfaceAddresses())
        if (local.ip == canonical)
            hardware = local.hardwareAddress;
    if (hardware.isEmpty()) {
        QFile arp(QStringLiteral("/proc/net/arp"));
        if (arp.open(QIODevice::ReadOnly))
            hardware = arpTableLookup(arp.readAll(), canonical);
    }
    // Fewer than four bytes, or four leading zero bytes, count as no address. At most eight bytes
    // are shown; a usual six-byte Ethernet address gives six groups.
    if (hardware.size() < 4 || isZero(hardware, 4))
        return false;
    mac = macText(hardware.left(8));
    return true;
}

LocalIdentity chooseLocalIdentity(const QString& hostName, const QString& officialName,
                                  const QStringList& resolvedAddresses, const QList<InterfaceAddress>& interfaces) {
    LocalIdentity identity;
    identity.hostName = officialName.isEmpty() ? hostName : officialName;
    for (const QString& address : resolvedAddresses) {
        if (!address.startsWith(QLatin1String("127.")) && address != QLatin1String("0.0.0.0")) {
            identity.ip = address;
            break;
        }
    }
    // Only when resolution gave nothing usable does the first non-loopback interface supply the
    // address; with none, ip stays empty.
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

LocalIdentity resolveLocalIdentity() {
    const QString hostName = platform::localHostName();
    QString officialName;
    QStringList addresses;
    if (!hostName.isEmpty())
        platform::resolveIpv4Host(hostName, officialName, addresses);
    LocalIdentity identity = chooseLocalIdentity(hostName, officialName, addresses, localInterfaceAddresses());
    // The MAC is looked up only when an address was found. A failed lookup leaves mac empty, since
    // GetMacAddressForIp does not touch it then.
    if (!identity.ip.isEmpty())
        GetMacAddressForIp(identity.ip, identity.mac);
    return identity;
}

QString GetLocalMacAddress() {
    return resolveLocalIdentity().mac;
}

QStringList networkIdentityLines(const LocalIdentity& identity) {
    return {QStringLiteral("HOSTNAME = ") + identity.hostName, QStringLiteral("Local IP = ") + identity.ip,
            QStringLiteral("MACAdress = ") + identity.mac};
}
