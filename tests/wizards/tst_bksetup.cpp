/*
 * Drives the backup-profile wizard TfmBkSetup through its three pages: source, target and profile
 * name. For each test, init() points the settings at a private config folder and deletes any
 * settings file. It also makes a fresh data tree, sets the global ProfileNames, ProfileDefinitions
 * and GroupNames to one profile and two groups, and writes those to the settings file. Finally it
 * clears the recorded message-box and file-dialog answers and shows a new wizard, which cleanup()
 * destroys. Tests type into fields, click buttons or call slots directly, then check the page
 * shown, the recorded message texts and what the wizard wrote. Written data goes to the
 * File_Action table and to name lists ending in _OUTDIR or _FILESDIR. Message boxes and file
 * dialogs run in test mode, so they answer from queued values and record what they showed.
 */
#include "WizardFixture.h"

#include "settings/IniFile.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "ui/FileDialog.h"
#include "ui/ListMoves.h"
#include "ui/MessageBox.h"
#include "ui/TList_Dlg.h"
#include "wizards/TfmBkSetup.h"
#include "wizards/WizardControls.h"
#include "wizards/WizardTexts.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <memory>

using namespace wizardtest;

class TestBkSetup : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // This is recreated in every init(), so each test gets its own empty folder tree and paths
    // from one test never leak into the next.
    std::unique_ptr<QTemporaryDir> m_data;
    // It is destroyed in cleanup() before the next init() builds a new wizard, so no page, field
    // or Now_Pro value carries over.
    std::unique_ptr<TfmBkSetup> m_wizard;

    // Every data path the tests compare is built here, so expected and typed paths match character
    // for character.
    QString path(const QString& relative) const { return m_data->path() + u'/' + relative; }
    // "" stays empty; other texts name a path below the test's folder.
    QString resolve(const QString& token) const { return token.isEmpty() ? QString() : path(token); }
    // It reads the whole settings file as UTF-8 and gives an empty string when the file cannot be
    // opened.
    QString fileText() const {
        QFile file(SettingsFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase() {
        // This must happen before resolveSettingsPaths() in init(), so that SettingsFile resolves
        // below the temporary config folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        // Both test modes stay on for the whole run. Answers are queued per test and cleared in
        // init().
        MessageBox::setTestMode(true);
        FileDialog::setTestMode(true);
    }

    // Every test starts from a program without settings, with one profile "既存" and the groups ABC and 日次.
    void init() {
        // Paths are resolved again for every test, so each one sees the same SettingsFile
        // location.
        QVERIFY(resolveSettingsPaths());
        QFile::remove(SettingsFile);
        // A folder of the same name is removed as well, because
        // refusedWriteIsShownAndNothingChanges puts one in the file's place.
        QDir(SettingsFile).removeRecursively();
        m_data = std::make_unique<QTemporaryDir>();
        // "SRC" exists beside "src" so that a target differing only in letter case is a real
        // folder on case-sensitive file systems.
        for (const char* dir : {"src/sub", "dst", "other", "SRC"})
            QVERIFY(QDir().mkpath(path(QString::fromLatin1(dir))));
        writeFile(path("src/a.txt"), "a");
        writeFile(path("src/b.txt"), "bb");
        ProfileNames = {QStringLiteral("既存")};
        // The one existing profile copies "other" to "dst". Index 0 names it, which is why
        // nextChecks uses Now_Pro 0 for editing "既存".
        ProfileDefinitions = {QStringLiteral("FROM_DIR=") + path("other") + QStringLiteral(">TO_DIR=") + path("dst")};
        GroupNames = {QStringLiteral("ABC"), QStringLiteral("日次")};
        // Stored as the program keeps them: completing the wizard reads the table again.
        WriteIdNameList(QStringLiteral("File_Action"), 200, ProfileDefinitions, ProfileNames);
        // The wizard's group box is filled from GroupNames. groupEditorWritesAtOnce checks that
        // this list is rewritten.
        WriteNameList(QStringLiteral("J_Group_NameList"), 0, GroupNames);
        // The recorders are cleared so each test's message and title checks count only its own
        // texts.
        MessageBox::clearAnswers();
        MessageBox::clearShownTexts();
        FileDialog::clearAnswers();
        FileDialog::clearShownTitles();
        m_wizard = std::make_unique<TfmBkSetup>();
        m_wizard->show();
        // Waiting for exposure lets mouse clicks, key clicks and the tab-bar grab act on a painted
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(m_wizard.get()));
    }

    void cleanup() { m_wizard.reset(); }

    void createdWindow() {
        TfmBkSetup* w = m_wizard.get();
        QCOMPARE(w->objectName(), QStringLiteral("fmBkSetup"));
        QCOMPARE(w->windowTitle(), QStringLiteral("バックアップウイザード"));
        // A new wizard has Now_Pro -1, meaning a new profile, not the edit of a stored one.
        QCOMPARE(w->Now_Pro, -1);
        QCOMPARE(w->activePage(), 1);
        QVERIFY(!w->Prior_Btn->isEnabled());
        QVERIFY(w->Next_Btn->isEnabled());
        QVERIFY(!w->sbOK->isEnabled());
        QCOMPARE(w->statusText(), QStringLiteral("コピー元のディレクトリを指定してください"));
        // The box starts with a text that is not one of the groups, so a profile finished without
        // touching it gets no GROUP part.
        QCOMPARE(w->group_ComboBox->currentText(), QStringLiteral("グループ01"));
        QCOMPARE(w->groupItems(), GroupNames);
        QCOMPARE(w->PageControl1->tabText(0), QStringLiteral("1.コピー元のディレクトリ"));
        QCOMPARE(w->PageControl_from_mode->tabText(1), QStringLiteral("ファイル単位"));
        QCOMPARE(w->FileListTitle1->text(), QStringLiteral(" バックアップ元ディレクトリのファイル"));
        QCOMPARE(w->FileListTitle2->text(), QStringLiteral(" バックアップ先ディレクトリのファイル"));
        // Only the page shown has its tab.
        QVERIFY(w->PageControl1->isTabVisible(0));
        QVERIFY(!w->PageControl1->isTabVisible(1));
        QVERIFY(!w->PageControl1->isTabVisible(2));
        // These object names are what findChild sees, so each listed control is a child of the
        // wizard and carries that name.
        for (const char* name :
             {"PageControl1", "PageControl_from_mode", "FromDir_Edit", "Ext_Edit", "OutDir_Memo", "FromFiles_Memo",
              "ToDir_Edit", "BkName_Edit", "group_ComboBox", "FileListBox1", "FileListBox2", "Prior_Btn", "Next_Btn",
              "sbOK", "Cancel_Btn", "StatusBar1", "TabSheet1", "TabSheet2", "TabSheet3"})
            QVERIFY2(w->findChild<QWidget*>(QString::fromLatin1(name)), name);
    }

    void pagesPromptsAndTabColours() {
        TfmBkSetup* w = m_wizard.get();
        const QString prompts[] = {QStringLiteral("コピー元のディレクトリを指定してください"),
                                   QStringLiteral("コピー先のディレクトリを指定してください"),
                                   QStringLiteral("バックアッププロファイル名を入力してください")};
        const QColor colours[] = {QColor(166, 202, 240), QColor(255, 221, 255), QColor(255, 255, 208)};
        for (int page = 1; page <= 3; ++page) {
            // RE_ActiveSheet jumps straight to a page without the checks that "次へ >" runs.
            w->RE_ActiveSheet(page);
            QCOMPARE(w->activePage(), page);
            QCOMPARE(w->statusText(), prompts[page - 1]);
            // "< 戻る" is disabled only on page 1.
            QCOMPARE(w->Prior_Btn->isEnabled(), page != 1);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(w->PageControl1->isTabVisible(i), i == page - 1);
            QTabBar* bar = w->PageControl1->tabBar();
            const QImage image = bar->grab().toImage();
            const QRect tab = bar->tabRect(page - 1);
            // The pixel is sampled 5 px inside the tab's top-left corner, clear of the border, to
            // read the page's own tab colour.
            QCOMPARE(image.pixelColor(tab.left() + 5, tab.top() + 5), colours[page - 1]);
        }
        // Back from page 3 to 2 to 1.
        w->Prior_BtnClick();
        QCOMPARE(w->activePage(), 2);
        w->Prior_BtnClick();
        QCOMPARE(w->activePage(), 1);
    }

    void directoryProfileThroughAllPages() {
        TfmBkSetup* w = m_wizard.get();
        const QString name = QStringLiteral("文書 バックアップ");
        // The exclusion text is stored exactly as typed, as EXT=.tmp,~$ in the definition below.
        w->Ext_Edit->setText(QStringLiteral(".tmp,~$"));
        w->group_ComboBox->setEditText(QStringLiteral("日次"));
        walkDirectoryProfile(w, path("src"), path("dst"), name);
        // The name page has no page after it. Passing it disables "次へ >" and keeps the name prompt
        // in the status bar.
        QVERIFY(!w->Next_Btn->isEnabled());
        QCOMPARE(w->statusText(), QStringLiteral("バックアッププロファイル名を入力してください"));
        // Back to page 1 with the name typed: an excluded directory now belongs to this name, stored at once.
        click(w->Prior_Btn);
        // Leaving page 3 with "< 戻る" disables "完了" again, so the pages must be passed again before
        // completing.
        QVERIFY(!w->sbOK->isEnabled());
        click(w->Prior_Btn);
        FileDialog::setNextDirectory(path("src/sub"));
        click(w->sb_OutDir);
        FileDialog::setNextDirectory(path("src/SUB"));
        // FileDialog returns "src/SUB" from its queue. It matches the listed "src/sub" when letter
        // case is ignored, so the list keeps one entry.
        click(w->sb_OutDir); // the same folder in other letter case is not added again
        QCOMPARE(w->OutDir_Memo->lines(), QStringList{path("src/sub")});
        // The exclusion list is written at once under the typed name plus "_OUTDIR", before the
        // wizard is completed.
        QCOMPARE(nameList(name + "_OUTDIR"), QStringList{path("src/sub")});
        QCOMPARE(FileDialog::shownTitles().first(),
                 QStringLiteral("除外するディレクトリを指定します（ダブルクリック）"));
        // Three clicks pass pages 1, 2 and 3 again, which enables "完了".
        click(w->Next_Btn);
        click(w->Next_Btn);
        click(w->Next_Btn);
        click(w->sbOK);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QVERIFY(MessageBox::shownTexts().isEmpty());

        // The fields are joined by ">" in the order source, target, exclusion text, group.
        const QString definition = QStringLiteral("FROM_DIR=") + path("src") + QStringLiteral(">TO_DIR=") +
                                   path("dst") + QStringLiteral(">EXT=.tmp,~$>GROUP=日次");
        // The new profile is appended as entry 02 after "既存", and MAX counts both entries.
        QCOMPARE(ini("File_Action", "MAX"), QStringLiteral("2"));
        QCOMPARE(ini("File_Action", "ID_02"), definition);
        QCOMPARE(ini("File_Action", "NAME_02"), name);
        QCOMPARE(ini("File_Action", "NAME_01"), QStringLiteral("既存"));
        QCOMPARE(nameList(name + "_OUTDIR"), QStringList{path("src/sub")});
        QCOMPARE(ProfileNames, (QStringList{QStringLiteral("既存"), name}));
        QCOMPARE(ProfileDefinitions.last(), definition);
        // Parsing the stored definition back gives the same source, exclusions, group and excluded
        // folders, so what was written can be read.
        TDirBuckupInfo info;
        QStringList excluded;
        QVERIFY(parseProfileDefinition(name, ProfileNames, ProfileDefinitions, info, &excluded));
        QCOMPARE(info.FromDir, path("src"));
        QCOMPARE(info.JOGAI_EXT, QStringLiteral(".tmp,~$"));
        QCOMPARE(info.GROUP_NAME, QStringLiteral("日次"));
        QCOMPARE(excluded, QStringList{path("src/sub")});
    }

    void fileListProfileThroughAllPages() {
        TfmBkSetup* w = m_wizard.get();
        w->PageControl_from_mode->setCurrentIndex(1);
        w->Ext_Edit->setText(QStringLiteral(".bak")); // typed on the other tab: not stored
        w->FromDir_Edit->setText(path("src"));
        FileDialog::setNextFileName(path("src/a.txt"));
        click(w->sb_FromFiles);
        FileDialog::setNextFileName(path("src/b.txt"));
        click(w->sb_FromFiles);
        FileDialog::setNextFileName(path("src/A.txt"));
        // "A.txt" matches the listed "a.txt" when letter case is ignored, so it is not added a
        // second time.
        click(w->sb_FromFiles); // already listed, letter case ignored
        QCOMPARE(w->FromFiles_Memo->lines(), (QStringList{path("src/a.txt"), path("src/b.txt")}));
        QCOMPARE(FileDialog::shownTitles().first(), QStringLiteral("コピー元のファイルを指定して下さい"));
        // The open dialog, used for choosing files, carries "EXE" as its default suffix.
        QCOMPARE(FileDialog::openDialog()->defaultSuffix(), QStringLiteral("EXE"));
        click(w->Next_Btn);
        w->ToDir_Edit->setText(path("dst"));
        click(w->Next_Btn);
        w->BkName_Edit->setText(QStringLiteral("ファイル"));
        click(w->Next_Btn);
        click(w->sbOK);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // "グループ01" is not one of the groups: no group part.
        QCOMPARE(ini("File_Action", "ID_02"), QStringLiteral("FROM_DIR=FROM_FILE>TO_DIR=") + path("dst"));
        // The chosen files are stored as a name list under the profile name plus "_FILESDIR".
        QCOMPARE(nameList(QStringLiteral("ファイル_FILESDIR")), (QStringList{path("src/a.txt"), path("src/b.txt")}));
    }

    // The page checks of "次へ >"; an empty message means the page is passed.
    void nextChecks_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("nowPro");
        QTest::addColumn<QString>("message");
        // An empty message means the row expects the page to pass.
        const QString none;
        const QStringList noFiles;
        const QString dirMissing =
            QStringLiteral("コピー元のディレクトリが存在しません\r\n正しいディレクトリを指定してください");
        const QString fileMissing =
            QStringLiteral("コピー元のファイルが存在しません\r\n正しいファイルを指定してください");
        // Only the middle of this message is given. nextChecks recognises it by its first
        // character and wraps it with the name lines.
        const QString notStorable = QStringLiteral("には「=」「[」「]」と前後の空白は使えません｡");
        QTest::newRow("source empty") << 1 << 0 << none << noFiles << none << none << -1
                                      << QStringLiteral("コピー元のディレクトリが未入力です");
        QTest::newRow("source missing") << 1 << 0 << "nosuch" << noFiles << none << none << -1 << dirMissing;
        QTest::newRow("source is a file") << 1 << 0 << "src/a.txt" << noFiles << none << none << -1 << dirMissing;
        // This joins two folders with ",", as a double-click on the source field does. Together
        // they are not one existing folder.
        QTest::newRow("two folders chosen") << 1 << 0 << "src,/tmp" << noFiles << none << none << -1 << dirMissing;
        QTest::newRow("source ok") << 1 << 0 << "src" << noFiles << none << none << -1 << none;
        QTest::newRow("no files") << 1 << 1 << "src" << noFiles << none << none << -1
                                  << QStringLiteral("コピー元のファイルが未入力です");
        // An empty line among the files counts as a missing file, not as a line to skip.
        QTest::newRow("empty line between files")
            << 1 << 1 << none << QStringList{"src/a.txt", "", "src/b.txt"} << none << none << -1 << fileMissing;
        QTest::newRow("missing file") << 1 << 1 << none << QStringList{"src/a.txt", "src/c.txt"} << none << none << -1
                                      << fileMissing;
        // A folder in the file list is refused like a missing file.
        QTest::newRow("a folder is no file")
            << 1 << 1 << none << QStringList{"src"} << none << none << -1 << fileMissing;
        QTest::newRow("files ok") << 1 << 1 << none << QStringList{"src/a.txt", "src/b.txt"} << none << none << -1
                                  << none;
        QTest::newRow("target empty") << 2 << 0 << "src" << noFiles << none << none << -1
                                      << QStringLiteral("コピー先のディレクトリが未入力です");
        QTest::newRow("target same as source") << 2 << 0 << "src" << noFiles << "src" << none << -1
                                               << QStringLiteral("コピー先とコピー元ディレクトリが同じではす");
        // In file mode, page 2 still compares the target with the text of the source field.
        QTest::newRow("same text in file mode") << 2 << 1 << "src" << noFiles << "src" << none << -1
                                                << QStringLiteral("コピー先とコピー元ディレクトリが同じではす");
        QTest::newRow("target inside the source")
            << 2 << 0 << "src" << noFiles << "src/bk" << none << -1
            << QStringLiteral("コピー先がコピー元の中にあります\r\n別のディレクトリを指定してください");
        // The comparison with the source respects letter case here, and "SRC" is an existing
        // folder of its own.
        QTest::newRow("other letter case passes") << 2 << 0 << "src" << noFiles << "SRC" << none << -1 << none;
        QTest::newRow("target ok") << 2 << 0 << "src" << noFiles << "dst" << none << -1 << none;
        QTest::newRow("name empty") << 3 << 0 << none << noFiles << none << none << -1
                                    << QStringLiteral("バックアッププロファイル名が未定義です、名前を付けてください");
        QTest::newRow("new name taken in other case")
            << 3 << 0 << none << noFiles << none << "既存" << -1
            << QStringLiteral(
                   "バックアッププロファイル名 ＝ 既存\r\nは既に登録済みです｡\r\nほかの名前を付けてください");
        // Now_Pro 0 edits profile "既存", so keeping that same name is not a clash.
        QTest::newRow("edit keeps its own name") << 3 << 0 << none << noFiles << none << "既存" << 0 << none;
        QTest::newRow("equals sign") << 3 << 0 << none << noFiles << none << "a=b" << -1 << notStorable;
        // Characters that cannot be stored are refused even while editing a stored profile.
        QTest::newRow("bracket") << 3 << 0 << none << noFiles << none << "[a]" << 0 << notStorable;
        QTest::newRow("leading blank") << 3 << 0 << none << noFiles << none << " a" << -1 << notStorable;
        QTest::newRow("trailing blank") << 3 << 0 << none << noFiles << none << "a " << -1 << notStorable;
        // Blanks and full-width spaces inside a name are allowed. Only "=", brackets and blanks at
        // either end are refused.
        QTest::newRow("inner blanks and full-width space")
            << 3 << 0 << none << noFiles << none << "月次　文書 A" << -1 << none;
    }
    void nextChecks() {
        QFETCH(int, page);
        QFETCH(int, mode);
        QFETCH(QString, source);
        QFETCH(QStringList, files);
        QFETCH(QString, target);
        QFETCH(QString, name);
        QFETCH(int, nowPro);
        QFETCH(QString, message);
        TfmBkSetup* w = m_wizard.get();
        w->PageControl_from_mode->setCurrentIndex(mode);
        QStringList paths;
        for (const QString& token : std::as_const(files))
            paths << resolve(token);
        // For a row with ",", only the first folder becomes a full path and the rest is added as
        // written. "src,/tmp" becomes "<data>/src,/tmp".
        w->FromDir_Edit->setText(source.contains(u',')
                                     ? path(source.section(u',', 0, 0)) + u',' + source.section(u',', 1)
                                     : resolve(source));
        w->FromFiles_Memo->setLines(paths);
        w->ToDir_Edit->setText(resolve(target));
        w->BkName_Edit->setText(name);
        // Now_Pro is set directly, so a row can check a new profile (-1) or the edit of entry 0.
        w->Now_Pro = nowPro;
        // The page is chosen directly, then the page-leaving checks run through Next_BtnClick.
        w->RE_ActiveSheet(page);
        w->Next_BtnClick();
        const QStringList shown = MessageBox::shownTexts();
        if (message.isEmpty()) {
            QCOMPARE(shown, QStringList());
            if (page < 3) {
                // A passed page 1 or 2 moves on by exactly one page.
                QCOMPARE(w->activePage(), page + 1);
            } else {
                QVERIFY(w->sbOK->isEnabled());
                QVERIFY(!w->Next_Btn->isEnabled());
            }
        } else {
            QCOMPARE(shown.size(), 1);
            // A fragment starting with "に" is wrapped into the full name message: the name line,
            // the fragment, and the "ほかの名前" line.
            if (message.startsWith(u'に'))
                QCOMPARE(shown.first(),
                         lf(QStringLiteral("バックアッププロファイル名 ＝ ") + name + QStringLiteral("\r\n") + message +
                            QStringLiteral("\r\nほかの名前を付けてください")));
            else
                QCOMPARE(shown.first(), lf(message));
            // A refused page keeps its place and leaves "完了" disabled.
            QCOMPARE(w->activePage(), page);
            QVERIFY(!w->sbOK->isEnabled());
        }
    }

    // "完了" checks again; each failure stores nothing and leaves the wizard open.
    void completionChecks_data() {
        // Each row fills all fields at once and completes without walking the pages, so only the
        // completion checks run.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString none;
        const QStringList noFiles;
        const QString fileMissing =
            QStringLiteral("コピー元のファイルが存在しません\r\n正しいファイルを指定してください");
        // clang-format off
        QTest::newRow("source empty") << 0 << none << noFiles << "dst" << "n"
                                      << QStringLiteral("コピー元のディレクトリが未入力です");
        QTest::newRow("source missing") << 0 << "nosuch" << noFiles << "dst" << "n"
                                        << QStringLiteral("コピー元のディレクトリが存在しません\r\n"
                                                          "正しいディレクトリを指定してください");
        // At completion the same-folder message is the completion's own text, not the page-2 text
        // seen in nextChecks.
        QTest::newRow("same directory") << 0 << "src" << noFiles << "src" << "n"
                                        << QStringLiteral("コピー先とコピー元ディレクトリが同じです");
        QTest::newRow("target inside the source") << 0 << "src" << noFiles << "src/bk" << "n"
                                                  << QStringLiteral("コピー先がコピー元の中にあります\r\n"
                                                                    "別のディレクトリを指定してください");
        QTest::newRow("no files") << 1 << none << noFiles << "dst" << "n"
                                  << QStringLiteral("コピー元のファイルが未入力です");
        QTest::newRow("empty line") << 1 << none << QStringList{"src/a.txt", "", "src/b.txt"} << "dst" << "n"
                                    << fileMissing;
        QTest::newRow("file target empty") << 1 << none << QStringList{"src/a.txt"} << none << "n"
                                           << QStringLiteral("コピー先のディレクトリが未入力です");
        QTest::newRow("file target missing, no offer") << 1 << none << QStringList{"src/a.txt"} << "new/target" << "n"
                                                       << QStringLiteral("コピー先のディレクトリが存在しません");
        QTest::newRow("name empty") << 0 << "src" << noFiles << "dst" << none
                                    << QStringLiteral("バックアッププロファイル名が未定義です、名前を付けてください");
        QTest::newRow("name taken") << 0 << "src" << noFiles << "dst" << "既存"
                                    << QStringLiteral("バックアッププロファイル名 ＝ 既存\r\nは既に登録済みです｡\r\n"
                                                      "ほかの名前を付けてください");
        // At completion the storable-name message is given whole, with the name lines around the
        // fragment.
        QTest::newRow("name not storable") << 1 << none << QStringList{"src/a.txt"} << "dst" << "x]"
                                           << QStringLiteral("バックアッププロファイル名 ＝ x]\r\n"
                                                             "には「=」「[」「]」と前後の空白は使えません｡\r\n"
                                                             "ほかの名前を付けてください");
        // clang-format on
    }
    void completionChecks() {
        QFETCH(int, mode);
        QFETCH(QString, source);
        QFETCH(QStringList, files);
        QFETCH(QString, target);
        QFETCH(QString, name);
        QFETCH(QString, message);
        TfmBkSetup* w = m_wizard.get();
        w->PageControl_from_mode->setCurrentIndex(mode);
        QStringList paths;
        for (const QString& token : std::as_const(files))
            paths << resolve(token);
        w->FromDir_Edit->setText(resolve(source));
        w->FromFiles_Memo->setLines(paths);
        w->ToDir_Edit->setText(resolve(target));
        w->BkName_Edit->setText(name);
        w->sbOKClick();
        // Each refused completion shows exactly one message, even when more than one field is
        // wrong.
        QCOMPARE(MessageBox::shownTexts(), QStringList{lf(message)});
        QVERIFY(w->isVisible());
        QCOMPARE(w->result(), 0);
        // MAX still 1 shows nothing was appended to the stored table.
        QCOMPARE(ini("File_Action", "MAX"), QStringLiteral("1"));
        QCOMPARE(ProfileNames, QStringList{QStringLiteral("既存")});
        QVERIFY(!QFileInfo::exists(path("new")));
    }

    // No two profiles whose names differ only in letter case: a rename or a copy (a new profile made from the
    // fields of an edit) to a taken name is refused on page 3 and at completion; an edit may change its own
    // name's letter case.
    void takenNamesAreRefused_data() {
        // An empty value means a copy: Daily's fields with Now_Pro set back to -1. Otherwise Daily
        // itself is edited.
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("stored"); // empty: refused, nothing stored
        QTest::newRow("copy to the same name") << ""
                                               << "Daily" << QStringList();
        QTest::newRow("copy to another case") << ""
                                              << "dAILY" << QStringList();
        QTest::newRow("copy to a new name") << ""
                                            << "Monthly" << QStringList{"既存", "Daily", "Weekly", "Monthly"};
        QTest::newRow("rename to another's name") << "Daily"
                                                  << "Weekly" << QStringList();
        QTest::newRow("rename to another's name in other case") << "Daily"
                                                                << "WEEKLY" << QStringList();
        // Changing only the letter case of an edited name replaces it in place, at the same
        // position between "既存" and "Weekly".
        QTest::newRow("own name in other case") << "Daily"
                                                << "DAILY" << QStringList{"既存", "DAILY", "Weekly"};
        // A renamed profile keeps its slot, so "Monthly" takes Daily's place rather than being
        // appended.
        QTest::newRow("rename to a new name") << "Daily"
                                              << "Monthly" << QStringList{"既存", "Monthly", "Weekly"};
    }
    void takenNamesAreRefused() {
        QFETCH(QString, edited);
        QFETCH(QString, name);
        QFETCH(QStringList, stored);
        // Two more profiles are added to the globals and written, because completion reads the
        // stored table again.
        ProfileNames << QStringLiteral("Daily") << QStringLiteral("Weekly");
        ProfileDefinitions << QStringLiteral("FROM_DIR=") + path("src") + QStringLiteral(">TO_DIR=") + path("dst")
                           << QStringLiteral("FROM_DIR=") + path("other") + QStringLiteral(">TO_DIR=") + path("dst");
        WriteIdNameList(QStringLiteral("File_Action"), 200, ProfileDefinitions, ProfileNames);
        TfmBkSetup* w = m_wizard.get();
        // Both start from Daily's fields, as a new profile after an edit does.
        TDirBuckupInfo info;
        QVERIFY(parseProfileDefinition(QStringLiteral("Daily"), ProfileNames, ProfileDefinitions, info));
        // The wizard is filled from Daily's parsed fields with no exclusions. Setting Now_Pro to
        // -1 afterwards turns this into a new profile.
        w->fillForEdit(indexOfProfile(QStringLiteral("Daily")), info, {});
        if (edited.isEmpty())
            w->Now_Pro = -1;
        w->ToDir_Edit->setText(path("dst"));
        w->RE_ActiveSheet(3);
        w->BkName_Edit->setText(name);
        w->Next_BtnClick();
        const QString taken = lf(QStringLiteral("バックアッププロファイル名 ＝ ") + name +
                                 QStringLiteral("\r\nは既に登録済みです｡\r\nほかの名前を付けてください"));
        // "完了" is enabled only when the page-3 check passed.
        QCOMPARE(w->sbOK->isEnabled(), !stored.isEmpty());
        // Completion checks again, also when "完了" was left enabled.
        w->sbOKClick();
        if (stored.isEmpty()) {
            // The clash is shown twice: once by "次へ >" and once by the completion.
            QCOMPARE(MessageBox::shownTexts(), (QStringList{taken, taken}));
            QCOMPARE(w->result(), 0);
            QStringList ids, names;
            IniFile(SettingsFile).readIdNameList(QStringLiteral("File_Action"), 200, ids, names);
            // The table read back from the settings file still has the three names in their order,
            // so nothing was written.
            QCOMPARE(names, (QStringList{"既存", "Daily", "Weekly"}));
        } else {
            QCOMPARE(MessageBox::shownTexts(), QStringList());
            QCOMPARE(w->result(), int(QDialog::Accepted));
            QStringList ids, names;
            IniFile(SettingsFile).readIdNameList(QStringLiteral("File_Action"), 200, ids, names);
            QCOMPARE(names, stored);
        }
    }

    // The keyboard alone makes a profile: the focus starts in the page's first field, Return is "次へ >" and then
    // "完了", Tab follows the page and then the buttons.
    void keyboardWalksThePages() {
        TfmBkSetup* w = m_wizard.get();
        w->show();
        // Focus checks need the active window, not just an exposed one.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), w->FromDir_Edit);
        // Tab order on page 1 goes from the source field to its button, then the exclusion text,
        // then the exclusion button, then the exclusion list.
        QWidget* expected[] = {w->sbFromDir, w->Ext_Edit, w->sb_OutDir, w->OutDir_Memo};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        w->FromDir_Edit->setFocus();
        QTest::keyClicks(w->FromDir_Edit, path("src"));
        // Return in a field works as "次へ >" and, once the page is passed, puts the focus in the
        // next page's first field.
        QTest::keyClick(w->FromDir_Edit, Qt::Key_Return);
        QCOMPARE(w->activePage(), 2);
        QCOMPARE(QApplication::focusWidget(), w->ToDir_Edit);
        QTest::keyClick(w->ToDir_Edit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->sbToDir);
        // Return on a button presses that button: here the folder choice, cancelled.
        QTest::keyClick(w->sbToDir, Qt::Key_Return);
        QCOMPARE(FileDialog::shownTitles().size(), 1);
        QCOMPARE(w->activePage(), 2);
        QTest::keyClick(w->sbToDir, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), w->ToDir_Edit);
        QTest::keyClicks(w->ToDir_Edit, path("dst"));
        // The keypad Enter key works like Return.
        QTest::keyClick(w->ToDir_Edit, Qt::Key_Enter);
        QCOMPARE(w->activePage(), 3);
        QCOMPARE(QApplication::focusWidget(), w->BkName_Edit);
        QTest::keyClick(w->BkName_Edit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->group_ComboBox);
        // keyClicks sends the keys straight to the name field, so the text lands there although
        // the focus is on the group box.
        QTest::keyClicks(w->BkName_Edit, QStringLiteral("keys"));
        QTest::keyClick(w->BkName_Edit, Qt::Key_Return);
        QVERIFY(w->sbOK->isEnabled());
        // After the name page passes, "完了" becomes the default button, so Return from any focused
        // widget triggers it.
        QVERIFY(w->sbOK->isDefault());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // The profile from the keyboard becomes entry 02 after "既存".
        QCOMPARE(ini("File_Action", "NAME_02"), QStringLiteral("keys"));
        QVERIFY(MessageBox::shownTexts().isEmpty());

        // A refused page keeps its place; Esc is "キャンセル" and stores nothing.
        w->RE_ActiveSheet(1);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), w->FromDir_Edit);
        w->FromDir_Edit->clear();
        // A refused Return shows the message and does not move to page 2.
        QTest::keyClick(w->FromDir_Edit, Qt::Key_Return);
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("コピー元のディレクトリが未入力です")});
        QCOMPARE(w->activePage(), 1);
        // Escape rejects the dialog and closes it.
        QTest::keyClick(w->FromDir_Edit, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Rejected));
        // MAX is still 2, from the "keys" profile, so the cancelled run added nothing.
        QCOMPARE(ini("File_Action", "MAX"), QStringLiteral("2"));
        // In file mode the list of files is the first field.
        w->PageControl_from_mode->setCurrentIndex(1);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), w->FromFiles_Memo);
    }

    // A directory profile completes without the target being checked again.
    void completionDoesNotCheckTheTargetAgain() {
        TfmBkSetup* w = m_wizard.get();
        w->FromDir_Edit->setText(path("src"));
        w->ToDir_Edit->setText(path("gone"));
        w->BkName_Edit->setText(QStringLiteral("n"));
        w->sbOKClick();
        QCOMPARE(MessageBox::shownTexts(), QStringList());
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(ini("File_Action", "ID_02"), "FROM_DIR=" + path("src") + ">TO_DIR=" + path("gone"));
    }

    void createTargetQuestion_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no") << "new/deep/target" << int(QMessageBox::No) << false << QString();
        QTest::newRow("yes, with parents") << "new/deep/target" << int(QMessageBox::Yes) << true << QString();
        // The expected failure text follows the path in a second message.
        QTest::newRow("yes, below a file")
            << "plain.txt/target" << int(QMessageBox::Yes) << false << QStringLiteral("  を作成できませんでした");
    }
    void createTargetQuestion() {
        QFETCH(QString, target);
        QFETCH(int, answer);
        QFETCH(bool, created);
        QFETCH(QString, failure);
        TfmBkSetup* w = m_wizard.get();
        QFile plain(path("plain.txt")); // a file outside the source, where no folder can be made
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        w->FromDir_Edit->setText(path("src"));
        // The target sits below the test's folder and outside "src", so only its existence is in
        // question.
        w->ToDir_Edit->setText(path(target));
        w->RE_ActiveSheet(2);
        // This is the queued answer to the "作成しますか" question that page 2 asks for a missing
        // target.
        MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        click(w->Next_Btn);
        // The question's break is reduced to "\n" before the path. The path is followed by
        // "を作成しますか？ " with a trailing blank.
        QStringList expected{lf(QStringLiteral("コピー先のディレクトリが存在しません\r\n")) + path(target) +
                             QStringLiteral("を作成しますか？ ")};
        if (!failure.isEmpty())
            expected << path(target) + failure;
        QCOMPARE(MessageBox::shownTexts(), expected);
        // With "Yes", the whole chain "new/deep/target" is made. A path below a file cannot be
        // made.
        QCOMPARE(QFileInfo(path(target)).isDir(), created);
        // Only a target that exists afterwards lets the wizard go on to page 3.
        QCOMPARE(w->activePage(), created ? 3 : 2);
    }

    // Folders chosen before the name is typed stay chosen for a name without a stored list, also one typed
    // through the name of a stored list; a name with a stored list (even an empty one) shows that list.
    void exclusionsChosenBeforeTheName_data() {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QStringList>("storedList");
        QTest::addColumn<QStringList>("typed"); // names typed one after the other, key by key
        QTest::addColumn<QStringList>("shown");
        const QStringList chosen{"src/sub", "other"};
        // A name with no stored list keeps the two folders chosen on page 1.
        QTest::newRow("new name") << "" << QStringList() << QStringList{"daily"} << chosen;
        QTest::newRow("name with a stored list")
            << "daily" << QStringList{"dst"} << QStringList{"daily"} << QStringList{"dst"};
        // A stored empty list still counts as a list, so the chosen folders give way to an empty
        // display.
        QTest::newRow("name with an empty stored list")
            << "daily" << QStringList() << QStringList{"daily"} << QStringList();
        // Typing "daily" key by key passes through "da", which has a stored list. Reaching
        // "daily", which has none, brings the chosen folders back.
        QTest::newRow("typed through a stored name") << "da" << QStringList{"dst"} << QStringList{"daily"} << chosen;
        // Moving from a stored name to a new one also brings back the folders chosen before any
        // name.
        QTest::newRow("a stored name, then a new one")
            << "daily" << QStringList{"dst"} << QStringList{"daily", "weekly"} << chosen;
    }
    void exclusionsChosenBeforeTheName() {
        QFETCH(QString, storedName);
        QFETCH(QStringList, storedList);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, shown);
        const auto paths = [this](const QStringList& relative) {
            QStringList list;
            for (const QString& r : relative)
                list << path(r);
            return list;
        };
        // A list is stored only when the row names one, and even when that list is empty.
        if (!storedName.isEmpty())
            WriteNameList(storedName + QStringLiteral("_OUTDIR"), 0, paths(storedList));
        TfmBkSetup* w = m_wizard.get();
        w->show();
        w->FromDir_Edit->setText(path("src"));
        // Both folders are chosen while the name field is still empty, before the pages are
        // walked.
        for (const char* folder : {"src/sub", "other"}) {
            FileDialog::setNextDirectory(path(QString::fromLatin1(folder)));
            click(w->sb_OutDir);
        }
        click(w->Next_Btn);
        w->ToDir_Edit->setText(path("dst"));
        click(w->Next_Btn);
        QCOMPARE(w->activePage(), 3);
        for (const QString& name : typed) {
            // Clearing and then typing key by key fires a text change for every prefix of the
            // name, not just the last text.
            w->BkName_Edit->clear();
            QTest::keyClicks(w->BkName_Edit, name);
        }
        QCOMPARE(w->OutDir_Memo->lines(), paths(shown));
        click(w->Next_Btn);
        click(w->sbOK);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // Completion stores the shown list under the last name typed.
        QCOMPARE(nameList(typed.last() + QStringLiteral("_OUTDIR")), paths(shown));
    }

    void exclusionsFollowTheName() {
        TfmBkSetup* w = m_wizard.get();
        // A list stored under another name comes with that name.
        WriteNameList(QStringLiteral("保存済み_OUTDIR"), 0, {path("other"), path("dst")});
        FileDialog::setNextDirectory(path("src/sub"));
        click(w->sb_OutDir);
        QCOMPARE(w->OutDir_Memo->lines(), QStringList{path("src/sub")});
        // Before any name is typed, the choice is stored under "_OUTDIR", the empty name plus the
        // suffix.
        QCOMPARE(nameList(QStringLiteral("_OUTDIR")), QStringList{path("src/sub")});
        w->BkName_Edit->setText(QStringLiteral("保存済み"));
        // Typing a name that has a stored list replaces the display with that list.
        QCOMPARE(w->OutDir_Memo->lines(), (QStringList{path("other"), path("dst")}));
        w->BkName_Edit->setText(QStringLiteral("新しい"));
        // Going back to a name without a list shows the folders chosen before, not the other
        // name's list.
        QCOMPARE(w->OutDir_Memo->lines(), QStringList{path("src/sub")});
        // A long stored list comes whole and is stored whole: nothing of it is cut when a folder is added.
        QStringList many;
        // This builds 25 folders, all of which stay through loading and the append below.
        for (int i = 1; i <= 25; ++i)
            many << path(QStringLiteral("dir%1").arg(i));
        WriteNameList(QStringLiteral("長い_OUTDIR"), 0, many);
        w->BkName_Edit->setText(QStringLiteral("長い"));
        QCOMPARE(w->OutDir_Memo->lines(), many);
        FileDialog::setNextDirectory(path("src/sub"));
        click(w->sb_OutDir);
        // The added folder goes after all 25 loaded entries, and all 26 are written.
        QCOMPARE(nameList(QStringLiteral("長い_OUTDIR")), many + QStringList{path("src/sub")});
        // The list the user made last goes with a new name.
        w->BkName_Edit->setText(QStringLiteral("新しい"));
        // The fields are walked with the name already "新しい", which carries the 26-entry list made
        // last.
        walkDirectoryProfile(w, path("src"), path("dst"), QStringLiteral("新しい"));
        click(w->sbOK);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(nameList(QStringLiteral("新しい_OUTDIR")), many + QStringList{path("src/sub")});
        // A double-click on the list and on the source field choose folders too; the field appends with ",".
        w->OutDir_Memo->clear();
        FileDialog::setNextDirectory(path("other"));
        // A double-click on the list's viewport opens the folder choice, and the chosen folder is
        // appended.
        QTest::mouseDClick(w->OutDir_Memo->viewport(), Qt::LeftButton);
        QCOMPARE(w->OutDir_Memo->lines(), QStringList{path("other")});
        w->FromDir_Edit->setText(path("src"));
        FileDialog::clearShownTitles();
        FileDialog::setNextDirectory(path("dst"));
        QTest::mouseDClick(w->FromDir_Edit, Qt::LeftButton);
        // The source field keeps its text and gets the chosen folder after a ",".
        QCOMPARE(w->FromDir_Edit->text(), path("src") + u',' + path("dst"));
        QCOMPARE(FileDialog::shownTitles(),
                 QStringList{QStringLiteral("1.コピー元のディレクトリを指定してください(ダブルクリック)")});
        w->ToDir_Edit->clear();
        FileDialog::setNextDirectory(path("dst"));
        click(w->sbToDir);
        QCOMPARE(w->ToDir_Edit->text(), path("dst"));
        // An empty queued directory is read as a cancel and leaves the target field unchanged.
        FileDialog::setNextDirectory(QString()); // cancelled: nothing changes
        click(w->sbToDir);
        QCOMPARE(w->ToDir_Edit->text(), path("dst"));
    }

    void groupPart_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("part");
        // clang-format off
        QTest::newRow("listed") << "日次" << ">GROUP=日次";
        // The group matches "ABC" when letter case is ignored, but the part is written as typed.
        QTest::newRow("other letter case, as typed") << "abc" << ">GROUP=abc";
        // A group that is not in the list gives no GROUP part.
        QTest::newRow("not listed") << "週次" << "";
        QTest::newRow("empty") << "" << "";
        // clang-format on
    }
    void groupPart() {
        QFETCH(QString, text);
        QFETCH(QString, part);
        TfmBkSetup* w = m_wizard.get();
        w->FromDir_Edit->setText(QStringLiteral("/s"));
        w->ToDir_Edit->setText(QStringLiteral("/t"));
        w->group_ComboBox->setEditText(text);
        // composeDefinition builds the text from the fields directly, with no page checks or
        // storing.
        QCOMPARE(w->composeDefinition(), QStringLiteral("FROM_DIR=/s>TO_DIR=/t") + part);
    }

    void groupEditorWritesAtOnce() {
        TfmBkSetup* w = m_wizard.get();
        w->group_ComboBox->setEditText(QStringLiteral("abc"));
        // The step is queued before the double-click opens the modal group editor. whenModal runs
        // it once that editor is the active modal widget.
        whenModal<TList_Dlg>([](TList_Dlg* editor) {
            QCOMPARE(editor->windowTitle(), QStringLiteral("グループ"));
            auto* item = new QListWidgetItem(QStringLiteral("月次"), editor->Select_List);
            editor->Select_List->setCurrentItem(item);
            // The new group is confirmed here. The editor closes itself or is rejected by
            // whenModal.
            editor->sb_RefreshClick();
        });
        QTest::mouseDClick(w->group_ComboBox->lineEdit(), Qt::LeftButton);
        const QStringList groups{QStringLiteral("ABC"), QStringLiteral("日次"), QStringLiteral("月次")};
        // The confirmed list lands in the box, the global list and the settings file before the
        // wizard completes.
        QCOMPARE(w->groupItems(), groups);
        QCOMPARE(GroupNames, groups);
        QCOMPARE(nameList(QStringLiteral("J_Group_NameList")), groups);
        // The text typed in the group box survives the refill of its items.
        QCOMPARE(w->group_ComboBox->currentText(), QStringLiteral("abc"));

        // Closed without confirming: nothing changes.
        whenModal<TList_Dlg>([](TList_Dlg* editor) { editor->Close_BtnClick(); });
        w->group_ComboBoxDblClick();
        QCOMPARE(GroupNames, groups);
    }

    void fileListsAndPointerTexts() {
        TfmBkSetup* w = m_wizard.get();
        // The status texts depend on the default locale, which is reset to C at the end of the
        // test.
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
        // A fixed modification time makes the date part of the status text predictable.
        const QDateTime time(QDate(2024, 5, 6), QTime(7, 8, 9));
        for (const auto& [file, size] :
             {std::pair{"list/kb1.bin", 1024}, std::pair{"list/kb2.bin", 2048}, std::pair{"list/empty.bin", 0}}) {
            writeFile(path(QString::fromLatin1(file)), QByteArray(size, 'x'));
            QFile f(path(QString::fromLatin1(file)));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
        }
        QVERIFY(QDir().mkpath(path("list/フォルダ")));
        writeFile(path("list/改\n行.txt"), "x");
        // The hour is written without a leading zero, while the minutes and seconds keep two
        // digits.
        const QString when = QStringLiteral("2024/05/06 7時08分09秒");
        // 1024 bytes are shown in bytes, while 2048 becomes "2KB". The size is followed by blanks
        // and then the time.
        QCOMPARE(FileEntryStatusText(path("list"), "kb1.bin", QLocale()), QStringLiteral("kb1.bin = 1024B  ") + when);
        QCOMPARE(FileEntryStatusText(path("list"), "kb2.bin", QLocale()), QStringLiteral("kb2.bin = 2KB   ") + when);
        // An empty file, a folder and a missing name all show the folder path instead of a file
        // line.
        QCOMPARE(FileEntryStatusText(path("list"), "empty.bin", QLocale()), path("list"));
        QCOMPARE(FileEntryStatusText(path("list"), "フォルダ", QLocale()), path("list"));
        QCOMPARE(FileEntryStatusText(path("list"), "gone.bin", QLocale()), path("list"));

        // The lists follow the fields while they name folders.
        w->FromDir_Edit->setText(path("list"));
        w->ToDir_Edit->setText(path("dst"));
        QCOMPARE(w->FileListBox1->directory(), path("list"));
        QCOMPARE(w->FileListBox2->directory(), path("dst"));
        // "lis" names no folder, so the list stays on the last folder that existed.
        w->FromDir_Edit->setText(path("lis"));
        QCOMPARE(w->FileListBox1->directory(), path("list"));
        // QTRY waits until the model lists all five entries, including the folder and the name
        // with a line break.
        QTRY_COMPARE(w->FileListBox1->entries().size(), 5);
        QVERIFY(w->FileListBox1->selectionMode() == QAbstractItemView::ExtendedSelection);
        QVERIFY(w->FileListBox1->editTriggers() == QAbstractItemView::NoEditTriggers);
        const QModelIndex root = w->FileListBox1->rootIndex();
        for (int row = 0; row < w->FileListBox1->model()->rowCount(root); ++row) {
            const QModelIndex index = w->FileListBox1->model()->index(row, 0, root);
            if (index.data().toString() == QLatin1String("kb2.bin")) {
                QVERIFY(!index.data(Qt::DecorationRole).value<QIcon>().isNull());
                // Emitting entered stands in for the pointer resting on the item, and sets the
                // status text.
                emit w->FileListBox1->entered(index);
            }
        }
        QCOMPARE(w->statusText(), QStringLiteral("kb2.bin = 2KB   ") + when);
        // A name with a line break is one line in the list and in the status text.
        for (int row = 0; row < w->FileListBox1->model()->rowCount(root); ++row) {
            const QModelIndex index = w->FileListBox1->model()->index(row, 0, root);
            if (index.data().toString() == QStringLiteral("改\n行.txt")) {
                auto* delegate = static_cast<QStyledItemDelegate*>(w->FileListBox1->itemDelegateForIndex(index));
                // The delegate escapes the break, so the list shows the name on one line.
                QCOMPARE(delegate->displayText(index.data(), QLocale()), QStringLiteral("改\\n行.txt"));
                emit w->FileListBox1->entered(index);
            }
        }
        QVERIFY(w->statusText().startsWith(QStringLiteral("改\\n行.txt = 1B  ")));
        // The locale is set back so later tests format with the C locale.
        QLocale::setDefault(QLocale::c());
    }

    void refusedWriteIsShownAndNothingChanges() {
        TfmBkSetup* w = m_wizard.get();
        // A folder where the settings file should be: every write is refused.
        QFile::remove(SettingsFile);
        // A folder in the settings file's place makes every write fail.
        QVERIFY(QDir().mkpath(SettingsFile));
        walkDirectoryProfile(w, path("src"), path("dst"), QStringLiteral("n"));
        click(w->sbOK);
        // Only one message is shown: the write failure, with no other check failing first.
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY(MessageBox::shownTexts().first().endsWith(QStringLiteral(" に書き込めません")));
        QVERIFY(w->isVisible());
        QCOMPARE(w->result(), 0);
        // The globals keep their old contents after the failed write.
        QCOMPARE(ProfileNames, QStringList{QStringLiteral("既存")});
        QCOMPARE(ProfileDefinitions.size(), 1);
        // An excluded directory added now is shown as refused too, and stays in the list.
        FileDialog::setNextDirectory(path("src/sub"));
        w->RE_ActiveSheet(1);
        click(w->sb_OutDir);
        // Storing the exclusion list fails on the same folder and adds a second message.
        QCOMPARE(MessageBox::shownTexts().size(), 2);
        // The chosen folder stays in the list even though it could not be stored.
        QCOMPARE(w->OutDir_Memo->lines(), QStringList{path("src/sub")});
        QDir(SettingsFile).removeRecursively();
    }
};

// QTEST_MAIN starts a QApplication, which the wizard's widgets need.
QTEST_MAIN(TestBkSetup)
#include "tst_bksetup.moc"
