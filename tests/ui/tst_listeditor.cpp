/*
 * Drives the modal list editor through EditNameListInto and EditNameList. Each test first queues a
 * step with whenOpen and only then makes the call, because the call blocks until the editor ends.
 * The step runs once the editor is the active modal window. It reads geometry, texts or focus, or
 * sends keys, clicks and drags to Select_List. If the step leaves the editor open, whenOpen
 * rejects it. initTestCase points XDG_CONFIG_HOME at a temporary directory, so the editor's stored
 * position is written there.
 */
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "ui/ListMoves.h"
#include "ui/TList_Dlg.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

// The list editor, driven by object name while it runs modally.
class TestListEditor : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

    // Runs `step` on the editor once it is the modal window, then makes sure the editor ends.
    static void whenOpen(std::function<void(TList_Dlg*)> step) {
        // A zero-delay timer runs inside the event loop that the blocking call spins. If no
        // TList_Dlg is the active modal widget yet, the step is queued again, so the check repeats
        // on each pass until the editor appears.
        QTimer::singleShot(0, [step] {
            auto* editor = qobject_cast<TList_Dlg*>(QApplication::activeModalWidget());
            if (!editor) {
                whenOpen(step);
                return;
            }
            // Waits until the window is exposed, so the geometry and focus that the step reads are
            // the ones the user would see.
            QVERIFY(QTest::qWaitForWindowExposed(editor));
            step(editor);
            // The step may already have ended the editor by confirming or cancelling. Rejecting
            // only in the other case still lets the blocking call in the test return.
            if (editor->isVisible())
                editor->reject();
        });
    }

    // Sets both the current item and the selection, the two things that the "enter without
    // selection" case clears to make Enter refuse.
    static void select(TList_Dlg* editor, int row) {
        QListWidgetItem* item = editor->Select_List->item(row);
        editor->Select_List->setCurrentItem(item);
        item->setSelected(true);
    }

    // The key goes to the list widget, which holds the focus while the editor is open, as
    // controlsCarryTheirNamesAndTexts checks.
    static void key(TList_Dlg* editor, Qt::Key k) { QTest::keyClick(editor->Select_List, k); }

