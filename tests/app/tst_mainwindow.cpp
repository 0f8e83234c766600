/*
 * These tests exercise the desktop main window inside the test process. initTestCase points the
 * configuration folder at a temporary one, and init removes the settings file and builds a fresh
 * window, as on a first start. Tests that need profiles write the table with storeProfiles and
 * then restart, because a window reads the settings when it is built and writes them when it is
 * destroyed, so writes that should be seen must come between the two. MessageBox runs in test
 * mode: it records each text shown and returns scripted answers. Modal dialogs are driven by
 * zero-delay timers that fire inside the dialog's own event loop.
 */
#include "app/GuiMain.h"
#include "app/RunOrchestrator.h"
#include "app/TfmFileSave.h"
#include "cloud/DataModuleCloudHook.h"
#include "cloud/TdmAws.h"
#include "engine/ProcessDlg.h"
#include "settings/IniFile.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "ui/MessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/TErrListDlg.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>

namespace {

// The section holding the window's own settings has the same name as the window's object name,
// which firstStartWithoutSettingsFile checks.
const QString kSection = QStringLiteral("fmFileSave");

// The parent folders are made first. The file is closed when it goes out of scope, and a failed
// open returns from this helper only.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Only plain files directly in the folder are counted, not those in subfolders. A folder that does
// not exist counts 0.
int countFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files).size();
}

} // namespace

// Each test owns one window in m_window. cleanup destroys it, which also stores its settings, and
// drops the progress dialog instance.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void firstStartWithoutSettingsFile();
    void lastIndexIsClamped_data();
    void lastIndexIsClamped();
    void saveAllChecksBySubstring();
    void dragThenDeleteDeletesTheDraggedProfile();
    void saveOrderSurvivesRestart();
    void columnsFollowTheWidth_data();
    void columnsFollowTheWidth();
    void runFromSaveButtonAndPopups();
    void secondCommandIsRefusedDuringARun();
    void errorThatEndsARunIsShown();
    void copyModeCaptionsAndColours();
    void abortRecoveryIsWrittenAndMarkedAtLoad();
    void loginTestShowsTheLoginBox();
    void versionBoxAndMakerSettings();
    void groupEditorStoresAndRebuildsTheMenu();
    void resultButtonsWithEmptyLists();
    void settingsFolderThatCannotBeCreated();
    void cloudProfilesWithoutCredentials();
    void desktopBehaviour();
    void listFollowsTheSettingsFile();
    void namesAreShownHarmlessly();
    void fileDialogHistoryStaysInTheSettingsFolder();
    void otherCopysProfileSurvivesAWrite_data();
    void otherCopysProfileSurvivesAWrite();

private:
    // The profile table: name -> (source, target), stored in this order.
    // Starts over from an empty settings file: the window is closed first, so that what its closing stores
    // goes too. Returns the definitions.
    QStringList storeProfiles(const QList<std::pair<QString, std::pair<QString, QString>>>& profiles,
                              const QStringList& groups = {});
    void restart();
    QStringList listNames() const;
    QList<bool> listChecks() const;
    QAction* action(const char* name) const;
    QString path(const QString& relative) const { return m_data->path() + u'/' + relative; }

    // This folder's path becomes XDG_CONFIG_HOME for the whole test case, so the settings file
    // never lies in the user's own configuration.
    QTemporaryDir m_config;
    TdmAws m_dataModule; // created before any window, as at start-up
    // The source and target trees live here, replaced in each init so that no test sees another's
    // copies.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<TfmFileSave> m_window;
};

void TestMainWindow::initTestCase() {
    QVERIFY(m_config.isValid());
    // The variable is set before any settings path is resolved, so SettingsFile points into the
    // temporary folder.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    MessageBox::setTestMode(true);
    // The default placement rectangle is fixed at 1920 by 1080. firstStartWithoutSettingsFile
    // expects a window fitted into it at top 0 with the designed width of 1117.
    initDefaultPlacementRect(1920, 1080);
}

// Every test starts from a program that has never run: no settings file, a fresh window.
void TestMainWindow::init() {
    // resolveSettingsPaths has to succeed before SettingsFile can be removed.
    // settingsFolderThatCannotBeCreated resolves the paths again at its end.
    QVERIFY(resolveSettingsPaths());
    // The previous test's window wrote the file when cleanup destroyed it, so the file is removed
    // before the new window reads it.
    QFile::remove(SettingsFile);
    m_data = std::make_unique<QTemporaryDir>();
    // Scripted answers and recorded texts from the previous test would otherwise be used or
    // counted here.
    MessageBox::clearAnswers();
    MessageBox::clearShownTexts();
    m_window = std::make_unique<TfmFileSave>();
}

void TestMainWindow::cleanup() {
    m_window.reset();
    // The progress dialog instance made by a run would otherwise carry into the next test;
    // runFromSaveButtonAndPopups checks that it exists after a run.
    TProcessDlg::DestroyInstance();
}

void TestMainWindow::cleanupTestCase() {
    QFile::remove(SettingsFile);
}

QStringList TestMainWindow::storeProfiles(const QList<std::pair<QString, std::pair<QString, QString>>>& profiles,
                                          const QStringList& groups) {
    // The window is destroyed before the file is removed, so what it stores on closing is removed
    // as well.
    m_window.reset();
    QFile::remove(SettingsFile);
    QStringList groupNames = groups;
    // Empty and repeated group names are dropped from the stored group list. For example, {"G1",
    // "G1"} becomes {"G1"}, while each profile still takes the entry at its own index.
    groupNames.removeAll(QString());
    groupNames.removeDuplicates();
    QStringList names;
    QStringList definitions;
    for (const auto& [name, dirs] : profiles) {
        names.append(name);
        // value() gives an empty group past the end of groups, so profiles beyond the given groups
        // get none.
        const QString group = groups.value(names.size() - 1);
        definitions.append(composeProfileDefinition(ProfileKind::OnPremises, ProfileMode::Directory, dirs.first,
                                                    dirs.second, QString(), QString(), group, groupNames));
    }
    WriteIdNameList(QStringLiteral("File_Action"), 200, definitions, names);
    // The group list is written only when at least one group is named.
    if (!groupNames.isEmpty())
        WriteNameList(QStringLiteral("J_Group_NameList"), 0, groupNames);
    return definitions;
}

