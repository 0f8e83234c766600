#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;

using PopupHandler = std::function<void(QAction*)>;
using PopupCaptionHandler = std::function<void(const QString& caption)>;

// Replaces the menu's items by one item per string, named "Val<index>", in columns: the first column
// holds columnLength items and every later column columnLength + 1 (columnLength <= 0: one column).
// Captions get no keyboard accelerators. A menu of one column holds the items as ordinary actions; a
// menu of several columns shows them in a column layout whose entries trigger the same actions.
void BuildPopupMenu(int columnLength, QMenu* menu, const QStringList& strings, const PopupHandler& handler);
// The same, with a handler that receives the chosen item's caption.
void BuildPopupMenu(int columnLength, QMenu* menu, const QStringList& strings, const PopupCaptionHandler& handler);

// The items made by BuildPopupMenu, in index order.
QList<QAction*> popupMenuItems(const QMenu* menu);
// The string an item was built from (its caption as the user reads it).
QString popupItemCaption(const QAction* item);
// The zero-based column an item is shown in.
int popupItemColumn(const QAction* item);
