#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

// The network commands of the Tool menu. Each fills the caller's list (the main window's information
// lines) where it has one, and shows the result in the message list window.

// "ネットワーク一覧": the mounted network shares by provider and server, then "--- Enum end ---".
void ShowNetworkList(QStringList& lines);
// "ネットワーク": HOSTNAME, Local IP and MACAdress lines.
void ShowNetworkIdentity(QStringList& lines);
// "MACアドレス": one line with the machine's MAC address.
void ShowMacAddress();
// "ログイン": the folder dialog at the pointer, so the user can browse into a network share (an
// automounted share is mounted, and its credentials asked for, when it is opened). The choice is not used.
void NetworkLogon(const QString& startFolder, const QPoint& globalPos);