void TestMainWindow::restart() {
    m_window.reset(); // stores what a closing window stores
    m_window = std::make_unique<TfmFileSave>();
}

QStringList TestMainWindow::listNames() const {
    QStringList names;
    // The names come from the list widget's item texts, in their current order, and not from the
    // stored table.
    for (int i = 0; i < m_window->ckl_ActionName->count(); ++i)
        names.append(m_window->ckl_ActionName->item(i)->text());
    return names;
}

QList<bool> TestMainWindow::listChecks() const {
    QList<bool> checks;
    for (int i = 0; i < m_window->ckl_ActionName->count(); ++i)
        checks.append(m_window->ckl_ActionName->item(i)->checkState() == Qt::Checked);
    return checks;
}

// The action is looked up by object name among the window's children. When it is missing, the
// helper warns and returns null, and the callers check for null with QVERIFY2.
QAction* TestMainWindow::action(const char* name) const {
    auto* found = m_window->findChild<QAction*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no action %s", name);
    return found;
}

void TestMainWindow::firstStartWithoutSettingsFile() {
    QCOMPARE(m_window->objectName(), QStringLiteral("fmFileSave"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Hozamo"));
    QCOMPARE(m_window->ckl_ActionName->count(), 0);
    QVERIFY(popupMenuItems(m_window->Copy_Popup).isEmpty());
    QVERIFY(popupMenuItems(m_window->Group_Popup).isEmpty());
    QVERIFY(!m_window->sb_Menu->isEnabled());
    QVERIFY(!m_window->sb_Info->isEnabled());
    QVERIFY(!m_window->sb_Err->isEnabled());
    QCOMPARE(m_window->Save_Btn->text(), QString());
    QCOMPARE(m_window->statusText(), QString());
    QVERIFY(m_window->temp_Non->font().bold());
    QVERIFY(!m_window->temp_1M->font().bold());
    // This light blue is the fast mode's panel colour, which copyModeCaptionsAndColours compares
    // again after switching back.
    QCOMPARE(m_window->pnl_Copy_Mode->palette().color(QPalette::Window), QColor(0xA6, 0xCA, 0xF0));
    QVERIFY(m_window->AWSS31->isEnabled());
    QVERIFY(m_window->Edit1->isEnabled());
    QVERIFY(m_window->N6->isEnabled());
    // Fitted into the default rectangle: top 0, the designed 1117 pixels fit in width. Shown, so that the
    // frame is the real one whether or not a window of an earlier test was framed.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // QTRY_COMPARE waits because the window system may place the frame a moment after the window
    // is exposed.
    QTRY_COMPARE(m_window->frameGeometry().top(), 0);
    QCOMPARE(m_window->width(), 1117);

    // Every named control carries its name; the captions are the program's own.
    for (const char* name : {"ToolBar1", "sb_onpremis", "sb_All", "sb_group", "Save_Btn", "pnl_Copy_Mode", "sb_Menu",
                             "sb_Info", "sb_Err", "sb_S3Conect", "sb_New", "Close_Btn", "ckl_ActionName",
                             "ProgressBar1", "StatusBar1", "Copy_Popup", "Group_Popup", "Edit_Popup", "MainMenu1"})
        QVERIFY2(m_window->findChild<QWidget*>(QString::fromLatin1(name)), name);
    // Each action's object name is paired with the caption it must carry.
    const std::pair<const char*, QString> items[] = {{"N1", "閉じる"},
                                                     {"N2", "バージョン"},
                                                     {"N3", "開発元"},
                                                     {"readme1", "Readme"},
                                                     {"COPY_MODE_HI", "高速"},
                                                     {"COPY_MODE_ALL", "丁寧<全スキャン>"},
                                                     {"temp_Non", "なし"},
                                                     {"temp_100M", "100MB以上のファイルのみ回復"},
                                                     {"N4", "設定ファイル"},
                                                     {"Item_LogOn", "ログイン"},
                                                     {"NetPC", "ネットワーク"},
                                                     {"MAC1", "MACアドレス"},
                                                     {"test1", "login_test"},
                                                     {"netBrowse", "ネットワーク一覧"},
                                                     {"AWSS31", "AWS-S3"},
                                                     {"menue_group_edit", "グループ編集"},
                                                     {"S3_file", "S3関連をすべて選択"},
                                                     {"N6", "オンプレミス"},
                                                     {"N7", "クラウド"},
                                                     {"Edit1", "編集"},
                                                     {"Delete1", "削除"},
                                                     {"item_save_viewe", "表示順の保存"}};
    for (const auto& [name, caption] : items) {
        QAction* item = action(name);
        QVERIFY2(item, name);
        QCOMPARE(item->text(), caption);
    }
    QCOMPARE(m_window->sb_onpremis->text(), QStringLiteral("オンプレミス"));
    QCOMPARE(m_window->sb_onpremis->toolTip(), QStringLiteral("チェックマークがついた保存プロファイルを実行します"));
    QCOMPARE(m_window->Close_Btn->text(), QStringLiteral("閉じる"));
    QCOMPARE(m_window->Save_Btn->width(), 380);
    // The empty list says what a profile is and where one is made; the choice of kind carries a title, so its
    // two items do not read as the run buttons of the same names.
    QVERIFY(m_window->ckl_ActionName->placeholderText().contains(QStringLiteral("新規作成")));
    // The first entry of the new-profile menu is a disabled title. The on-premises item (N6)
    // follows it, and the cloud item (N7) comes after that.
    const QList<QAction*> choice = m_window->NewMenu->actions();
    QCOMPARE(choice.first(), m_window->NewMenuTitle);
    QCOMPARE(m_window->NewMenuTitle->text(), QStringLiteral("作成するバックアッププロファイルの種類"));
    QVERIFY(!m_window->NewMenuTitle->isEnabled());
    QVERIFY(choice.indexOf(m_window->N6) > 0 && choice.indexOf(m_window->N7) > choice.indexOf(m_window->N6));

    // Nothing was written yet; closing ends the program, and creates the settings file.
    QSignalSpy closed(m_window.get(), &TfmFileSave::closed);
    QVERIFY(m_window->close());
    QCOMPARE(closed.count(), 1);
    m_window.reset();
    QVERIFY(QFile::exists(SettingsFile));
    // LAST_INDEX is -1 because no profile was selected. LAST_Position has to hold four
    // comma-separated fields.
    QCOMPARE(readIniInt(kSection, QStringLiteral("LAST_INDEX")), -1);
    QCOMPARE(readIniString(QStringLiteral("LAST_Position"), QStringLiteral("fmFileSave")).split(u',').size(), 4);
}

void TestMainWindow::lastIndexIsClamped_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("selected");
    QTest::newRow("inside") << 1 << 1;
    // The stored index is clamped into the list of three: 3 and 10 both select the last profile,
    // index 2, and -1 selects none.
    QTest::newRow("equal to the count") << 3 << 2;
    QTest::newRow("larger") << 10 << 2;
    QTest::newRow("none") << -1 << -1;
}

void TestMainWindow::lastIndexIsClamped() {
    QFETCH(int, stored);
    QFETCH(int, selected);
    storeProfiles({{"A", {path("a"), path("ta")}}, {"B", {path("b"), path("tb")}}, {"C", {path("c"), path("tc")}}});
    writeIniInt(kSection, QStringLiteral("LAST_INDEX"), stored);
    // Only C has a stored time, so the status text quotes it only when C is selected.
    WriteIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("C"), QStringLiteral("2024/05/06 07:08:09"));
    restart();
    QCOMPARE(m_window->SelectedIndex(), selected);
    QCOMPARE(m_window->SaveButtonCaption(), selected < 0 ? QString() : listNames().at(selected));
    QVERIFY(m_window->sb_Menu->isEnabled());
    QCOMPARE(popupMenuItems(m_window->Copy_Popup).size(), 3);
    // When C is selected, the status text names C's stored time. When B is selected, it uses the
    // general wording because B has no stored time. With no selection it is empty.
    if (selected == 2)
        QCOMPARE(
            m_window->statusText(),
            QStringLiteral("前回バックアップした 2024/05/06 07:08:09 より以降に作成、もしくは更新されたファイルのみ"));
    else if (selected == 1)
        QCOMPARE(m_window->statusText(),
                 QStringLiteral("前回バックアップした日時より以降に作成、もしくは更新されたファイルのみ"));
    else
        QCOMPARE(m_window->statusText(), QString());
}

