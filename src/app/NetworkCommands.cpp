/*
 * Runs the Tool menu's network commands. Each gathers text from the network helpers and hands it
 * to the message list or text window. The commands that fill a list clear the caller's lines
 * first, so the window shows only this call's result.
 */
#include "app/NetworkCommands.h"

#include "net/NetworkInfo.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/TErrListDlg.h"

#include <QApplication>

void ShowNetworkList(QStringList& lines) {
    lines.clear();
    QString error;
    // On failure the error box comes first, and the list window still opens with the lines as they
    // stand.
    if (EnumNetworkResources(lines, &error))
        lines.append(QStringLiteral("--- Enum end ---"));
    else
        MessageBox::critical(QApplication::activeWindow(),
                             QStringLiteral("ネットワークの一覧を読めません\r\n") + error);
    ShowMessageList(QStringLiteral("ネットワーク情報"), lines);
}

void ShowNetworkIdentity(QStringList& lines) {
    lines.clear();
    // The local identity is resolved again on every call, so the lines reflect the machine's
    // current addresses.
    lines.append(networkIdentityLines(resolveLocalIdentity()));
    ShowMessageList(QStringLiteral("このマシンのIPアドレス"), lines);
}

void ShowMacAddress() {
    ShowMessageText(QStringLiteral("MACアドレス"),
                    QStringLiteral("このマシンのMACアドレス＝　") + GetLocalMacAddress());
}

void NetworkLogon(const QString& startFolder, const QPoint& globalPos) {
    QString folder;
    BrowseForFolder(QStringLiteral("ネットワークリソースにログオンしてください"), startFolder, folder, globalPos.x(),
                    globalPos.y());
}
