#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Network information for the Tool menu, without windows: the mounted network file systems, the
// machine's host name, IPv4 address and MAC address.

struct NetworkMount {
    QString remoteName; // as mounted: //server/share, server:/export, user@host:/path, https://host/path
    QString mountPoint;
    QString fsType;
};

// Network file systems (SMB/CIFS, NFS, SSHFS, WebDAV) in a mount table of the /proc/self/mounts form.
QList<NetworkMount> parseNetworkMounts(const QByteArray& mountTable);
QList<NetworkMount> readNetworkMounts(const QString& mountTablePath = QStringLiteral("/proc/self/mounts"));

// Appends the network resources, depth first: each provider, its servers, and their mounted shares,
// one line "RemoteName:<name>, Provider:<provider>" each. False with `error` set when the mount table
// cannot be read (nothing is appended then).
bool EnumNetworkResources(QStringList& lines, QString* error = nullptr,
                          const QString& mountTablePath = QStringLiteral("/proc/self/mounts"));

// "00-1A-2B-3C-4D-5E": each byte as two upper-case hexadecimal digits, joined by "-".
QString macText(const QByteArray& address);

// The hardware address for `ip` in an ARP table of the /proc/net/arp form; empty when the address is
// not listed, its entry is incomplete, or the hardware address is all zero.
QByteArray arpTableLookup(const QByteArray& arpTable, const QString& ip);

// A local IPv4 interface address with its interface's hardware address (may be empty).
struct InterfaceAddress {
    QString interfaceName;
    QString ip;
    QByteArray hardwareAddress;
    bool loopback = false;
};
QList<InterfaceAddress> localInterfaceAddresses();

// The MAC text for `ip`: the local interface carrying that address, else the ARP cache. False for an
// address that is not a valid dotted IPv4 text or is 0.0.0.0, and when no non-zero address is known;
// `mac` is then left as it was. No packet is sent.
bool GetMacAddressForIp(const QString& ip, QString& mac);

struct LocalIdentity {
    QString hostName; // the resolver's official name, else the machine's own host name
    QString ip;       // empty when the machine has no usable IPv4 address
    QString mac;      // empty when unknown
};

// Resolves the host name; when it gives only loopback addresses (or none), the first non-loopback IPv4
// address of the machine's interfaces is taken.
LocalIdentity resolveLocalIdentity();
// The same decision on given facts, so it can be checked without this machine's set-up.
LocalIdentity chooseLocalIdentity(const QString& hostName, const QString& officialName,
                                  const QStringList& resolvedAddresses, const QList<InterfaceAddress>& interfaces);

// MAC text of the machine's IPv4 address, or empty text.
QString GetLocalMacAddress();

// The three lines of "ネットワーク": HOSTNAME, Local IP, MACAdress.
QStringList networkIdentityLines(const LocalIdentity& identity);