void TestMainWindow::saveAllChecksBySubstring() {
    storeProfiles({{"ABC", {path("1"), path("t1")}},
                   {"AB", {path("2"), path("t2")}},
                   {"BC", {path("3"), path("t3")}},
                   {"XYZ", {path("4"), path("t4")}},
                   {"abc", {path("5"), path("t5")}}});
    // SAVE_ALL checks each profile whose name occurs in it, case-sensitively: ABC, AB and BC are
    // checked, XYZ and abc are not.
    WriteIniString(kSection, QStringLiteral("SAVE_ALL"), QStringLiteral("ABC"));
    restart();
    QCOMPARE(listChecks(), (QList<bool>{true, true, true, false, false}));
}

void TestMainWindow::dragThenDeleteDeletesTheDraggedProfile() {
    const QStringList definitions = storeProfiles({{"A", {path("a"), path("ta")}},
                                                   {"B", {path("b"), path("tb")}},
                                                   {"C", {path("c"), path("tc")}},
                                                   {"D", {path("d"), path("td")}}});
    WriteIniString(kSection, QStringLiteral("SAVE_ALL"), QStringLiteral("A,C"));
    restart();
    TCheckListBox* list = m_window->ckl_ActionName;
    list->setCurrentRow(0);
    const QPoint onC = list->visualItemRect(list->item(2)).center();
    // A, the current row, is dropped on the centre of C, so A moves to index 2 and the list reads
    // B, C, A, D. The checks move with their names, so A and C stay checked.
    m_window->ckl_ActionNameDragDrop(list, onC);
    QCOMPARE(listNames(), (QStringList{"B", "C", "A", "D"}));
    QCOMPARE(listChecks(), (QList<bool>{false, true, true, false}));

    // A drop below the last item moves nothing.
    list->setCurrentRow(0);
    // The point two pixels above the viewport's bottom lies below the last item.
    m_window->ckl_ActionNameDragDrop(list, QPoint(2, list->viewport()->height() - 2));
    QCOMPARE(listNames(), (QStringList{"B", "C", "A", "D"}));

    // Answering No changes nothing; Yes deletes "A" from the list and from the stored table.
    m_window->SetSelectedIndex(2);
    MessageBox::setNextAnswer(QMessageBox::No);
    m_window->Delete1->trigger();
    QCOMPARE(listNames().size(), 4);
    MessageBox::clearShownTexts();
    MessageBox::setNextAnswer(QMessageBox::Yes);
    m_window->Delete1->trigger();
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Aを削除しますか？ ")});
    QCOMPARE(listNames(), (QStringList{"B", "C", "D"}));
    QStringList ids;
    QStringList names;
    readIdNameList(QStringLiteral("File_Action"), 200, ids, names);
    QCOMPARE(names, (QStringList{"B", "C", "D"}));
    // The remaining profiles keep their definitions in the table, each paired with its own name.
    QCOMPARE(ids, (QStringList{definitions[1], definitions[2], definitions[3]}));
}

