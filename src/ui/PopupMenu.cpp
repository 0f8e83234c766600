/*
 * Builds a popup menu from strings, either as plain actions or, when the items need several
 * columns, as a grid of flat buttons in a scroll area placed in the menu by a widget action. In
 * both forms the item actions are children of the menu, named by prefix and index, with the raw
 * string as data and their column as a property. In the grid, each button mirrors its action's
 * text and enabled state and triggers it, and popupMenuItems finds the actions by name in either
 * form.
 */
#include "ui/PopupMenu.h"

#include "ui/ShownText.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// Dynamic property holding an item's zero-based column; popupItemColumn reads it, and an unset
// property reads as 0.
const char* const kColumnProperty = "popupColumn";
const char* const kItemPrefix = "Val";

// The menu's entries in columns. Arrow keys move between entries, Enter or Space chooses one,
// Esc reaches the menu and closes it.
class PopupColumns : public QWidget {
public:
    // Items must come in ascending column order, as BuildPopupMenu makes them: a new column
    // layout, with a sunken rule before it, starts whenever the column number differs from the
    // previous item's.
    PopupColumns(QMenu* menu, const QList<QAction*>& items) : m_menu(menu) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        QVBoxLayout* column = nullptr;
        int currentColumn = -1;
        for (QAction* item : items) {
            const int itemColumn = popupItemColumn(item);
            if (itemColumn != currentColumn) {
                if (column) {
                    column->addStretch(1);
                    auto* rule = new QFrame(this);
                    rule->setFrameShape(QFrame::VLine);
                    rule->setFrameShadow(QFrame::Sunken);
                    row->addWidget(rule);
                }
                column = new QVBoxLayout;
                column->setSpacing(0);
                row->addLayout(column);
                m_columns.append(QList<QPushButton*>());
                currentColumn = itemColumn;
            }
            auto* entry = new QPushButton(item->text(), this);
            entry->setObjectName(item->objectName() + QStringLiteral("_entry"));
            entry->setFlat(true);
            entry->setEnabled(item->isEnabled());
            entry->setFocusPolicy(Qt::StrongFocus);
            // The pointer moves the keyboard's place too, so only one entry is ever highlighted.
            entry->installEventFilter(this);
            entry->setStyleSheet(
                QStringLiteral("QPushButton { text-align: left; padding: 2px 24px 2px 10px; border: none; }"
                               "QPushButton:focus { background: palette(highlight); color: "
                               "palette(highlighted-text); }"));
            QObject::connect(item, &QAction::changed, entry, [entry, item] {
                entry->setText(item->text());
                entry->setEnabled(item->isEnabled());
            });
            QObject::connect(entry, &QPushButton::clicked, item, [this, item] {
                // Close first, as a menu does, so a long command does not run under an open menu.
                m_menu->hide();
                item->trigger();
            });
            column->addWidget(entry);
            m_columns.last().append(entry);
        }
        if (column)
            column->addStretch(1);
    }

protected:
    // Enter on a button gives it focus; key presses on buttons go through keyPressEvent first, and
    // only the keys it ignores reach the button itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter)
            static_cast<QWidget*>(watched)->setFocus(Qt::MouseFocusReason);
        // Buttons move focus by arrow keys themselves; the grid's own movement comes first.
        if (event->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return event->isAccepted();
        }
        return QWidget::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        int c = 0, r = 0;
        if (!find(focusWidget(), c, r)) {
            // With focus outside the grid, Down or Right enters it at the first entry; any other
            // key passes on.
            if (!m_columns.isEmpty() && !m_columns.first().isEmpty() &&
                (event->key() == Qt::Key_Down || event->key() == Qt::Key_Right)) {
                m_columns.first().first()->setFocus();
                event->accept();
                return;
            }
            event->ignore();
            return;
        }
        switch (event->key()) {
        case Qt::Key_Up:
            // Vertical moves wrap within a column; horizontal moves wrap across columns and clamp
            // the row to the new column's last entry, so with three entries in column 0, Left from
            // column 1 row 3 lands on column 0 row 2.
            r = r > 0 ? r - 1 : int(m_columns[c].size()) - 1;
            break;
        case Qt::Key_Down:
            r = r + 1 < m_columns[c].size() ? r + 1 : 0;
            break;
        case Qt::Key_Left:
            c = c > 0 ? c - 1 : int(m_columns.size()) - 1;
            r = std::min(r, int(m_columns[c].size()) - 1);
            break;
        case Qt::Key_Right:
            c = c + 1 < m_columns.size() ? c + 1 : 0;
            r = std::min(r, int(m_columns[c].size()) - 1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Enter, Return or Space click the focused entry; click() does nothing on a disabled
            // button.
            m_columns[c][r]->click();
            event->accept();
            return;
        default:
            event->ignore();
            return;
        }
        m_columns[c][r]->setFocus();
        event->accept();
    }

    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!m_columns.isEmpty() && !m_columns.first().isEmpty())
            m_columns.first().first()->setFocus();
    }

