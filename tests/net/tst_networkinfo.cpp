/*
 * Tests the network-information helpers: picking network shares out of a mount table, grouping
 * them into provider, server and share lines, writing hardware addresses as dashed hex, looking
 * addresses up in ARP table text, and choosing and printing the local identity. Most cases pass
 * fixed text (kMounts, kArp) or built interface lists to pure functions, so the results do not
 * depend on the machine. EnumNetworkResources reads whatever path it is given, so each of its
 * tests first writes its own table into a temporary folder. Only thisMachine queries the real
 * system, and it checks properties of the result rather than exact values.
 */
#include "net/NetworkInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Registers InterfaceAddress as a metatype so that a list of interfaces can serve as a data column
// in localIdentityChoice_data.
Q_DECLARE_METATYPE(InterfaceAddress)

namespace {

// A mount table with local file systems, each kind of network share, a share mounted twice, and a
// mount point with an escaped space.
const QByteArray kMounts = "proc /proc proc rw,relatime 0 0\n"
                           "/dev/vda / ext4 rw,relatime 0 0\n"
                           "//fileserver/backup /mnt/backup cifs rw,vers=3.0,user=taro 0 0\n"
                           "//fileserver/photos /mnt/my\\040photos smb3 rw 0 0\n"
                           "nas:/export/data /srv/data nfs4 rw,vers=4.2 0 0\n"
                           "taro@build-host:/home/taro /home/taro/remote fuse.sshfs rw,user_id=1000 0 0\n"
                           "https://dav.example.org/remote.php/dav /mnt/dav davfs rw 0 0\n"
                           "//fileserver/backup /mnt/backup2 cifs rw 0 0\n"
                           "tmpfs /run tmpfs rw 0 0\n";

// ARP table text with its header line. The rows give a complete entry, an entry with flags 0x0, an
// entry flagged complete but with an all-zero hardware address, and an entry on a second device.
const QByteArray kArp = "IP address       HW type     Flags       HW address            Mask     Device\n"
                        "192.0.2.1        0x1         0x2         02:fc:00:00:00:05     *        eth0\n"
                        "192.0.2.9        0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                        "192.0.2.10       0x1         0x2         00:00:00:00:00:00     *        eth0\n"
                        "10.0.0.7         0x1         0x6         00:1a:2b:3c:4d:5e     *        wlan0\n";

} // namespace

class TestNetworkInfo : public QObject {
    Q_OBJECT

private slots:
    void parsesNetworkMountsOnly() {
        // Six of the nine lines are shares. proc, the root device and tmpfs are dropped, and the
        // share mounted twice still yields two entries, one for each mount point.
        const QList<NetworkMount> mounts = parseNetworkMounts(kMounts);
        QCOMPARE(mounts.size(), 6);
        QCOMPARE(mounts[0].remoteName, QStringLiteral("//fileserver/backup"));
        // The mount table writes a space in a path as the octal escape \040, and the parser turns
        // it back into a space.
        QCOMPARE(mounts[1].mountPoint, QStringLiteral("/mnt/my photos"));
        // Entries keep the order of the table: the third network line is the nfs4 mount.
        QCOMPARE(mounts[2].fsType, QStringLiteral("nfs4"));
    }