void TestMainWindow::saveOrderSurvivesRestart() {
    storeProfiles({{"A", {path("a"), path("ta")}},
                   {"B", {path("b"), path("tb")}},
                   {"C", {path("c"), path("tc")}},
                   {"D", {path("d"), path("td")}},
                   {"E", {path("e"), path("te")}}});
    restart();
    TCheckListBox* list = m_window->ckl_ActionName;
    // A and C are checked. A is then dropped on the centre of D, which gives B, C, D, A, E.
    list->item(0)->setCheckState(Qt::Checked);
    list->item(2)->setCheckState(Qt::Checked);
    list->setCurrentRow(0);
    m_window->ckl_ActionNameDragDrop(list, list->visualItemRect(list->item(3)).center());
    QCOMPARE(listNames(), (QStringList{"B", "C", "D", "A", "E"}));
    m_window->item_save_viewe->trigger();
    // Saving the order writes the table in list order and SAVE_ALL with the checked names in that
    // order, so C comes before A.
    QCOMPARE(readIniString(kSection, QStringLiteral("SAVE_ALL")), QStringLiteral("C,A"));
    QStringList ids;
    QStringList names;
    readIdNameList(QStringLiteral("File_Action"), 200, ids, names);
    QCOMPARE(names, (QStringList{"B", "C", "D", "A", "E"}));
    TDirBuckupInfo info;
    // The definition is found by name at A's new index and still has a as its source.
    QVERIFY(parseProfileDefinition(QStringLiteral("A"), names, ids, info));
    QCOMPARE(info.FromDir, path("a"));

    restart();
    QCOMPARE(listNames(), (QStringList{"B", "C", "D", "A", "E"}));
    QCOMPARE(listChecks(), (QList<bool>{false, true, false, true, false}));
}

void TestMainWindow::columnsFollowTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("1250") << 1250 << 3;
    QTest::newRow("350") << 350 << 1;
    QTest::newRow("800") << 800 << 2;
}

void TestMainWindow::columnsFollowTheWidth() {
    QFETCH(int, width);
    QFETCH(int, columns);
    QList<std::pair<QString, std::pair<QString, QString>>> profiles;
    // Sixty profiles are enough that the list has to flow into columns.
    for (int i = 0; i < 60; ++i)
        profiles.append({QStringLiteral("P%1").arg(i), {path("s"), path("t")}});
    storeProfiles(profiles);
    restart();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->resize(width, 400);
    // QTRY_COMPARE waits because the window system may apply the resize later.
    QTRY_COMPARE(m_window->width(), width);
    QCOMPARE(m_window->ckl_ActionName->columns(), columns);
    // The items really flow into that many columns of equal width.
    TCheckListBox* list = m_window->ckl_ActionName;
    // Each column is the viewport width divided by the column count, using integer division, and
    // each row is 20 pixels high.
    QCOMPARE(list->gridSize().width(), list->viewport()->width() / columns);
    QCOMPARE(list->gridSize().height(), 20);
    QSet<int> lefts;
    for (int i = 0; i < list->count(); ++i) {
        const QRect r = list->visualItemRect(list->item(i));
        // Only items lying wholly inside the viewport are counted. Their distinct left edges must
        // number exactly as many as the columns.
        if (r.left() >= 0 && r.right() <= list->viewport()->width())
            lefts.insert(r.left());
    }
    QCOMPARE(lefts.size(), columns);
}

void TestMainWindow::runFromSaveButtonAndPopups() {
    writeFile(path("src1/a.txt"), "a");
    writeFile(path("src1/sub/b.txt"), "bb");
    writeFile(path("src2/c.txt"), "c");
    // Both profiles are in G1, so the single group item runs One and Two together.
    storeProfiles({{"One", {path("src1"), path("dst1")}}, {"Two", {path("src2"), path("dst2")}}},
                  {QStringLiteral("G1"), QStringLiteral("G1")});
    restart();
    QCOMPARE(m_window->SaveButtonCaption(), QStringLiteral("One"));

    QTest::mouseClick(m_window->Save_Btn, Qt::LeftButton);
    // One's source holds a.txt and sub/b.txt, so the title reports 2.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("One < 2 ファイルを更新>"));
    QCOMPARE(m_window->statusText(), QStringLiteral("2ファイルを更新しました"));
    QVERIFY(m_window->sb_Info->isEnabled());
    QVERIFY(!m_window->sb_Err->isEnabled());
    QVERIFY(QFile::exists(path("dst1/sub/b.txt")));
    QVERIFY(!readIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("One")).isEmpty());
    // The progress dialog exists after the run but is hidden again, and the busy cursor has been
    // restored.
    QVERIFY(TProcessDlg::Instance() && !TProcessDlg::Instance()->isVisible());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // Nothing changed since: the same run copies nothing.
    QTest::mouseClick(m_window->Save_Btn, Qt::LeftButton);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("One<更新したファイルはありません>"));
    QCOMPARE(m_window->statusText(), QStringLiteral("0ファイルを更新しました"));
    // The result button is disabled when nothing was copied, so clicking it shows no message.
    QVERIFY(!m_window->sb_Info->isEnabled());
    MessageBox::clearShownTexts();
    m_window->sb_Info->click(); // disabled: nothing happens
    QVERIFY(MessageBox::shownTexts().isEmpty());

    // A profile chosen in the run menu becomes the button's profile and runs.
    const QList<QAction*> items = popupMenuItems(m_window->Copy_Popup);
    QCOMPARE(items.size(), 2);
    // The second item of the run menu is Two's, and its object name is Val1.
    QCOMPARE(items[1]->objectName(), QStringLiteral("Val1"));
    items[1]->trigger();
    QCOMPARE(m_window->SaveButtonCaption(), QStringLiteral("Two"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Two < 1 ファイルを更新>"));
    QCOMPARE(countFiles(path("dst2")), 1);

    // A group run: every member runs, and the members become the checked profiles.
    writeFile(path("src1/new.txt"), "n");
    const QList<QAction*> groups = popupMenuItems(m_window->Group_Popup);
    QCOMPARE(groups.size(), 1);
    groups[0]->trigger();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Hozamo < 1 ファイルを更新>"));
    QCOMPARE(readIniString(kSection, QStringLiteral("SAVE_ALL")), QStringLiteral("One,Two"));
    QCOMPARE(m_window->SaveButtonCaption(), QStringLiteral("One"));
}

void TestMainWindow::secondCommandIsRefusedDuringARun() {
    // The 200 files of 2048 bytes make a run long enough to process events while it copies.
    for (int i = 0; i < 200; ++i)
        writeFile(path(QStringLiteral("src1/f%1.txt").arg(i)), QByteArray(2048, 'x'));
    writeFile(path("src2/c.txt"), "c");
    storeProfiles({{"One", {path("src1"), path("dst1")}}, {"Two", {path("src2"), path("dst2")}}});
    // Only Two is checked, so the checked run tried during One's run would copy into dst2.
    WriteIniString(kSection, QStringLiteral("SAVE_ALL"), QStringLiteral("Two"));
    restart();

    bool sawRun = false;
    bool closed = true;
    QSignalSpy closedSignal(m_window.get(), &TfmFileSave::closed);
    // Fires at the run's first event processing, as a user's click would.
    QTimer::singleShot(0, m_window.get(), [&] {
        sawRun = m_window->orchestrator().IsRunning();
        QTest::mouseClick(m_window->sb_onpremis, Qt::LeftButton);
        const QList<QAction*> items = popupMenuItems(m_window->Copy_Popup);
        if (items.size() > 1)
            items[1]->trigger();
        closed = m_window->close();
    });
    QTest::mouseClick(m_window->Save_Btn, Qt::LeftButton);
    QVERIFY(sawRun);
    QVERIFY(!closed);
    QCOMPARE(closedSignal.count(), 0);
    QCOMPARE(countFiles(path("dst1")), 200);
    // dst2 was never made, and the title reports only One's files, so neither of the other
    // commands ran.
    QVERIFY(!QFile::exists(path("dst2")));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("One < 200 ファイルを更新>"));

    // Once the run is over, commands work again.
    QTest::mouseClick(m_window->sb_onpremis, Qt::LeftButton);
    QCOMPARE(countFiles(path("dst2")), 1);
}

