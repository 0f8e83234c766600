/*
 * Tests the main window's new-profile and edit-profile commands against a real settings file kept
 * under a temporary config home. Each case starts in init with no settings file and a fresh data
 * tree. start writes the seeded profiles and rebuilds the TfmFileSave window so that it loads
 * them. A case then triggers a command and checks the list widget and the stored ini entries.
 * whenModal is always queued before the command, because the command waits on the modal wizard
 * while the handler fills it in and closes it. The last case copies the settings into the
 * program's own folder and runs the built program on profiles made in the wizard.
 */
#include "WizardFixture.h"

#include "app/TfmFileSave.h"
#include "settings/IniFile.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "support/ProgramFixture.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "wizards/TfmBkSetup.h"
#include "wizards/TfmBkSetupS3.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

using namespace wizardtest;

// The main window's commands that open the on-premises wizard, and what a profile made there does.
class TestProfileCommands : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // Held by pointer so that init can replace it with a new directory for each test; the replaced
    // QTemporaryDir removes its own directory.
    std::unique_ptr<QTemporaryDir> m_data;
    // Kept by pointer so that start and cleanup can destroy the window at a chosen moment; its
    // destructor stores the window's state, as wizardIsKeptAndPlaced checks.
    std::unique_ptr<TfmFileSave> m_window;

    // Joins with '/', so path("src/keep") gives "<tmp>/src/keep"; it is valid only after init has
    // created m_data.
    QString path(const QString& relative) const { return m_data->path() + u'/' + relative; }

    // Reads the names in row order straight from the check list, so comparisons show what the
    // window displays rather than what is stored.
    QStringList listNames() const {
        QStringList names;
        for (int i = 0; i < m_window->ckl_ActionName->count(); ++i)
            names << m_window->ckl_ActionName->item(i)->text();
        return names;
    }
    // Only Qt::Checked counts as true; a partially checked row reads as false.
    QList<bool> listChecks() const {
        QList<bool> checks;
        for (int i = 0; i < m_window->ckl_ActionName->count(); ++i)
            checks << (m_window->ckl_ActionName->item(i)->checkState() == Qt::Checked);
        return checks;
    }
    // Stores the profiles (name, definition) and starts the window on them.
    void start(const QList<std::pair<QString, QString>>& profiles) {
        // The old window is destroyed first, so anything it stores on destruction is written
        // before the new profiles and cannot overwrite them.
        m_window.reset();
        QStringList names;
        QStringList definitions;
        for (const auto& [name, definition] : profiles) {
            names << name;
            definitions << definition;
        }
        // With no profiles nothing is written, so the settings file removed in init stays absent
        // and the new window starts empty, which firstStartOffersANewProfile relies on.
        if (!profiles.isEmpty())
            WriteIdNameList(QStringLiteral("File_Action"), 200, definitions, names);
        // The window is built after the write, so it reads the seeded profiles when it is
        // constructed.
        m_window = std::make_unique<TfmFileSave>();
    }
    // '>' separates key=value fields; dirProfile("src", "dst") gives
    // "FROM_DIR=<tmp>/src>TO_DIR=<tmp>/dst", and later cases append fields such as ">EXT=.tmp".
    QString dirProfile(const QString& source, const QString& target) const {
        return QStringLiteral("FROM_DIR=") + path(source) + QStringLiteral(">TO_DIR=") + path(target);
    }

