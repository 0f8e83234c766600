/*
 * Runs each network command against the live machine, then checks both the lines it returns and
 * what the shared message list window shows. initTestCase has to run first: it moves the settings
 * into a throwaway directory and switches message and file dialogs to test mode, so later tests
 * can read back the texts and titles they showed.
 */
#include "app/NetworkCommands.h"
#include "net/NetworkInfo.h"
#include "settings/SettingsPaths.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/TErrListDlg.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The Tool menu's network commands on this machine, shown in the real message list window.
class TestNetworkCommands : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase() {
        // Set before resolveSettingsPaths so that the settings paths resolve inside the temporary
        // directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
        MessageBox::setTestMode(true);
        FileDialog::setTestMode(true);
    }

    void networkShowsThreeLines() {
        // The stale entry shows that the list is replaced, not appended to: the result must hold
        // exactly three lines.
        QStringList info{QStringLiteral("old line")};
        ShowNetworkIdentity(info);
        QCOMPARE(info.size(), 3);
        QVERIFY(info[0].startsWith(QStringLiteral("HOSTNAME = ")));
        QVERIFY(info[1].startsWith(QStringLiteral("Local IP = ")));
        QVERIFY(info[2].startsWith(QStringLiteral("MACAdress = ")));
        // Twelve is the length of "MACAdress = ", so mac holds only the address.
        const QString mac = info[2].mid(12);
        // A machine without an address gives an empty value; otherwise it must be six uppercase
        // hex pairs joined by hyphens.
        QVERIFY2(mac.isEmpty() ||
                     QRegularExpression(QStringLiteral("^[0-9A-F]{2}(-[0-9A-F]{2}){5}$")).match(mac).hasMatch(),
                 qPrintable(mac));
        TErrListDlg* window = MessageListDialog();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("このマシンのIPアドレス"));
        QCOMPARE(window->lines(), info);
    }

    void macAddressShowsOneLine() {
        ShowMacAddress();
        TErrListDlg* window = MessageListDialog();
        QCOMPARE(window->windowTitle(), QStringLiteral("MACアドレス"));
        QCOMPARE(window->lines(), QStringList{QStringLiteral("このマシンのMACアドレス＝　") + GetLocalMacAddress()});
    }

    void networkListEndsWithEnumEnd() {
        QStringList info{QStringLiteral("old line")};
        ShowNetworkList(info);
        QVERIFY(!info.contains(QStringLiteral("old line")));
        QCOMPARE(info.last(), QStringLiteral("--- Enum end ---"));
        // Every line except the closing marker must name a provider.
        for (const QString& line : info.mid(0, info.size() - 1))
            QVERIFY(QRegularExpression(QStringLiteral("^RemoteName:.*, Provider:.+$")).match(line).hasMatch());
        QCOMPARE(MessageListDialog()->windowTitle(), QStringLiteral("ネットワーク情報"));
        QCOMPARE(MessageListDialog()->lines(), info);
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    void logonOpensTheFolderDialog() {
        FileDialog::clearShownTitles();
        // An empty string and a fixed point are enough to check which folder dialog title appears.
        NetworkLogon(QString(), QPoint(100, 100));
        QCOMPARE(FileDialog::shownTitles(), QStringList{QStringLiteral("ネットワークリソースにログオンしてください")});
    }

    void cleanupTestCase() { destroySharedDialogs(); }
};

QTEST_MAIN(TestNetworkCommands)
#include "tst_networkcommands.moc"