void TestMainWindow::errorThatEndsARunIsShown() {
    writeFile(path("src1/a.txt"), "a");
    storeProfiles({{"One", {path("src1"), path("dst1")}}});
    // A stored time that is not a date ends the fast run before any copy, with its error shown in
    // one message.
    WriteIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("One"), QStringLiteral("garbage"));
    restart();
    MessageBox::clearShownTexts();
    QTest::mouseClick(m_window->Save_Btn, Qt::LeftButton);
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("'garbage' は日付または時刻ではありません")});
    QVERIFY(!QFile::exists(path("dst1/a.txt")));
    QVERIFY(!m_window->orchestrator().IsRunning());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // Full scan ignores the stored time, so the same profile runs.
    m_window->COPY_MODE_ALL->trigger();
    QTest::mouseClick(m_window->Save_Btn, Qt::LeftButton);
    QVERIFY(QFile::exists(path("dst1/a.txt")));
}

void TestMainWindow::copyModeCaptionsAndColours() {
    m_window->COPY_MODE_ALL->trigger();
    // In full-scan mode the title carries the mode notice and the panel turns yellow. Fast mode
    // restores the plain title and the light blue panel.
    QCOMPARE(m_window->windowTitle(),
             QStringLiteral("Hozamo は丁寧モードで作動中(対象ファイルを全てスキャン)です、動作を早くするにはツール→"
                            "コピーモード→高速をクリック"));
    QCOMPARE(m_window->pnl_Copy_Mode->palette().color(QPalette::Window), QColor(Qt::yellow));
    QCOMPARE(m_window->GetCopyMode(), RunWindowState::CopyMode::FullScan);
    m_window->COPY_MODE_HI->trigger();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Hozamo"));
    QCOMPARE(m_window->pnl_Copy_Mode->palette().color(QPalette::Window), QColor(0xA6, 0xCA, 0xF0));
    QCOMPARE(m_window->GetCopyMode(), RunWindowState::CopyMode::Fast);

    // The mode at exit is stored, but every start begins fast.
    m_window->COPY_MODE_ALL->trigger();
    restart();
    // COPY_MODE is stored as 1 from the window that closed in full-scan mode, yet the new window
    // starts in fast mode.
    QCOMPARE(readIniInt(kSection, QStringLiteral("COPY_MODE")), 1);
    QCOMPARE(m_window->GetCopyMode(), RunWindowState::CopyMode::Fast);
}

void TestMainWindow::abortRecoveryIsWrittenAndMarkedAtLoad() {
    m_window->temp_10M->trigger();
    // The chosen size is written at once and takes effect in BackupTempSize, while the bold mark
    // stays on the old item.
    QCOMPARE(readIniInt(kSection, QStringLiteral("BACKUP_TEMP_SIZE")), 10000000);
    QCOMPARE(m_window->BackupTempSize(), 10000000);
    // The mark moves only at the next load.
    QVERIFY(m_window->temp_Non->font().bold());
    restart();
    QVERIFY(m_window->temp_10M->font().bold());
    QVERIFY(!m_window->temp_Non->font().bold());
    QCOMPARE(m_window->BackupTempSize(), 10000000);

    // A value of no item marks none.
    writeIniInt(kSection, QStringLiteral("BACKUP_TEMP_SIZE"), 12345);
    restart();
    for (QAction* item : m_window->Item_BackTemp->actions())
        QVERIFY2(!item->font().bold(), qPrintable(item->objectName()));
}

void TestMainWindow::loginTestShowsTheLoginBox() {
    QString title;
    bool hasFields = false;
    // The timer is queued before the trigger and fires inside the login box's event loop. It
    // records the title and fields, then closes the box so that trigger returns.
    QTimer::singleShot(0, m_window.get(), [&] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box);
        title = box->windowTitle();
        hasFields = box->findChild<QLineEdit*>(QStringLiteral("UserName")) &&
                    box->findChild<QLineEdit*>(QStringLiteral("Password"))->echoMode() == QLineEdit::Password;
        box->close();
    });
    m_window->test1->trigger();
    QCOMPARE(title, QStringLiteral("ログイン画面"));
    QVERIFY(hasFields);
}

