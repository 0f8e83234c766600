/*
 * Checks the list helpers: BuildPopupMenu laying names out in columns of a QMenu, choosing among
 * its column entries by mouse and keyboard, and rebuilding a menu. It also covers the drag
 * handlers MoveCheckListItem and MoveListBoxItem. popupMenuItems and popupItemColumn read back
 * what BuildPopupMenu made, and columnSizes counts the items in each column from them. The drag
 * handlers take a drop point in the target list's coordinates and move the source list's current
 * item.
 */
#include "ui/ListMoves.h"
#include "ui/PopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>

class TestListHelpers : public QObject {
    Q_OBJECT

    static QStringList names(int count) {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list.append(QStringLiteral("プロファイル%1").arg(i));
        return list;
    }

    // Grows the list until it reaches each item's column index, so the counts do not depend on the
    // order of the items. For example, columns 0, 0, 1 give {2, 1}.
    static QList<int> columnSizes(const QMenu& menu) {
        QList<int> sizes;
        for (QAction* item : popupMenuItems(&menu)) {
            const int column = popupItemColumn(item);
            while (sizes.size() <= column)
                sizes.append(0);
            ++sizes[column];
        }
        return sizes;
    }

private slots:
    // The expected sizes show the rule: the first column holds columnLength items, later full
    // columns hold one more, and the last takes the rest. 62 at 30 gives 30, 31, 1, and 42 at 20
    // gives 20, 21, 1. A length of 0 means a single column, and exactly 30 at 30 leaves no empty
    // second column.
    void popupColumns_data() {
        QTest::addColumn<int>("columnLength");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("45 profiles") << 30 << 45 << QList<int>{30, 15};
        QTest::newRow("62 profiles") << 30 << 62 << QList<int>{30, 31, 1};
        QTest::newRow("exactly one column") << 30 << 30 << QList<int>{30};
        QTest::newRow("groups 42") << 20 << 42 << QList<int>{20, 21, 1};
        QTest::newRow("no column length") << 0 << 45 << QList<int>{45};
    }
    void popupColumns() {
        QFETCH(int, columnLength);
        QFETCH(int, count);
        QFETCH(QList<int>, sizes);
        QMenu menu;
        QStringList chosen;
        // This handler takes the action, while other tests pass one that takes the caption;
        // BuildPopupMenu accepts both forms.
        BuildPopupMenu(columnLength, &menu, names(count), [&](QAction* a) { chosen << popupItemCaption(a); });
        QCOMPARE(columnSizes(menu), sizes);
        const QList<QAction*> items = popupMenuItems(&menu);
        QCOMPARE(items.size(), count);
        for (int j = 0; j < count; ++j) {
            // Object names follow list order, Val0, Val1 and so on, whatever column an item falls
            // in.
            QCOMPARE(items[j]->objectName(), QStringLiteral("Val%1").arg(j));
            QCOMPARE(items[j]->text(), QStringLiteral("プロファイル%1").arg(j));
        }
        // The user sees every item: as menu actions in one column, else as entries of the column layout.
        if (sizes.size() == 1) {
            QCOMPARE(menu.actions(), items);
        } else {
            // In a multi-column menu the entries are push buttons named "Val<n>_entry". The last
            // one, in the last column, must be visible, and clicking it must close the menu and
            // hand its caption to the handler exactly once.
            menu.popup(QPoint(10, 10));
            QVERIFY(QTest::qWaitForWindowExposed(&menu));
            auto* last = menu.findChild<QPushButton*>(QStringLiteral("Val%1_entry").arg(count - 1));
            QVERIFY(last);
            QVERIFY(last->isVisible());
            QTest::mouseClick(last, Qt::LeftButton);
            QVERIFY(!menu.isVisible());
            QCOMPARE(chosen, QStringList{QStringLiteral("プロファイル%1").arg(count - 1)});
        }
    }