    void enumeratesProvidersServersAndShares() {
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("mounts"));
        QFile file(table);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kMounts);
        file.close();
        QStringList lines{QStringLiteral("kept")};
        // Result lines are appended to the list, so "kept" stays first.
        QVERIFY(EnumNetworkResources(lines, nullptr, table));
        // Each provider line is followed by its server lines and then its shares. cifs and smb3
        // both fall under SMB/CIFS, and the share mounted twice appears once. For SSHFS the server
        // drops the user and the path, and for WebDAV it is the scheme and host of the URL.
        const QStringList expected{
            QStringLiteral("kept"),
            QStringLiteral("RemoteName:SMB/CIFS, Provider:SMB/CIFS"),
            QStringLiteral("RemoteName://fileserver, Provider:SMB/CIFS"),
            QStringLiteral("RemoteName://fileserver/backup, Provider:SMB/CIFS"),
            QStringLiteral("RemoteName://fileserver/photos, Provider:SMB/CIFS"),
            QStringLiteral("RemoteName:NFS, Provider:NFS"),
            QStringLiteral("RemoteName:nas, Provider:NFS"),
            QStringLiteral("RemoteName:nas:/export/data, Provider:NFS"),
            QStringLiteral("RemoteName:SSHFS, Provider:SSHFS"),
            QStringLiteral("RemoteName:build-host, Provider:SSHFS"),
            QStringLiteral("RemoteName:taro@build-host:/home/taro, Provider:SSHFS"),
            QStringLiteral("RemoteName:WebDAV, Provider:WebDAV"),
            QStringLiteral("RemoteName:https://dav.example.org, Provider:WebDAV"),
            QStringLiteral("RemoteName:https://dav.example.org/remote.php/dav, Provider:WebDAV"),
        };
        QCOMPARE(lines, expected);
    }

    void enumerationWithoutShares() {
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("mounts"));
        QFile file(table);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("/dev/vda / ext4 rw 0 0\n");
        file.close();
        QStringList lines;
        QVERIFY(EnumNetworkResources(lines, nullptr, table));
        // A table with no network shares still counts as success; it just appends nothing.
        QVERIFY(lines.isEmpty());
    }

    void unreadableMountTableIsAnError() {
        QStringList lines;
        QString error;
        // An unreadable table returns false, appends nothing, and writes an error that begins with
        // the path followed by ": ".
        QVERIFY(!EnumNetworkResources(lines, &error, QStringLiteral("/nonexistent/mounts")));
        QVERIFY(lines.isEmpty());
        QVERIFY(error.startsWith(QStringLiteral("/nonexistent/mounts: ")));
    }

    // macText writes each byte as two uppercase hex digits joined by dashes, for any length: six
    // bytes give 17 characters. An empty array gives an empty string.
    void macTextOfBytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("six bytes") << QByteArray::fromHex("001a2b3c4d5e") << QStringLiteral("00-1A-2B-3C-4D-5E");
        QTest::newRow("eight bytes") << QByteArray::fromHex("0102030405060708")
                                     << QStringLiteral("01-02-03-04-05-06-07-08");
        QTest::newRow("none") << QByteArray() << QString();
    }
    void macTextOfBytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(macText(bytes), text);
    }

    void arpTableEntries_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mac");
        // clang-format off
        QTest::newRow("complete entry") << "192.0.2.1" << "02-FC-00-00-00-05";
        QTest::newRow("another device") << "10.0.0.7" << "00-1A-2B-3C-4D-5E";
        // A row counts only when it is complete and has a nonzero address. The all-zero address is
        // refused even though its flags say complete.
        QTest::newRow("incomplete entry") << "192.0.2.9" << "";
        QTest::newRow("all-zero address") << "192.0.2.10" << "";
        QTest::newRow("not listed") << "192.0.2.77" << "";
        // The lookup compares the whole IP field, so a prefix of a listed address finds nothing.
        QTest::newRow("prefix of a listed address") << "192.0.2" << "";
        // clang-format on
    }
    void arpTableEntries() {
        QFETCH(QString, ip);
        QFETCH(QString, mac);
        // A failed lookup is an empty array, which macText turns into empty text.
        QCOMPARE(macText(arpTableLookup(kArp, ip)), mac);
    }

    void macForBadAddressesIsRefused_data() {
        QTest::addColumn<QString>("ip");
        QTest::newRow("zero") << "0.0.0.0";
        QTest::newRow("not an address") << "fileserver";
        QTest::newRow("empty") << "";
        QTest::newRow("loopback has no hardware address") << "127.0.0.1";
    }
    void macForBadAddressesIsRefused() {
        QFETCH(QString, ip);
        QString mac = QStringLiteral("unchanged");
        QVERIFY(!GetMacAddressForIp(ip, mac));
        QCOMPARE(mac, QStringLiteral("unchanged"));
    }

    void localIdentityChoice_data() {
        // Interfaces: loopback with an all-zero hardware address, eth0 with a hardware address,
        // and eth1 without one.
        const QList<InterfaceAddress> interfaces{{"lo", "127.0.0.1", QByteArray(6, '\0'), true},
                                                 {"eth0", "192.0.2.2", QByteArray::fromHex("02fc00000006"), false},
                                                 {"eth1", "198.51.100.4", {}, false}};
        QTest::addColumn<QStringList>("resolved");
        QTest::addColumn<QList<InterfaceAddress>>("local");
        QTest::addColumn<QString>("ip");
        QTest::newRow("resolves to a real address") << QStringList{"198.51.100.4"} << interfaces << "198.51.100.4";
        QTest::newRow("loopback first, real second")
            << QStringList{"127.0.1.1", "198.51.100.4"} << interfaces << "198.51.100.4";
        QTest::newRow("only loopback: first interface address")
            << QStringList{"127.0.1.1"} << interfaces << "192.0.2.2";
        QTest::newRow("unresolved: first interface address") << QStringList{} << interfaces << "192.0.2.2";
        QTest::newRow("no interface but loopback")
            << QStringList{"127.0.0.1"} << QList<InterfaceAddress>{interfaces.first()} << "";
    }
    void localIdentityChoice() {
        QFETCH(QStringList, resolved);
        QFETCH(QList<InterfaceAddress>, local);
        QFETCH(QString, ip);
        // The host name passes through unchanged whichever way the address is chosen.
        const LocalIdentity identity = chooseLocalIdentity(QStringLiteral("vm"), QString(), resolved, local);
        QCOMPARE(identity.hostName, QStringLiteral("vm"));
        QCOMPARE(identity.ip, ip);
    }

    void identityLines() {
        // Three "NAME = value" lines in a fixed order: host name, IP, then MAC.
        QCOMPARE(networkIdentityLines(
                     {QStringLiteral("vm.example"), QStringLiteral("192.0.2.2"), QStringLiteral("02-FC-00-00-00-06")}),
                 QStringList({QStringLiteral("HOSTNAME = vm.example"), QStringLiteral("Local IP = 192.0.2.2"),
                              QStringLiteral("MACAdress = 02-FC-00-00-00-06")}));
        // An empty identity still gives all three lines, each with an empty value.
        QCOMPARE(networkIdentityLines({}), QStringList({QStringLiteral("HOSTNAME = "), QStringLiteral("Local IP = "),
                                                        QStringLiteral("MACAdress = ")}));
    }

    // This machine: the address is never a loopback one, and a MAC, when known, has the six-byte form.
    void thisMachine() {
        const LocalIdentity identity = resolveLocalIdentity();
        QVERIFY(!identity.hostName.isEmpty());
        QVERIFY(!identity.ip.startsWith(QStringLiteral("127.")));
        if (!identity.mac.isEmpty())
            QVERIFY2(
                QRegularExpression(QStringLiteral("^[0-9A-F]{2}(-[0-9A-F]{2}){5}$")).match(identity.mac).hasMatch(),
                qPrintable(identity.mac));
        // GetLocalMacAddress must agree with the MAC that resolveLocalIdentity reports.
        QCOMPARE(GetLocalMacAddress(), identity.mac);
        // A local interface address gives its own interface's hardware address.
        for (const InterfaceAddress& local : localInterfaceAddresses()) {
            QString mac;
            const bool found = GetMacAddressForIp(local.ip, mac);
            // An address is expected only for a non-loopback interface whose hardware address has
            // at least four bytes that are not all zero. For example, a six-byte all-zero address
            // is refused.
            QCOMPARE(found, !local.loopback && local.hardwareAddress.size() >= 4 &&
                                local.hardwareAddress.left(4) != QByteArray(4, '\0'));
            if (found)
                QCOMPARE(mac, macText(local.hardwareAddress));
        }
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestNetworkInfo)
#include "tst_networkinfo.moc"