void TestMainWindow::versionBoxAndMakerSettings() {
    MessageBox::clearShownTexts();
    m_window->N2->trigger();
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    // The version text has nine lines: the name, a blank line, the version, a line ending with the
    // current year at index 6, a blank line, and the last-update line.
    const QStringList lines = MessageBox::shownTexts().first().split(u'\n');
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[0], QStringLiteral("Hozamo2"));
    QCOMPARE(lines[1], QString());
    QCOMPARE(lines[2], QStringLiteral(" バージョン: ") + QStringLiteral(HOZAMO_VERSION));
    QVERIFY(lines[6].endsWith(QString::number(QDate::currentDate().year())));
    QCOMPARE(lines[7], QString());
    QVERIFY(lines[8].startsWith(QStringLiteral("最終更新日 ")));

    // The maker's lines come from the settings file when set there.
    WriteIniString(QStringLiteral("MAKER_INFO"), QStringLiteral("MAIL"), QStringLiteral("info@example.jp"));
    MessageBox::clearShownTexts();
    m_window->N2->trigger();
    QCOMPARE(MessageBox::shownTexts().first().split(u'\n').at(5), QStringLiteral("info@example.jp"));
}

void TestMainWindow::groupEditorStoresAndRebuildsTheMenu() {
    storeProfiles({{"One", {path("s"), path("t")}}}, {QStringLiteral("G1")});
    WriteNameList(QStringLiteral("J_Group_NameList"), 0, {QStringLiteral("G1"), QStringLiteral("G2")});
    restart();
    QCOMPARE(popupMenuItems(m_window->Group_Popup).size(), 2);
    // In the editor: delete G1, select G2, confirm.
    QTimer::singleShot(0, m_window.get(), [] {
        QWidget* editor = QApplication::activeModalWidget();
        QVERIFY(editor);
        auto* list = editor->findChild<QListWidget*>(QStringLiteral("Select_List"));
        list->setCurrentRow(0);
        editor->findChild<QAction*>(QStringLiteral("Item_Delete"))->trigger();
        list->setCurrentRow(0);
        editor->findChild<QToolButton*>(QStringLiteral("sb_Refresh"))->click();
    });
    m_window->menue_group_edit->trigger();
    // GroupNames, the stored list and the group menu all hold G2 alone after the confirmation.
    QCOMPARE(GroupNames, QStringList{QStringLiteral("G2")});
    QStringList stored;
    ReadNameList(QStringLiteral("J_Group_NameList"), 0, stored);
    QCOMPARE(stored, QStringList{QStringLiteral("G2")});
    const QList<QAction*> groups = popupMenuItems(m_window->Group_Popup);
    QCOMPARE(groups.size(), 1);
    // The profile still carries the old group: running the new one finds no member.
    MessageBox::clearShownTexts();
    groups[0]->trigger();
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("保存グループをチェックしてください")});

    // Cancelled: nothing changes.
    QTimer::singleShot(0, m_window.get(), [] {
        QWidget* editor = QApplication::activeModalWidget();
        QVERIFY(editor);
        editor->findChild<QToolButton*>(QStringLiteral("Close_Btn"))->click();
    });
    m_window->menue_group_edit->trigger();
    QCOMPARE(GroupNames, QStringList{QStringLiteral("G2")});
}

void TestMainWindow::resultButtonsWithEmptyLists() {
    MessageBox::clearShownTexts();
    // With empty result lists, each result button shows one message saying that its list is empty.
    m_window->sb_InfoClick();
    m_window->sb_ErrClick();
    QCOMPARE(MessageBox::shownTexts(), (QStringList{QStringLiteral("直前に更新したファイルはありません"),
                                                    QStringLiteral("直前に更新に失敗したファイルはありません")}));
    // With no profiles a checked run has nothing to do.
    MessageBox::clearShownTexts();
    m_window->sb_onpremis->click();
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("保存プロファイルをひとつ以上チェックしてください")});
}

void TestMainWindow::settingsFolderThatCannotBeCreated() {
    m_window.reset();
    // A file where the configuration folder should be: nothing can be created below it.
    const QString blocker = m_data->path() + QStringLiteral("/not-a-folder");
    writeFile(blocker, "x");
    qputenv("XDG_CONFIG_HOME", blocker.toUtf8());
    MessageBox::clearShownTexts();
    m_window = std::make_unique<TfmFileSave>();
    // The variable is restored right after the window is built, so the blocker affects only that
    // window's start.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    // Exactly one message reports the failure at start, and destroying that window adds none.
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY(MessageBox::shownTexts().first().startsWith(QStringLiteral("INIフォルダー")));
    QVERIFY(MessageBox::shownTexts().first().endsWith(QStringLiteral("プログラムを中止します")));
    m_window.reset(); // closing writes nothing and shows nothing more
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    // The paths are resolved again so that SettingsFile points back into m_config for the tests
    // that follow.
    QVERIFY(resolveSettingsPaths());
}