    // Arrow keys move within and across the columns; Enter chooses.
    void popupColumnsByKeyboard() {
        // With 45 names at 30 per column, entry 1 is column 0, row 1. Right goes to entry 31 on
        // the same row of column 1, and Up goes to entry 30.
        QMenu menu;
        QString chosen;
        BuildPopupMenu(30, &menu, names(45), [&](const QString& caption) { chosen = caption; });
        menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        auto entry = [&](int j) { return menu.findChild<QPushButton*>(QStringLiteral("Val%1_entry").arg(j)); };
        // Polled, because the first entry takes the focus only after the popup is shown.
        QTRY_VERIFY(entry(0)->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(entry(1)->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QVERIFY(entry(31)->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QVERIFY(entry(30)->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(chosen, QStringLiteral("プロファイル30"));
        QVERIFY(!menu.isVisible());
        // Esc closes without a choice.
        chosen.clear();
        menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTRY_VERIFY(entry(0)->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!menu.isVisible());
        QVERIFY(chosen.isEmpty());
    }

    // The first build makes 45 items in two columns with push-button entries. Rebuilding with two
    // names must drop all of them, leaving no QPushButton child and only two plain actions.
    void popupRebuildReplacesItemsAndKeepsAmpersands() {
        QMenu menu;
        BuildPopupMenu(30, &menu, names(45), PopupHandler{});
        QString chosen;
        BuildPopupMenu(30, &menu, {QStringLiteral("R&D"), QStringLiteral("経理")},
                       [&](const QString& caption) { chosen = caption; });
        const QList<QAction*> items = popupMenuItems(&menu);
        QCOMPARE(items.size(), 2);
        QCOMPARE(menu.actions().size(), 2);
        QVERIFY(!menu.findChild<QPushButton*>());
        // No accelerator: the caption shows the ampersand itself.
        QCOMPARE(items[0]->text(), QStringLiteral("R&&D"));
        // The icon text keeps the caption as given, and the handler receives that form rather than
        // the doubled one.
        QCOMPARE(items[0]->iconText(), QStringLiteral("R&D"));
        items[0]->trigger();
        QCOMPARE(chosen, QStringLiteral("R&D"));
        // An empty name list with an empty handler leaves the menu with no actions and no items.
        BuildPopupMenu(20, &menu, {}, PopupHandler{});
        QVERIFY(menu.actions().isEmpty());
        QVERIFY(popupMenuItems(&menu).isEmpty());
    }

    void moveCheckListItemKeepsMarks_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<QString>("order");
        // For example, first onto fourth takes A out and puts it at row 3, giving BCDAE. Last onto
        // second puts E at row 1, giving AEBCD.
        QTest::newRow("first onto fourth") << 0 << 3 << QStringLiteral("BCDAE");
        QTest::newRow("last onto second") << 4 << 1 << QStringLiteral("AEBCD");
        QTest::newRow("onto itself") << 2 << 2 << QStringLiteral("ABCDE");
        QTest::newRow("below the last item") << 0 << -1 << QStringLiteral("ABCDE");
    }
    void moveCheckListItemKeepsMarks() {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(QString, order);
        DropListWidget list;
        // The move is accepted only from a source with this object name. The "other" list below
        // shows that a differently named source is ignored.
        list.setObjectName(QStringLiteral("ckl_ActionName"));
        list.resize(200, 400);
        const QString letters = QStringLiteral("ABCDE");
        for (int i = 0; i < 5; ++i) {
            auto* item = new QListWidgetItem(letters.mid(i, 1), &list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(i % 2 == 0 ? Qt::Checked : Qt::Unchecked); // A, C, E checked
        }
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setCurrentRow(from);
        // For "below the last item", the point is 40 pixels under the last row inside a
        // 400-pixel-high list, so it hits no row and the order stays unchanged.
        const QPoint drop = onto >= 0 ? list.visualItemRect(list.item(onto)).center()
                                      : list.visualItemRect(list.item(4)).bottomLeft() + QPoint(5, 40);
        MoveCheckListItem(&list, &list, drop.x(), drop.y());
        QString now;
        for (int i = 0; i < list.count(); ++i) {
            now += list.item(i)->text();
            const bool checked = list.item(i)->checkState() == Qt::Checked;
            // Each letter must keep its own check mark wherever it ends up, whatever the order.
            QCOMPARE(checked, QStringLiteral("ACE").contains(list.item(i)->text()));
        }
        QCOMPARE(now, order);
        // After a real move, the moved item is the current one.
        if (onto >= 0 && onto != from)
            QCOMPARE(list.currentItem()->text(), letters.mid(from, 1));

        // A list with another name is not a drag source for this one.
        QListWidget other;
        other.setObjectName(QStringLiteral("other"));
        other.addItem(QStringLiteral("X"));
        other.setCurrentRow(0);
        MoveCheckListItem(&list, &other, drop.x(), drop.y());
        QCOMPARE(list.count(), 5);
    }

    // Between two lists, the source's current item is copied to the end of the target unless its
    // text is already there. 総務 is added, 営業 is already present, so the target ends with 3 items
    // and the source keeps both.
    void moveListBoxItem() {
        QListWidget target;
        target.setObjectName(QStringLiteral("Select_List"));
        target.addItems({QStringLiteral("経理"), QStringLiteral("営業")});
        QListWidget source;
        source.setObjectName(QStringLiteral("Columns"));
        source.addItems({QStringLiteral("総務"), QStringLiteral("営業")});
        // Another list: a copy, unless already there; the source keeps its item.
        source.setCurrentRow(0);
        MoveListBoxItem(&target, &source, 0, 0);
        source.setCurrentRow(1);
        MoveListBoxItem(&target, &source, 0, 0);
        QCOMPARE(target.count(), 3);
        QCOMPARE(target.item(2)->text(), QStringLiteral("総務"));
        QCOMPARE(source.count(), 2);
        // Inside one list: moves onto the row under the point; nothing selected moves nothing.
        target.resize(200, 300);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        target.setCurrentRow(2);
        const QPoint first = target.visualItemRect(target.item(0)).center();
        // Row 2 (総務) dropped on row 0 goes first and pushes 経理 down to row 1.
        MoveListBoxItem(&target, &target, first.x(), first.y());
        QCOMPARE(target.item(0)->text(), QStringLiteral("総務"));
        QCOMPARE(target.item(1)->text(), QStringLiteral("経理"));
        target.setCurrentRow(-1);
        MoveListBoxItem(&target, &target, first.x(), first.y());
        QCOMPARE(target.item(0)->text(), QStringLiteral("総務"));
    }
};

QTEST_MAIN(TestListHelpers)
#include "tst_listhelpers.moc"
