/*
 * Qt Test suite that drives the shared message list window through ShowMessageList and
 * ShowMessageText, then reaches its buttons, menus and actions by object name. initTestCase points
 * XDG_CONFIG_HOME at a temporary folder before settings paths are resolved, and puts the message
 * and file dialogs into test mode so file names can be queued with setNextFileName and shown
 * titles and texts read back. init clears those records before every test. Each test reuses the
 * one window returned by MessageListDialog, except the position test, which destroys and rebuilds
 * it.
 */
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/TErrListDlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// The message list window, driven by object name on a real settings folder.
class TestMessageList : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // Destination folder for saved files; the unwritable test relies on its no-such-folder
    // subfolder not existing.
    QTemporaryDir m_files;

    static TErrListDlg* dialog() { return MessageListDialog(); }
    // findChild returns nullptr when no action has that object name, so a wrong item name only
    // surfaces when the pointer is used; copyForms verifies it before triggering.
    static QAction* action(const char* name) { return dialog()->findChild<QAction*>(QString::fromLatin1(name)); }

    static QByteArray readAll(const QString& path) {
        QFile file(path);
        // An unopenable file yields the "<missing>" marker rather than empty bytes, so a missing
        // file can never match an expected output.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Two Windows-style paths, the first containing a space, so the comma-joined save can show
    // that only spaced entries get quoted.
    const QStringList paths{QStringLiteral("C:\\a b.txt"), QStringLiteral("C:\\c.txt")};

private slots:
    void initTestCase() {
        // Must run before resolveSettingsPaths so the resolved settings, including the stored
        // window position, live in the temporary folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
        MessageBox::setTestMode(true);
        FileDialog::setTestMode(true);
    }

    // Runs before every test function and every data row, so shownTitles and shownTexts count only
    // the current case.
    void init() {
        MessageBox::clearShownTexts();
        FileDialog::clearShownTitles();
        FileDialog::clearAnswers();
    }

    void showReplacesContentAndTitle() {
        ShowMessageList(QStringLiteral("更新済みファイル一覧"), {QStringLiteral("/a"), QStringLiteral("/b")});
        ShowMessageList(QStringLiteral("更新に失敗したファイルの一覧"), paths);
        TErrListDlg* window = dialog();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("ErrListDlg"));
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QCOMPARE(window->windowTitle(), QStringLiteral("更新に失敗したファイルの一覧"));
        // The second call replaced both the title and the lines set by the first.
        QCOMPARE(window->lines(), paths);
        // A copy: later changes of the caller's list do not reach the window.
        QStringList callers = paths;
        ShowMessageList(QStringLiteral("t"), callers);
        callers.append(QStringLiteral("later"));
        QCOMPARE(window->lines(), paths);
        auto* print = window->findChild<QToolButton*>(QStringLiteral("SpeedButton1"));
        QVERIFY(print);
        QCOMPARE(print->text(), QStringLiteral("印刷"));
        QVERIFY(print->isEnabled());
        QCOMPARE(window->findChild<QToolButton*>(QStringLiteral("Save_Btn"))->toolTip(),
                 QStringLiteral("名前を付けて保存します"));
        // "閉じる" hides; the content stays.
        QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("Close_Btn")), Qt::LeftButton);
        // Closing only hides the window, so the next ShowMessageList reuses the same object and
        // its lines.
        QVERIFY(!window->isVisible());
        QCOMPARE(window->lines(), paths);
    }

    void showTextMakesLines() {
        // The CRLF pair splits into exactly two lines, with no empty trailing line.
        ShowMessageText(QStringLiteral("MACアドレス"), QStringLiteral("一行目\r\n二行目"));
        QCOMPARE(dialog()->windowTitle(), QStringLiteral("MACアドレス"));
        QCOMPARE(dialog()->lines(), QStringList({QStringLiteral("一行目"), QStringLiteral("二行目")}));
    }

    void save_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("without breaks quotes the spaced path")
            << "N2" << paths << QByteArray("\"C:\\a b.txt\",C:\\c.txt\r\n");
        QTest::newRow("with breaks") << "N1" << paths << QByteArray("C:\\a b.txt\r\nC:\\c.txt\r\n");
        QTest::newRow("japanese as UTF-8")
            << "N1" << QStringList{QStringLiteral("更新済み")} << QStringLiteral("更新済み\r\n").toUtf8();
        // A single empty line is written as a quoted empty field, "" followed by CRLF, rather than
        // as a bare line break.
        QTest::newRow("one empty line") << "N2" << QStringList{QString()} << QByteArray("\"\"\r\n");
    }
    void save() {
        QFETCH(QString, item);
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, expected);
        ShowMessageList(QStringLiteral("更新済みファイル一覧"), lines);
        // The data tag makes each row write its own file, so a stale file from another row cannot
        // satisfy the comparison.
        const QString target = m_files.filePath(QStringLiteral("saved-%1.TXT").arg(QTest::currentDataTag()));
        FileDialog::setNextFileName(target);
        action(item.toLatin1().constData())->trigger();
        QCOMPARE(readAll(target), expected);
        QCOMPARE(FileDialog::shownTitles(), QStringList{QStringLiteral("メッセージの保存")});
        // The save dialog is read back after the save to check the suffix and filter it was given.
        QFileDialog* saveDialog = FileDialog::saveDialog();
        QCOMPARE(saveDialog->defaultSuffix(), QStringLiteral("TXT"));
        QCOMPARE(saveDialog->nameFilters(), QStringList{QStringLiteral("ファイル (*.TXT)")});
    }

    void saveMenuItems() {
        ShowMessageList(QStringLiteral("t"), paths);
        auto* popup = dialog()->findChild<QMenu*>(QStringLiteral("Save_Popup"));
        QVERIFY(popup);
        QCOMPARE(action("N1")->text(), QStringLiteral("改行あり"));
        QCOMPARE(action("N2")->text(), QStringLiteral("改行なし"));
        QVERIFY(popup->actions().contains(action("N1")));
    }

    // With no lines, neither save item opens a file dialog or creates the queued file.
    void emptyBoxOpensNoDialog() {
        ShowMessageList(QStringLiteral("更新済みファイル一覧"), {});
        FileDialog::setNextFileName(m_files.filePath(QStringLiteral("never.TXT")));
        action("N1")->trigger();
        action("N2")->trigger();
        QVERIFY(FileDialog::shownTitles().isEmpty());
        QVERIFY(!QFile::exists(m_files.filePath(QStringLiteral("never.TXT"))));
    }

    void cancelledSaveWritesNothing() {
        ShowMessageList(QStringLiteral("t"), paths);
        // An empty queued name stands for a cancelled dialog: the dialog is still shown once, but
        // no error box follows.
        FileDialog::setNextFileName(QString());
        action("N1")->trigger();
        QCOMPARE(FileDialog::shownTitles().size(), 1);
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    void unwritableFileIsReported() {
        ShowMessageList(QStringLiteral("t"), paths);
        // The parent folder does not exist, so the write fails and the error text must begin with
        // the target path.
        const QString target = m_files.filePath(QStringLiteral("no-such-folder/out.TXT"));
        FileDialog::setNextFileName(target);
        action("N1")->trigger();
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY(MessageBox::shownTexts().first().startsWith(target + QStringLiteral(" に書き込めません")));
    }

    void copyForms_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with breaks") << "kaigyou_ari" << paths << QStringLiteral("C:\\a b.txt\r\nC:\\c.txt");
        // Copying without breaks joins with commas and, unlike the N2 save, does not quote the
        // spaced path.
        QTest::newRow("comma, no quotes") << "kaigyou_nasi" << paths << QStringLiteral("C:\\a b.txt,C:\\c.txt");
        QTest::newRow("empty box") << "kaigyou_ari" << QStringList{} << QString();
    }
    void copyForms() {
        QFETCH(QString, item);
        QFETCH(QStringList, lines);
        QFETCH(QString, expected);
        // The clipboard is seeded first, so the empty-box row proves the copy replaced it with an
        // empty string.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        ShowMessageList(QStringLiteral("t"), lines);
        QAction* copy = action(item.toLatin1().constData());
        QVERIFY(copy);
        copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), expected);
        auto* popup = dialog()->findChild<QMenu*>(QStringLiteral("Edit_Popup"));
        QCOMPARE(popup->actions().first()->text(), QStringLiteral("コピー"));
    }

    // The position is stored when the window is destroyed and applied when it is made again.
    void positionIsSavedAndRestored() {
        ShowMessageList(QStringLiteral("t"), paths);
        dialog()->setGeometry(30, 40, 700, 300);
        // frameGeometry includes the window frame; the stored value is this outer rectangle as
        // x,y,width,height.
        const QRect outer = dialog()->frameGeometry();
        destroySharedDialogs();
        QVERIFY(!MessageListDialog());
        QCOMPARE(readIniString(QStringLiteral("LAST_Position"), QStringLiteral("ErrListDlg")),
                 QStringLiteral("%1,%2,%3,%4").arg(outer.x()).arg(outer.y()).arg(outer.width()).arg(outer.height()));
        ShowMessageList(QStringLiteral("again"), paths);
        // QTRY_COMPARE retries because the restored geometry may be applied only after the window
        // is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(dialog()));
        QTRY_COMPARE(dialog()->frameGeometry(), outer);
        // Destroying the window again leaves no shared dialog behind once the suite ends.
        destroySharedDialogs();
    }
};

// QTEST_MAIN builds the QApplication that the widgets and the clipboard need.
QTEST_MAIN(TestMessageList)
#include "tst_messagelist.moc"