void TestMainWindow::cloudProfilesWithoutCredentials() {
    writeFile(path("src/a.txt"), "a");
    storeProfiles({{"Local", {path("src"), path("dst")}}});
    QStringList names;
    QStringList ids;
    readIdNameList(QStringLiteral("File_Action"), 200, ids, names);
    names.append(QStringLiteral("Photos_S3"));
    // A cloud profile reading the same source into a bucket is appended after the local one.
    ids.append(composeProfileDefinition(ProfileKind::Cloud, ProfileMode::Directory, path("src"),
                                        QStringLiteral("bucket"), QString(), QString(), QString(), {}));
    WriteIdNameList(QStringLiteral("File_Action"), 200, ids, names);
    restart();

    m_window->S3_file->trigger();
    // S3_file checks only the cloud profile, the second in the list.
    QCOMPARE(listChecks(), (QList<bool>{false, true}));
    // The on-premises command skips the cloud profile; the cloud command tries to connect and says why it cannot.
    MessageBox::clearShownTexts();
    // The on-premises run finds no checked on-premises profile and shows the check-a-profile
    // message.
    m_window->sb_onpremis->click();
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("保存プロファイルをひとつ以上チェックしてください")});
    MessageBox::clearShownTexts();
    m_window->sb_All->click();
    // The expected text has its CRLF line breaks turned into LF, as in the message actually shown.
    // dst must not exist, because the local profile is not run.
    QVERIFY(MessageBox::shownTexts().contains(QString(DataModuleCloudHook::kNotConnectedText).replace("\r\n", "\n")));
    QVERIFY(!QFile::exists(path("dst")));

    MessageBox::clearShownTexts();
    m_window->sb_S3Conect->click();
    // The connect button puts the data module's storage endpoint into the status text.
    QCOMPARE(m_window->statusText(), m_dataModule.AmazonConnectionInfo1.StorageEndpoint());
}

// How the window behaves under a user's hands: an empty click keeps the profile, a long name is shortened in
// its middle, hints never cover the status text, the designed client area below the menu bar.
void TestMainWindow::desktopBehaviour() {
    // The long name is 13 characters of prefix, 40 x's and 4 characters of suffix, too wide for
    // the 380-pixel button.
    const QString longName =
        QStringLiteral("経理部_月次決算_2026年度_") + QString(40, u'x') + QStringLiteral("_最終版");
    storeProfiles(
        {{"A", {path("a"), path("ta")}}, {"B", {path("b"), path("tb")}}, {longName, {path("c"), path("tc")}}});
    writeIniInt(kSection, QStringLiteral("LAST_INDEX"), 1);
    restart();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->width(), 1117);
    // The designed client area is 571 pixels high below the menu bar.
    QCOMPARE(m_window->height() - m_window->menuBar()->height(), 571);

    QListWidget* list = m_window->ckl_ActionName;
    const QRect last = list->visualItemRect(list->item(2));
    // The point 30 pixels below the last item lies on no item, so clicks there must keep the
    // selection at 1.
    const QPoint below(last.left() + 5, last.bottom() + 30);
    QVERIFY(!list->indexAt(below).isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, below);
    QCOMPARE(m_window->SelectedIndex(), 1);

    // The caption is shortened in its middle with an ellipsis, keeping both ends. The tooltip and
    // SaveButtonCaption still give the whole name.
    m_window->SetSaveButtonCaption(longName);
    const QString shown = m_window->Save_Btn->text();
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.startsWith(QStringLiteral("経理部")));
    QVERIFY(shown.endsWith(QStringLiteral("_最終版")));
    QVERIFY(m_window->Save_Btn->fontMetrics().horizontalAdvance(shown) < m_window->Save_Btn->width());
    QVERIFY(m_window->Save_Btn->toolTip().contains(longName));
    QCOMPARE(m_window->SaveButtonCaption(), longName);
    m_window->SetSaveButtonCaption(QStringLiteral("R&D"));
    // '&' is doubled so that it shows as itself and does not mark a shortcut letter.
    QCOMPARE(m_window->Save_Btn->text(), QStringLiteral("R&&D"));

    m_window->SetStatusText(QStringLiteral("3ファイルを更新しました"));
    for (QToolButton* button : m_window->ToolBar1->findChildren<QToolButton*>())
        QVERIFY2(button->statusTip().isEmpty(), qPrintable(button->objectName()));
    // A status hint sent to the window shows nothing in the status bar, and the status text set
    // above stays.
    QStatusTipEvent hint(QStringLiteral("登録済みのバックアップ処理を実行します"));
    QApplication::sendEvent(m_window.get(), &hint);
    QVERIFY(m_window->StatusBar1->currentMessage().isEmpty());
    QCOMPARE(m_window->statusText(), QStringLiteral("3ファイルを更新しました"));

    // Closing stores the profile that stayed selected.
    m_window.reset();
    QCOMPARE(readIniInt(kSection, QStringLiteral("LAST_INDEX")), 1);
    m_window = std::make_unique<TfmFileSave>();
}

namespace {

// What another program copy does: it reads the table, adds a profile and writes the table back.
void addProfileElsewhere(const QString& name, const QString& definition) {
    // The settings file is opened directly, not through the window, so the window learns of the
    // change only from the file.
    IniFile file(SettingsFile);
    QStringList ids;
    QStringList names;
    file.readIdNameList(QStringLiteral("File_Action"), 200, ids, names);
    ids << definition;
    names << name;
    file.writeIdNameList(QStringLiteral("File_Action"), 200, ids, names);
}

} // namespace

// A change on disk shows without a restart; the user's unsaved marks and selection stay with their names.
void TestMainWindow::listFollowsTheSettingsFile() {
    storeProfiles({{"A", {path("a"), path("ta")}}, {"B", {path("b"), path("tb")}}});
    restart();
    m_window->ckl_ActionName->item(1)->setCheckState(Qt::Checked);
    m_window->SetSelectedIndex(1);
    addProfileElsewhere(QStringLiteral("C"),
                        QStringLiteral("FROM_DIR=") + path("c") + QStringLiteral(">TO_DIR=") + path("tc"));
    // QTRY_COMPARE waits for the window to notice the changed file and reload the list.
    QTRY_COMPARE(listNames(), (QStringList{"A", "B", "C"}));
    // B's check and the selection at index 1 stay with B after the reload.
    QCOMPARE(listChecks(), (QList<bool>{false, true, false}));
    QCOMPARE(m_window->SelectedIndex(), 1);
    QCOMPARE(popupMenuItems(m_window->Copy_Popup).size(), 3);
    // A write of this window's own does not reload: the marks are the user's still.
    m_window->ckl_ActionName->item(0)->setCheckState(Qt::Checked);
    // The window's own settings write must not trigger a reload. The 400 ms wait gives a reload
    // time to happen, and A's unsaved check must survive it.
    writeIniInt(kSection, QStringLiteral("BACKUP_TEMP_SIZE"), 0);
    QTest::qWait(400);
    QCOMPARE(listChecks(), (QList<bool>{true, true, false}));
}