private:
    // Sets c and r to the widget's column and row; when the widget is not found, c ends equal to
    // the column count.
    bool find(QWidget* widget, int& c, int& r) const {
        for (c = 0; c < m_columns.size(); ++c) {
            r = int(m_columns[c].indexOf(widget));
            if (r >= 0)
                return true;
        }
        return false;
    }

    QMenu* m_menu;
    QList<QList<QPushButton*>> m_columns;
};

// Reads the number after the prefix: "Val12" gives 12, and a name with no valid number after the
// prefix gives -1.
int itemIndex(const QAction* item) {
    bool ok = false;
    const int index = item->objectName().mid(int(qstrlen(kItemPrefix))).toInt(&ok);
    return ok ? index : -1;
}

} // namespace

void BuildPopupMenu(int columnLength, QMenu* menu, const QStringList& strings, const PopupHandler& handler) {
    const QList<QAction*> old = popupMenuItems(menu);
    // Only the item actions are deleted here; menu->clear() then takes out what is left, such as
    // the column layout action.
    for (qsizetype i = old.size() - 1; i >= 0; --i)
        delete old.at(i);
    menu->clear();

    QList<QAction*> items;
    int counter = 0;
    int column = 0;
    // The counter is raised before the column test, so with columnLength 3 items 0-2 form column
    // 0, items 3-6 column 1, and item 7 starts column 2.
    for (qsizetype j = 0; j < strings.size(); ++j) {
        ++counter;
        auto* item = new QAction(menu);
        item->setObjectName(QString::fromLatin1(kItemPrefix) + QString::number(j));
        // '&' would otherwise make an accelerator and vanish from the caption; a tab would start a shortcut text.
        item->setText(shownName(strings.at(j)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The data keeps the string as given, before escaping, for popupItemCaption.
        item->setData(strings.at(j));
        if (columnLength > 0 && counter > columnLength) {
            ++column;
            counter = 0;
        }
        item->setProperty(kColumnProperty, column);
        if (handler)
            QObject::connect(item, &QAction::triggered, menu, [handler, item] { handler(item); });
        items.append(item);
    }

    if (column == 0) {
        menu->addActions(items);
        return;
    }
    // A column taller than the screen scrolls; a menu taller than the screen would be split by Qt itself.
    auto* columns = new PopupColumns(menu, items);
    auto* scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidget(columns);
    scroller->setWidgetResizable(true);
    // The menu's own background shows through.
    scroller->viewport()->setAutoFillBackground(false);
    columns->setAutoFillBackground(false);
    const QSize wanted = columns->sizeHint();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The grid's height is capped at the primary screen's available height minus 24 pixels, and
    // room for a scroll bar is added only when the cap cuts it: on a 1040-pixel area the cap is
    // 1016, so a 1200-pixel grid shows 1016 pixels and scrolls. With no screen the full height is
    // kept.
    const int limit = screen ? screen->availableGeometry().height() - 24 : wanted.height();
    const int scrollBar = wanted.height() > limit ? scroller->verticalScrollBar()->sizeHint().width() : 0;
    scroller->setFixedSize(wanted.width() + scrollBar, std::min(wanted.height(), limit));
    // Keyboard moves can land on an entry outside the visible part; this scrolls it into view with
    // no margin.
    QObject::connect(qApp, &QApplication::focusChanged, scroller, [scroller](QWidget*, QWidget* now) {
        if (now && now->parentWidget() == scroller->widget())
            scroller->ensureWidgetVisible(now, 0, 0);
    });
    auto* layout = new QWidgetAction(menu);
    // This name does not start with the item prefix, so popupMenuItems never returns the layout
    // action.
    layout->setObjectName(QStringLiteral("PopupColumns"));
    layout->setDefaultWidget(scroller);
    menu->addAction(layout);
}

void BuildPopupMenu(int columnLength, QMenu* menu, const QStringList& strings, const PopupCaptionHandler& handler) {
    PopupHandler byItem;
    if (handler)
        byItem = [handler](QAction* item) { handler(popupItemCaption(item)); };
    BuildPopupMenu(columnLength, menu, strings, byItem);
}

// Searches the menu's children rather than its actions, because in the grid form the item actions
// are never added to the menu; sorting by the parsed number puts Val10 after Val9.
QList<QAction*> popupMenuItems(const QMenu* menu) {
    QList<QAction*> items;
    for (QAction* action : menu->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        if (action->objectName().startsWith(QLatin1String(kItemPrefix)) && itemIndex(action) >= 0)
            items.append(action);
    std::sort(items.begin(), items.end(),
              [](const QAction* a, const QAction* b) { return itemIndex(a) < itemIndex(b); });
    return items;
}

QString popupItemCaption(const QAction* item) {
    return item->data().toString();
}

int popupItemColumn(const QAction* item) {
    return item->property(kColumnProperty).toInt();
}