private slots:
    void initTestCase() {
        // The variable must be set before resolveSettingsPaths so the resolved settings paths fall
        // inside m_config, which is removed with the test object.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
    }

    // Expected frame widths: short items keep the editor at 200 pixels, while one item 25
    // characters long widens it to 350.
    void widthFollowsCaptionAndItems_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("width");
        QTest::newRow("short items") << QStringList{"経理", "営業部", "abcde"} << 200;
        QTest::newRow("a 25-character item") << QStringList{"経理", QString(25, QChar(0x30A2))} << 350;
    }
    void widthFollowsCaptionAndItems() {
        QFETCH(QStringList, items);
        QFETCH(int, width);
        int seen = 0;
        QString caption;
        whenOpen([&](TList_Dlg* editor) {
            seen = editor->frameGeometry().width();
            caption = editor->windowTitle();
        });
        QStringList destination;
        // The step closes nothing, so whenOpen rejects the editor. The call therefore reports no
        // confirmation and leaves destination unwritten.
        QVERIFY(!EditNameListInto(QStringLiteral("グループ"), QPoint(100, 100), items, destination));
        QCOMPARE(seen, width);
        QCOMPARE(caption, QStringLiteral("グループ"));
    }

    void heightFollowsItemsAndScreen() {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
        QStringList twelve;
        for (int i = 0; i < 12; ++i)
            twelve << QStringLiteral("グループ%1").arg(i);
        QRect seen;
        whenOpen([&](TList_Dlg* editor) { seen = editor->frameGeometry(); });
        QStringList destination;
        EditNameListInto(QStringLiteral("グループ"), QPoint(40, 60), twelve, destination);
        QCOMPARE(seen.topLeft(), QPoint(40, 60));
        // The height is 9 points per item converted at the screen's logical vertical DPI, plus
        // 160. At 96 DPI that is 12 × 9 × 96 / 72 = 144, and 144 + 160 = 304.
        QCOMPARE(seen.height(), qRound(12 * 9 * dpi / 72) + 160); // 304 at 96 pixels per inch
        // Near the bottom the editor is shortened to end at the screen's bottom.
        const int top = screen.bottom() - 100;
        whenOpen([&](TList_Dlg* editor) { seen = editor->frameGeometry(); });
        EditNameListInto(QStringLiteral("グループ"), QPoint(40, top), twelve, destination);
        // The top stays where it was asked for; only the height gives way, because 100 pixels
        // cannot hold the roughly 304 that twelve items need.
        QCOMPARE(seen.top(), top);
        QCOMPARE(seen.bottom(), screen.bottom());
    }

    void controlsCarryTheirNamesAndTexts() {
        whenOpen([&](TList_Dlg* editor) {
            QCOMPARE(editor->objectName(), QStringLiteral("List_Dlg"));
            QCOMPARE(editor->findChild<QToolButton*>(QStringLiteral("sb_Refresh"))->text(), QStringLiteral("確定"));
            QCOMPARE(editor->findChild<QToolButton*>(QStringLiteral("sb_Refresh"))->toolTip(),
                     QStringLiteral("最新の表示で更新します"));
            QCOMPARE(editor->findChild<QToolButton*>(QStringLiteral("Close_Btn"))->text(), QStringLiteral("閉じる"));
            QCOMPARE(editor->findChild<QAction*>(QStringLiteral("Item_Insert"))->text(), QStringLiteral("追加"));
            QCOMPARE(editor->findChild<QAction*>(QStringLiteral("Item_Delete"))->text(), QStringLiteral("削除"));
            QCOMPARE(editor->Select_List->toolTip(), QStringLiteral("ダブルクリックで指定  ESCまたは右クリックで中止"));
            // The title bar has no close button, so the editor ends only through its own buttons,
            // keys or a double click.
            QVERIFY(!(editor->windowFlags() & Qt::WindowCloseButtonHint));
            // Polled, because the list can take the focus a little after the window is exposed.
            QTRY_VERIFY(editor->Select_List->hasFocus());
        });
        QStringList destination;
        EditNameListInto(QStringLiteral("グループ"), QPoint(10, 10), {QStringLiteral("a")}, destination);
    }

    void confirmAndCancel_data() {
        QTest::addColumn<int>("how"); // 0 Enter, 1 確定, 2 double-click, 3 Esc, 4 閉じる, 5 Enter without selection
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("enter") << 0 << true;
        QTest::newRow("確定") << 1 << true;
        QTest::newRow("double-click") << 2 << true;
        QTest::newRow("esc") << 3 << false;
        QTest::newRow("閉じる") << 4 << false;
        QTest::newRow("enter without selection") << 5 << false;
    }
    void confirmAndCancel() {
        QFETCH(int, how);
        QFETCH(bool, confirmed);
        const QStringList source{QStringLiteral("経理"), QStringLiteral("営業")};
        // Every case first drags the second item, 営業, onto row 0. A confirmed result therefore
        // shows the reordered copy, while source keeps its order.
        whenOpen([&](TList_Dlg* editor) {
            // A drag inside the list reorders the copy, never the caller's list.
            select(editor, 1);
            const QPoint first = editor->Select_List->visualItemRect(editor->Select_List->item(0)).center();
            MoveListBoxItem(editor->Select_List, editor->Select_List, first.x(), first.y());
            // Clearing both the selection and the current row after the drag leaves Enter nothing
            // to confirm. The editor must stay open, and whenOpen then rejects it.
            if (how == 5) {
                editor->Select_List->clearSelection();
                editor->Select_List->setCurrentRow(-1);
            }
            switch (how) {
            case 0:
            case 5:
                key(editor, Qt::Key_Return);
                break;
            case 1:
                QTest::mouseClick(editor->sb_Refresh, Qt::LeftButton);
                break;
            case 2: {
                const QRect rect = editor->Select_List->visualItemRect(editor->Select_List->item(0));
                // An item view takes a double click only after a press on the same item.
                QTest::mousePress(editor->Select_List->viewport(), Qt::LeftButton, {}, rect.center());
                QTest::mouseDClick(editor->Select_List->viewport(), Qt::LeftButton, {}, rect.center());
                break;
            }
            case 3:
                key(editor, Qt::Key_Escape);
                break;
            default:
                QTest::mouseClick(editor->Close_Btn, Qt::LeftButton);
                break;
            }
            if (how == 5)
                QVERIFY(editor->isVisible());
        });
        // The marker shows that the call writes destination only on confirmation; every cancelling
        // case must leave it as it was.
        QStringList destination{QStringLiteral("untouched")};
        QCOMPARE(EditNameListInto(QStringLiteral("グループ"), QPoint(10, 10), source, destination), confirmed);
        QCOMPARE(destination, confirmed ? QStringList({QStringLiteral("営業"), QStringLiteral("経理")})
                                        : QStringList{QStringLiteral("untouched")});
    }

    void editNameListReturnsTheListWhenCancelled() {
        const QStringList source{QStringLiteral("a"), QStringLiteral("b")};
        whenOpen([&](TList_Dlg* editor) { key(editor, Qt::Key_Escape); });
        // Cancelling EditNameList hands back the source list unchanged rather than an empty list.
        QCOMPARE(EditNameList(QStringLiteral("グループ"), QPoint(10, 10), source), source);
        whenOpen([&](TList_Dlg* editor) {
            select(editor, 0);
            // The slot is called directly, so no context menu has to be opened to delete row 0.
            editor->Item_DeleteClick();
            key(editor, Qt::Key_Return);
        });
        // Deleting left no selection, so Enter did not confirm.
        QCOMPARE(EditNameList(QStringLiteral("グループ"), QPoint(10, 10), source), source);
    }

    void addTogglesThroughTheInputBox_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("new text is added") << "総務" << QStringList{"ABC", "経理", "総務"};
        QTest::newRow("listed text in other case is removed") << "abc" << QStringList{"経理"};
    }
    // Expected results: "総務" is new and goes at the end, while "abc" matches "ABC" regardless of
    // case and removes it instead of adding a second entry.
    void addTogglesThroughTheInputBox() {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QString title, prompt;
        whenOpen([&](TList_Dlg* editor) {
            // Queued before the action is triggered, because trigger opens the input box modally
            // and does not return until the box is accepted. Only then are row 0 selected and
            // Enter pressed.
            QTimer::singleShot(0, [&] {
                auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                QVERIFY(input);
                title = input->windowTitle();
                prompt = input->labelText();
                input->setTextValue(typed);
                input->accept();
            });
            editor->findChild<QAction*>(QStringLiteral("Item_Insert"))->trigger();
            select(editor, 0);
            key(editor, Qt::Key_Return);
        });
        QStringList destination;
        QVERIFY(EditNameListInto(QStringLiteral("グループ"), QPoint(10, 10),
                                 {QStringLiteral("ABC"), QStringLiteral("経理")}, destination));
        QCOMPARE(destination, expected);
        QCOMPARE(title, QStringLiteral("項目の追加"));
        QCOMPARE(prompt, QStringLiteral("追加する文字列を入力して下さい"));
    }

    // The step does nothing, so the editor is rejected. The stored value is checked only after
    // destroySharedDialogs, which must leave no shared editor behind.
    void positionIsStoredAtTheEnd() {
        whenOpen([&](TList_Dlg*) {});
        QStringList destination;
        EditNameListInto(QStringLiteral("グループ"), QPoint(70, 80), {QStringLiteral("a")}, destination);
        destroySharedDialogs();
        QVERIFY(!listEditorDialog());
        // The stored value begins with the opening point 70,80 and the 200-pixel width that one
        // short item gives.
        QVERIFY(readIniString(QStringLiteral("LAST_Position"), QStringLiteral("List_Dlg")).startsWith("70,80,200,"));
    }
};

QTEST_MAIN(TestListEditor)
#include "tst_listeditor.moc"