// Another program copy stores a profile after this window loaded its list; the window's next write of the table
// keeps it, whether or not the change was seen before.
void TestMainWindow::otherCopysProfileSurvivesAWrite_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("seenBefore");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("delete at once") << "delete" << false << QStringList{"A", "C"};
    QTest::newRow("delete after the reload") << "delete" << true << QStringList{"A", "C"};
    QTest::newRow("save the order at once") << "order" << false << QStringList{"B", "A", "C"};
    QTest::newRow("save the order after the reload") << "order" << true << QStringList{"B", "A", "C"};
}

void TestMainWindow::otherCopysProfileSurvivesAWrite() {
    QFETCH(QString, command);
    QFETCH(bool, seenBefore);
    QFETCH(QStringList, stored);
    storeProfiles({{"A", {path("a"), path("ta")}}, {"B", {path("b"), path("tb")}}});
    restart();
    // B dragged to the top (not saved yet), and selected.
    m_window->ckl_ActionName->insertItem(0, m_window->ckl_ActionName->takeItem(1));
    m_window->SetSelectedIndex(0);
    const QString otherDefinition = QStringLiteral("FROM_DIR=") + path("c") + QStringLiteral(">TO_DIR=") + path("tc");
    addProfileElsewhere(QStringLiteral("C"), otherDefinition);
    // Without the event loop turning, the window has not heard of the change when it writes.
    if (seenBefore)
        QTRY_COMPARE(listNames().size(), 3);
    if (command == QLatin1String("delete"))
        m_window->Delete1Click();
    else
        m_window->item_save_vieweClick();
    QStringList ids;
    QStringList names;
    IniFile(SettingsFile).readIdNameList(QStringLiteral("File_Action"), 200, ids, names);
    // Deleting the selected B leaves A and C. Saving the order writes B and A from the list and
    // keeps C after them.
    QCOMPARE(names, stored);
    // C's definition is kept exactly as the other copy wrote it.
    QCOMPARE(ids.at(names.indexOf(QStringLiteral("C"))), otherDefinition);
    QTRY_COMPARE(listNames().size(), stored.size());
    QVERIFY(listNames().contains(QStringLiteral("C")));
}

// A name with a direction override and control characters shows as one line in the list, the run menu, the
// button, the caption, the status text and a message, with its special characters escaped; the program still
// works with the name itself. A copied file with a line break in its name is one line of the result list.
void TestMainWindow::namesAreShownHarmlessly() {
    const QString name = QString::fromUtf16(u"請求書\u202Efdp.exe\x1b[2J\t<b>x</b>");
    const QString shown = QStringLiteral("請求書\\u202efdp.exe\\x1b[2J\\t<b>x</b>");
    storeProfiles({{name, {path("a"), path("ta")}}});
    restart();
    QCOMPARE(listNames(), QStringList{name});
    const QModelIndex index = m_window->ckl_ActionName->model()->index(0, 0);
    // The item text keeps the raw name; only the delegate's display text is escaped.
    QCOMPARE(static_cast<QStyledItemDelegate*>(m_window->ckl_ActionName->itemDelegateForIndex(index))
                 ->displayText(index.data(), QLocale()),
             shown);
    const QList<QAction*> items = popupMenuItems(m_window->Copy_Popup);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first()->text(), shown);
    // popupItemCaption gives the raw name behind the escaped menu text.
    QCOMPARE(popupItemCaption(items.first()), name);
    QCOMPARE(m_window->SaveButtonCaption(), name);
    QCOMPARE(m_window->Save_Btn->text(), shown);

    m_window->SetCaption(name + QStringLiteral(" < 1 ファイルを更新しました>"));
    QCOMPARE(m_window->windowTitle(), shown + QStringLiteral(" < 1 ファイルを更新しました>"));
    m_window->SetStatusText(QStringLiteral("前回バックアップした ") + name);
    QCOMPARE(m_window->statusText(), QStringLiteral("前回バックアップした ") + shown);
    // The status label shows plain text, so the tags in the name are not rendered.
    QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("StatusBar1_Panel1"))->textFormat(), Qt::PlainText);

    // The answer is No, so the confirmation is shown with the escaped name and nothing is deleted.
    MessageBox::setNextAnswer(QMessageBox::No);
    m_window->SetSelectedIndex(0);
    m_window->Delete1Click();
    QCOMPARE(MessageBox::shownTexts(), QStringList{shown + QStringLiteral("を削除しますか？ ")});

    // The copied-files list is set directly, one path with a line break and one with a direction
    // override.
    m_window->orchestrator().qCopyFiles = {path("改行\nあり.txt"), path(QString::fromUtf16(u"\u202Etxt.exe"))};
    m_window->SetInfoEnabled(true);
    m_window->sb_InfoClick();
    // Each path is one line of the result list, with its line break shown as \n.
    QCOMPARE(MessageListDialog()->MessBox->toPlainText().split(u'\n'),
             (QStringList{path("改行\\nあり.txt"), path(QStringLiteral("\\u202etxt.exe"))}));
    MessageListDialog()->hide();
}

// What Qt's own file dialog remembers (its history, its last folder) is kept beside the program's settings, not
// in a file of the user's configuration folder.
void TestMainWindow::fileDialogHistoryStaysInTheSettingsFolder() {
    // Qt's own settings are sent to the program's settings folder before the dialog is made.
    KeepToolkitSettingsIn(SettingsFolder);
    {
        // The dialog is destroyed at the end of the block, and that is when Qt's file dialog
        // writes its history and last folder.
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(m_data->path());
    }
    QVERIFY(QFile::exists(SettingsFolder + QStringLiteral("/QtProject.conf")));
    QVERIFY(!QFile::exists(m_config.path() + QStringLiteral("/QtProject.conf")));
}
// A full QApplication is needed, since the tests build widgets and windows.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