private slots:
    // Set once for the whole run, so resolveSettingsPaths in init places SettingsFile under
    // m_config; the dialogs are switched to test mode before any window is created.
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        MessageBox::setTestMode(true);
        FileDialog::setTestMode(true);
        initDefaultPlacementRect(1920, 1080);
    }

    void init() {
        // The paths must be resolved before the settings file is removed, so that each test starts
        // with no profiles and no stored positions.
        QVERIFY(resolveSettingsPaths());
        QFile::remove(SettingsFile);
        m_data = std::make_unique<QTemporaryDir>();
        // src holds a kept and an excluded subfolder plus top.txt, which lets the command-line
        // case check folder exclusion, extension exclusion and tree copying; files holds a flat
        // list.
        for (const char* dir : {"src/keep", "src/skip", "dst", "files"})
            QVERIFY(QDir().mkpath(path(QString::fromLatin1(dir))));
        writeFile(path("src/keep/a.txt"), "a");
        writeFile(path("src/keep/b.tmp"), "b");
        writeFile(path("src/skip/c.txt"), "c");
        writeFile(path("src/top.txt"), "top");
        writeFile(path("files/one.txt"), "1");
        writeFile(path("files/two.txt"), "22");
        // Clears answers and texts left by the previous test, so the counts of shownTexts compared
        // later cover only the current test.
        MessageBox::clearAnswers();
        MessageBox::clearShownTexts();
        FileDialog::clearAnswers();
    }

    void cleanup() { m_window.reset(); }

    // A first start without profiles offers the new-profile choice at the button, and it leads to the wizard.
    void firstStartOffersANewProfile() {
        // With no profiles the offer appears only after the window is exposed, hence the check
        // before show and the QTRY_VERIFY after it.
        start({});
        QVERIFY(!m_window->NewMenu->isVisible());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->NewMenu->isVisible());
        const QPoint under = m_window->sb_New->mapToGlobal(QPoint(0, m_window->sb_New->height()));
        QCOMPARE(m_window->NewMenu->pos().y(), under.y()); // moved left only where the screen ends
        QVERIFY(m_window->N6->isEnabled());
        QVERIFY(m_window->N7->isEnabled());
        m_window->NewMenu->hide();

        // Page 1 and Now_Pro -1 mark a new profile; after OK the list and the save button both
        // show the new name.
        whenModal<TfmBkSetup>([this](TfmBkSetup* w) {
            QCOMPARE(w->activePage(), 1);
            QCOMPARE(w->Now_Pro, -1);
            walkDirectoryProfile(w, path("src"), path("dst"), QStringLiteral("最初"));
            click(w->sbOK);
        });
        m_window->N6->trigger();
        QCOMPARE(listNames(), QStringList{QStringLiteral("最初")});
        QCOMPARE(m_window->Save_Btn->text(), QStringLiteral("最初"));

        // The button offers the same choice at any time.
        QTest::mouseClick(m_window->sb_New, Qt::LeftButton);
        QTRY_VERIFY(m_window->NewMenu->isVisible());
        m_window->NewMenu->hide();
        // No first-start offer once there are profiles.
        start({{QStringLiteral("p"), dirProfile("src", "dst")}});
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTest::qWait(50);
        QVERIFY(!m_window->NewMenu->isVisible());
    }

    // The stored state says B is checked and row 1 is selected; the edits below say A is checked
    // and row 0 is selected. After OK the list is reloaded from storage, giving {false, true,
    // false}, with C added unchecked and row 1 selected.
    void afterOkTheListShowsTheStoredState() {
        start({{QStringLiteral("A"), dirProfile("src", "dst")}, {QStringLiteral("B"), dirProfile("files", "dst")}});
        WriteIniString(QStringLiteral("fmFileSave"), QStringLiteral("SAVE_ALL"), QStringLiteral("B"));
        writeIniInt(QStringLiteral("fmFileSave"), QStringLiteral("LAST_INDEX"), 1);
        // Reloads so that the window starts from the state just written, before the unsaved
        // changes below.
        m_window->LoadProfileList();
        // Changed since the last save: not what the list shows after the wizard.
        m_window->ckl_ActionName->item(0)->setCheckState(Qt::Checked);
        m_window->ckl_ActionName->item(1)->setCheckState(Qt::Unchecked);
        m_window->SetSelectedIndex(0);

        whenModal<TfmBkSetup>([this](TfmBkSetup* w) {
            walkDirectoryProfile(w, path("src/keep"), path("dst"), QStringLiteral("C"));
            click(w->sbOK);
        });
        m_window->N6Click();
        QCOMPARE(listNames(), (QStringList{"A", "B", "C"}));
        QCOMPARE(listChecks(), (QList<bool>{false, true, false}));
        QCOMPARE(m_window->SelectedIndex(), 1);

        // Cancelled: nothing stored, the list is not reloaded.
        m_window->SetSelectedIndex(0);
        // Cancelling leaves MAX at "3" for the three stored profiles, and row 0 stays selected,
        // which shows the list was not reloaded.
        whenModal<TfmBkSetup>([](TfmBkSetup* w) { click(w->Cancel_Btn); });
        m_window->N6Click();
        QCOMPARE(m_window->SelectedIndex(), 0);
        QCOMPARE(ini("File_Action", "MAX"), QStringLiteral("3"));
    }

    // The group list and the "<name>_OUTDIR" name list are written before start, so the wizard can
    // fill its group combo and excluded folders when it opens on the second row.
    void editDirectoryProfile() {
        const QString definition = dirProfile("src", "dst") + QStringLiteral(">EXT=.tmp>GROUP=日次");
        WriteNameList(QStringLiteral("J_Group_NameList"), 0, {QStringLiteral("日次")});
        WriteNameList(QStringLiteral("文書_OUTDIR"), 0, {path("src/skip"), path("other")});
        start({{QStringLiteral("写真"), dirProfile("files", "dst")}, {QStringLiteral("文書"), definition}});
        m_window->SetSelectedIndex(1);
        whenModal<TfmBkSetup>([this](TfmBkSetup* w) {
            QCOMPARE(w->Now_Pro, 1);
            QCOMPARE(w->FromDir_Edit->text(), path("src"));
            QCOMPARE(w->ToDir_Edit->text(), path("dst"));
            QCOMPARE(w->BkName_Edit->text(), QStringLiteral("文書"));
            QCOMPARE(w->Ext_Edit->text(), QStringLiteral(".tmp"));
            QCOMPARE(w->OutDir_Memo->lines(), (QStringList{path("src/skip"), path("other")}));
            QCOMPARE(w->group_ComboBox->currentText(), QStringLiteral("日次"));
            QCOMPARE(w->PageControl_from_mode->currentIndex(), 0);
            click(w->Next_Btn);
            w->ToDir_Edit->setText(path("files"));
            click(w->Next_Btn);
            click(w->Next_Btn); // its own name is no duplicate when editing
            click(w->sbOK);
        });
        // Only ToDir changes; ID_02, which holds the second profile here, keeps EXT and GROUP in
        // their order, and the OUTDIR list is stored back unchanged.
        m_window->Edit1->trigger();
        QCOMPARE(listNames(), (QStringList{QStringLiteral("写真"), QStringLiteral("文書")}));
        QCOMPARE(ini("File_Action", "ID_02"), dirProfile("src", "files") + QStringLiteral(">EXT=.tmp>GROUP=日次"));
        QCOMPARE(nameList(QStringLiteral("文書_OUTDIR")), (QStringList{path("src/skip"), path("other")}));
    }

    // "FROM_DIR=FROM_FILE" marks a file-list profile whose files are stored under
    // "<name>_FILESDIR".
    void editFileListProfileOpensOnTheFileTab() {
        WriteNameList(QStringLiteral("ファイル_FILESDIR"), 0, {path("files/one.txt"), path("files/two.txt")});
        start({{QStringLiteral("文書"), dirProfile("src", "dst") + QStringLiteral(">EXT=.tmp")},
               {QStringLiteral("ファイル"), QStringLiteral("FROM_DIR=FROM_FILE>TO_DIR=") + path("dst")}});
        // The directory profile first, so the wizard holds its fields.
        m_window->SetSelectedIndex(0);
        // Cancelling leaves the directory fields in the kept wizard, so the next edit must clear
        // FromDir, Ext and OutDir itself.
        whenModal<TfmBkSetup>([](TfmBkSetup* w) { click(w->Cancel_Btn); });
        m_window->Edit1Click();
        m_window->SetSelectedIndex(1);
        whenModal<TfmBkSetup>([this](TfmBkSetup* w) {
            QCOMPARE(w->Now_Pro, 1);
            QCOMPARE(w->PageControl_from_mode->currentIndex(), 1);
            QCOMPARE(w->FromFiles_Memo->lines(), (QStringList{path("files/one.txt"), path("files/two.txt")}));
            QCOMPARE(w->FromDir_Edit->text(), QString());
            QCOMPARE(w->Ext_Edit->text(), QString());
            QVERIFY(w->OutDir_Memo->lines().isEmpty());
            QCOMPARE(w->ToDir_Edit->text(), path("dst"));
            QCOMPARE(w->BkName_Edit->text(), QStringLiteral("ファイル"));
            // On to page 3, then left there.
            click(w->Next_Btn);
            click(w->Next_Btn);
            QCOMPARE(w->activePage(), 3);
            click(w->Cancel_Btn);
        });
        m_window->Edit1Click();

        // A new profile after an edit: page 1, the edited fields still there, only Now_Pro marks it new.
        whenModal<TfmBkSetup>([](TfmBkSetup* w) {
            QCOMPARE(w->Now_Pro, -1);
            QCOMPARE(w->activePage(), 1);
            QCOMPARE(w->BkName_Edit->text(), QStringLiteral("ファイル"));
            QCOMPARE(w->FromFiles_Memo->lines().size(), 2);
            click(w->Next_Btn);
            click(w->Next_Btn);
            click(w->Next_Btn); // now a duplicate
            QCOMPARE(MessageBox::shownTexts().size(), 1);
            click(w->Cancel_Btn);
        });
        m_window->N6Click();
    }

    // A cloud profile is edited in the cloud wizard; a broken definition or no selection opens nothing.
    void cloudProfileEditOpensTheCloudWizard() {
        // BUCKET marks a cloud profile; 壊れた has no recognised fields.
        start({{QStringLiteral("S3"), QStringLiteral("FROM_DIR=") + path("src") + QStringLiteral(">BUCKET=b")},
               {QStringLiteral("壊れた"), QStringLiteral("no markers")}});
        m_window->SetSelectedIndex(0);
        whenModal<TfmBkSetupS3>([](TfmBkSetupS3* w) {
            QCOMPARE(w->Now_Pro, 0);
            QCOMPARE(w->lbl_BucketName->text(), QStringLiteral("b"));
        });
        m_window->Edit1Click();
        QVERIFY(m_window->fmBkSetupS3);
        // No handler is queued here: row 1 holds the unrecognised definition and -1 is no
        // selection, and fmBkSetup staying null shows that the directory wizard was never created
        // for either.
        for (int row : {1, -1}) {
            m_window->SetSelectedIndex(row);
            m_window->Edit1Click();
        }
        QVERIFY(!m_window->fmBkSetup);
    }

    // Created once, placed from its saved position, and it stores its place at the end.
    void wizardIsKeptAndPlaced() {
        // The position is stored as "x,y,width,height" and applied to the frame geometry; after
        // the move the stored value becomes "30,40,900,600".
        WriteIniString(QStringLiteral("LAST_Position"), QStringLiteral("fmBkSetup"), QStringLiteral("10,20,900,600"));
        start({});
        whenModal<TfmBkSetup>([](TfmBkSetup* w) {
            QCOMPARE(w->frameGeometry(), QRect(10, 20, 900, 600));
            w->move(30, 40);
        });
        m_window->N6Click();
        TfmBkSetup* first = m_window->fmBkSetup;
        QVERIFY(first);
        // The second command opens the same kept wizard modally, so a handler is still queued even
        // though it does nothing.
        whenModal<TfmBkSetup>([](TfmBkSetup*) {});
        m_window->N6Click();
        QCOMPARE(m_window->fmBkSetup, first);
        // Destroying the window is what writes the wizard's position.
        m_window.reset();
        QCOMPARE(ini("LAST_Position", "fmBkSetup"), QStringLiteral("30,40,900,600"));
    }

    // Another program copy stores a profile while the wizard is open: completing a new profile or an edit keeps
    // it, and the edit still replaces the profile it was opened for, found by its name.
    void otherCopysProfileSurvivesTheWizard_data() {
        QTest::addColumn<bool>("edit");
        QTest::newRow("new profile") << false;
        QTest::newRow("edit and rename") << true;
    }
    void otherCopysProfileSurvivesTheWizard() {
        QFETCH(bool, edit);
        start({{QStringLiteral("A"), dirProfile("src", "dst")}, {QStringLiteral("B"), dirProfile("files", "dst")}});
        m_window->SetSelectedIndex(0);
        whenModal<TfmBkSetup>([this](TfmBkSetup* w) {
            // The other copy puts its profile first: the edited one moves.
            QStringList ids;
            QStringList names;
            // The file is written directly, as another copy of the program would do it; C goes
            // first, so profile A moves from row 0 to row 1 while the wizard still holds Now_Pro
            // 0.
            IniFile file(SettingsFile);
            file.readIdNameList(QStringLiteral("File_Action"), 200, ids, names);
            file.writeIdNameList(QStringLiteral("File_Action"), 200, QStringList{dirProfile("src", "other")} + ids,
                                 QStringList{QStringLiteral("C")} + names);
            if (w->Now_Pro < 0)
                walkDirectoryProfile(w, path("src"), path("dst"), QStringLiteral("D"));
            else {
                // Jumps straight to the name page; Next there checks the new name before OK.
                w->RE_ActiveSheet(3);
                w->BkName_Edit->setText(QStringLiteral("A2"));
                click(w->Next_Btn);
            }
            click(w->sbOK);
            QCOMPARE(w->result(), int(QDialog::Accepted));
        });
        if (edit)
            m_window->Edit1Click();
        else
            m_window->N6Click();
        QStringList ids;
        QStringList names;
        // Read back from the file itself: an edit replaces A wherever it now sits, giving C, A2,
        // B, and a new profile is appended, giving C, A, B, D; the list must show the same order.
        IniFile(SettingsFile).readIdNameList(QStringLiteral("File_Action"), 200, ids, names);
        const QStringList expected = edit ? QStringList{"C", "A2", "B"} : QStringList{"C", "A", "B", "D"};
        QCOMPARE(names, expected);
        QCOMPARE(ids.at(0), dirProfile("src", "other"));
        QCOMPARE(listNames(), expected);
    }

    // The wizard and the engine agree on the stored form: profiles made in the wizard run from the command line.
    void wizardProfilesRunFromTheCommandLine() {
        // The wizard is used on its own, without the window; sb_OutDir takes the queued directory
        // as an excluded folder, and dst/tree does not exist yet, which raises the create
        // question.
        TfmBkSetup w;
        w.show();
        w.BkName_Edit->setText(QStringLiteral("ツリー"));
        FileDialog::setNextDirectory(path("src/skip"));
        click(w.sb_OutDir);
        w.Ext_Edit->setText(QStringLiteral(".tmp"));
        walkDirectoryProfile(&w, path("src"), path("dst/tree"), QStringLiteral("ツリー"));
        QCOMPARE(MessageBox::shownTexts().size(), 1); // the create question, answered Yes
        click(w.sbOK);
        QCOMPARE(w.result(), int(QDialog::Accepted));

        // The same wizard is reused, so Now_Pro is reset by hand to make OK store a second profile
        // rather than replace the first; tab 1 is the file-list mode.
        w.Now_Pro = -1;
        w.RE_ActiveSheet(1);
        w.PageControl_from_mode->setCurrentIndex(1);
        w.FromFiles_Memo->setLines({path("files/one.txt"), path("files/two.txt")});
        click(w.Next_Btn);
        w.ToDir_Edit->setText(path("dst/files"));
        click(w.Next_Btn);
        w.BkName_Edit->setText(QStringLiteral("一覧"));
        click(w.Next_Btn);
        click(w.sbOK);
        QCOMPARE(w.result(), int(QDialog::Accepted));

        // The program reads its own settings file: the same folder, under its own name.
        const QString folder = m_config.path() + QStringLiteral("/Mirudo/hozamo");
        QVERIFY(QDir().mkpath(folder));
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(folder + QStringLiteral("/hozamo.ini"));
        QVERIFY(QFile::copy(SettingsFile, folder + QStringLiteral("/hozamo.ini")));
        for (const QString& name : {QStringLiteral("ツリー"), QStringLiteral("一覧")}) {
            // The stderr output is reported if a run fails.
            const ProgramResult run = runProgram(m_config.path(), {QStringLiteral("--run"), name});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        }
        // The tree copy keeps subfolders but drops b.tmp and the excluded skip folder; the file
        // list copies both files flat into dst/files.
        QVERIFY(QFile::exists(path("dst/tree/top.txt")));
        QVERIFY(QFile::exists(path("dst/tree/keep/a.txt")));
        QVERIFY(!QFile::exists(path("dst/tree/keep/b.tmp")));
        QVERIFY(!QFileInfo::exists(path("dst/tree/skip")));
        QVERIFY(QFile::exists(path("dst/files/one.txt")));
        QVERIFY(QFile::exists(path("dst/files/two.txt")));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestProfileCommands)
#include "tst_profilecommands.moc"
