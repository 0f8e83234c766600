/*
 * Builds the shared frame of the profile wizards: a three-page tab control that shows one page at
 * a time, a source page with directory and file-list tabs, the navigation buttons and a status
 * bar. The constructor makes and wires these controls. The derived wizard then builds its own
 * parts and calls finishLayout, which assembles the window and the Tab chain. Next_BtnClick runs
 * each page's check before RE_ActiveSheet moves on. Excluded directories follow the name field,
 * and storeEditedProfile reloads the table, rechecks the name and stores the profile.
 */
#include "wizards/ProfileWizardBase.h"

#include "settings/AppError.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsPaths.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/ShownText.h"
#include "wizards/WizardControls.h"
#include "wizards/WizardTexts.h"

#include <QCursor>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QTabBar>

#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Appended to a profile name to form the settings section that holds its excluded directories.
const QString& kOutDirSuffix = Ini::ProfileLists::OUTDIR;
// Appended to a profile name to form the section that holds a file-list profile's files.
const QString& kFilesDirSuffix = Ini::ProfileLists::FILESDIR;

} // namespace

// The tooltip is set only for a non-empty hint, so a button made without one has none.
QPushButton* WizardButton(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Return presses a button that has the focus; in a field it presses the wizard's default button.
    button->setAutoDefault(true);
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

// Makes the shared controls and connections only; the window layout waits for finishLayout, after
// the derived wizard has made its own parts.
ProfileWizardBase::ProfileWizardBase(const QString& formName, const QString& caption, QWidget* parent)
    : QDialog(parent) {
    setObjectName(formName);
    setWindowTitle(caption);
    setModal(true);
    setSizeGripEnabled(true);

    PageControl1 = new ColouredPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->colourTabBar()->setPageColours(
        {WizardText::kPageColours[0], WizardText::kPageColours[1], WizardText::kPageColours[2]});
    // Must run before the connections below, since it creates FromDir_Edit, Ext_Edit, OutDir_Memo,
    // FromFiles_Memo and their buttons, which are null until then.
    TabSheet1 = buildSourcePage();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet1, QStringLiteral("1.コピー元のディレクトリ"));
    PageControl1->addTab(TabSheet2, QStringLiteral("2.コピー先のディレクトリ"));
    PageControl1->addTab(TabSheet3, QStringLiteral("3.バックアッププロファイル名"));

    BkName_Edit = new LabeledEdit(QStringLiteral("バックアッププロファイル名を入力します"), TabSheet3);
    BkName_Edit->setObjectName(QStringLiteral("BkName_Edit"));
    BkName_Edit->setToolTip(QStringLiteral("バックアッププロファイル名を入力します"));

    Prior_Btn = WizardButton(this, "Prior_Btn", QStringLiteral("< 戻る"));
    Next_Btn = WizardButton(this, "Next_Btn", QStringLiteral("次へ >"));
    sbOK = WizardButton(this, "sbOK", QStringLiteral("完了"));
    Cancel_Btn = WizardButton(this, "Cancel_Btn", QStringLiteral("キャンセル"));
    // 完了 stays disabled until page 3's name passes checkName; until then Return presses 次へ.
    sbOK->setEnabled(false);
    Next_Btn->setDefault(true);
    // Only the shown page's tab is there to choose: the page control takes no focus of its own.
    PageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    m_statusPanel0 = new QLabel(StatusBar1);
    m_statusPanel0->setObjectName(QStringLiteral("StatusBar1_Panel0"));
    m_statusPanel0->setFixedWidth(50);
    // Panel 1 takes the remaining width and shows plain text, so markup in a file name is not
    // rendered.
    m_statusPanel1 = new QLabel(StatusBar1);
    m_statusPanel1->setObjectName(QStringLiteral("StatusBar1_Panel1"));
    m_statusPanel1->setMinimumWidth(50);
    m_statusPanel1->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(m_statusPanel0);
    StatusBar1->addWidget(m_statusPanel1, 1);

    connect(Prior_Btn, &QPushButton::clicked, this, &ProfileWizardBase::Prior_BtnClick);
    connect(Next_Btn, &QPushButton::clicked, this, &ProfileWizardBase::Next_BtnClick);
    connect(sbOK, &QPushButton::clicked, this, [this] { sbOKClick(); });
    connect(Cancel_Btn, &QPushButton::clicked, this, &QDialog::reject);
    connect(FromDir_Edit, &LabeledEdit::doubleClicked, this, [this] { browseIntoField(FromDir_Edit); });
    connect(sbFromDir, &QPushButton::clicked, this, [this] { browseIntoField(FromDir_Edit); });
    connect(Ext_Edit, &LabeledEdit::doubleClicked, this, [this] { browseIntoField(Ext_Edit); });
    connect(sb_OutDir, &QPushButton::clicked, this, &ProfileWizardBase::addExcludedDirectory);
    connect(OutDir_Memo, &MemoEdit::doubleClicked, this, &ProfileWizardBase::addExcludedDirectory);
    connect(sb_FromFiles, &QPushButton::clicked, this, &ProfileWizardBase::addSourceFile);
    // Each edit of the name reloads the excluded directories for that name, one keystroke at a
    // time.
    connect(BkName_Edit, &QLineEdit::textChanged, this, &ProfileWizardBase::reloadExcludedDirectories);
    // Records the list the user builds; lists the program shows raise m_showingExclusions, so they
    // never overwrite it.
    connect(OutDir_Memo, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showingExclusions)
            m_ownExclusions = OutDir_Memo->lines();
    });

    // Created-form step.
    Now_Pro = -1;
    // Clearing fires textChanged with the flag down, so m_ownExclusions starts empty too.
    OutDir_Memo->clear();
    // Shows page 1 alone, with 戻る disabled and 次へ as the default button.
    RE_ActiveSheet(1);
}

// Tab 0 is the directory mode and tab 1 the file mode; sourceMode reads this index.
QWidget* ProfileWizardBase::buildSourcePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    PageControl_from_mode = new QTabWidget(page);
    PageControl_from_mode->setObjectName(QStringLiteral("PageControl_from_mode"));
    layout->addWidget(PageControl_from_mode);

    TabSheet4 = new QWidget;
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    auto* grid = new QGridLayout(TabSheet4);
    FromDir_Edit = new LabeledEdit(QStringLiteral("1.コピー元のディレクトリ"), TabSheet4);
    FromDir_Edit->setObjectName(QStringLiteral("FromDir_Edit"));
    FromDir_Edit->setToolTip(QStringLiteral("1.コピー元のディレクトリを指定してください(ダブルクリック)"));
    sbFromDir = WizardButton(TabSheet4, "sbFromDir", QStringLiteral("参照"));
    Ext_Edit = new LabeledEdit(QStringLiteral("除外するキーワードを入力します(複数指定する時は半角コンマで区切ります)"
                                              "　＊拡張子を指定する場合は直前にドット.をつけて下さい"),
                               TabSheet4);
    Ext_Edit->setObjectName(QStringLiteral("Ext_Edit"));
    Ext_Edit->setToolTip(QStringLiteral("除外する拡張子を入力します"));
    sb_OutDir = WizardButton(TabSheet4, "sb_OutDir", QStringLiteral("除外するディレクトリを参照"),
                             QStringLiteral("除外するディレクトリを選択できます"));
    OutDir_Memo = new MemoEdit(TabSheet4);
    OutDir_Memo->setObjectName(QStringLiteral("OutDir_Memo"));
    OutDir_Memo->setToolTip(WizardText::kOutDirHint);
    grid->addWidget(FromDir_Edit->EditLabel, 0, 0, 1, 2);
    grid->addWidget(FromDir_Edit, 1, 0);
    grid->addWidget(sbFromDir, 1, 1);
    grid->addWidget(Ext_Edit->EditLabel, 2, 0, 1, 2);
    grid->addWidget(Ext_Edit, 3, 0, 1, 2);
    grid->addWidget(sb_OutDir, 4, 0, Qt::AlignLeft);
    grid->addWidget(OutDir_Memo, 5, 0, 1, 2);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(0, 1);

    TabSheet5 = new QWidget;
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    auto* files = new QVBoxLayout(TabSheet5);
    sb_FromFiles = WizardButton(TabSheet5, "sb_FromFiles", QStringLiteral("コピー対象のファイルを選択します"),
                                QStringLiteral("コピー対象のファイルを選択できます"));
    FromFiles_Memo = new MemoEdit(TabSheet5);
    FromFiles_Memo->setObjectName(QStringLiteral("FromFiles_Memo"));
    FromFiles_Memo->setToolTip(QStringLiteral("コピー対象のファイル指定します（ダブルクリック）"));
    files->addWidget(sb_FromFiles, 0, Qt::AlignLeft);
    files->addWidget(FromFiles_Memo, 1);

    PageControl_from_mode->addTab(TabSheet4, QStringLiteral("ディレクトリ単位"));
    PageControl_from_mode->addTab(TabSheet5, QStringLiteral("ファイル単位"));
    return page;
}

// The page control keeps its natural height and the lower area, if there is one, takes the extra
// space; lowerArea may be null.
void ProfileWizardBase::finishLayout(QWidget* lowerArea) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {Prior_Btn, Next_Btn, sbOK, Cancel_Btn}) {
        button->setMinimumWidth(100);
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(PageControl1, 0);
    if (lowerArea)
        layout->addWidget(lowerArea, 1);
    auto* row = new QWidget(this);
    row->setLayout(buttons);
    layout->addWidget(row, 0);
    layout->addWidget(StatusBar1, 0);
    // Called last, once the lower area's children exist, so tabStops can find them.
    setTabChain(lowerArea);
}

namespace {

// The controls under `root` that Tab visits, in the order they were made; a control inside another one (the
// edit of a combo box, the scroll bars of a list) is reached through it.
QList<QWidget*> tabStops(QWidget* root) {
    QList<QWidget*> stops;
    if (!root)
        return stops;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // A drop-down's list lives in a window of its own.
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() || widget->window() != root->window())
            continue;
        // findChildren lists each parent before its descendants, so when a control's inner widget
        // comes up, the control is already in stops and the inner widget is dropped.
        const bool inside = std::any_of(stops.cbegin(), stops.cend(),
                                        [widget](const QWidget* stop) { return stop->isAncestorOf(widget); });
        if (!inside)
            stops.append(widget);
    }
    return stops;
}

} // namespace

QList<QWidget*> ProfileWizardBase::pageFields(int page) const {
    switch (page) {
    case 1:
        // In file mode FromFiles_Memo comes first and so takes the focus; pages 2 and 3 list
        // whatever the derived wizard put on them.
        return sourceMode() == 0 ? QList<QWidget*>{FromDir_Edit, sbFromDir, Ext_Edit, sb_OutDir, OutDir_Memo}
                                 : QList<QWidget*>{FromFiles_Memo, sb_FromFiles};
    case 2:
        return tabStops(TabSheet2);
    case 3:
        return tabStops(TabSheet3);
    default:
        return {};
    }
}

// Tab follows the page from top to bottom, then the lists below it, then the buttons; the controls of the
// hidden pages are skipped.
void ProfileWizardBase::setTabChain(QWidget* lowerArea) {
    QList<QWidget*> chain{PageControl_from_mode->tabBar(),
                          FromDir_Edit,
                          sbFromDir,
                          Ext_Edit,
                          sb_OutDir,
                          OutDir_Memo,
                          sb_FromFiles,
                          FromFiles_Memo};
    chain += pageFields(2);
    chain += pageFields(3);
    chain += tabStops(lowerArea);
    chain += QList<QWidget*>{Prior_Btn, Next_Btn, sbOK, Cancel_Btn};
    // Each adjacent pair is linked, e.g. chain [a, b, c] sets a then b and b then c; a chain of
    // one control sets nothing.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
}

void ProfileWizardBase::showEvent(QShowEvent* event) {
    // The base class shows the dialog first, so the focus set next lands on a visible control.
    QDialog::showEvent(event);
    focusFirstField();
}

void ProfileWizardBase::focusFirstField() {
    // The first enabled field of the shown page takes the focus; if none is enabled, the focus
    // stays where it was.
    for (QWidget* field : pageFields(activePage())) {
        if (field->isEnabled()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void ProfileWizardBase::updateDefaultButton() {
    // In a dialog only one push button is the default at a time, so setting one clears the other.
    if (sbOK->isEnabled())
        sbOK->setDefault(true);
    else
        Next_Btn->setDefault(true);
}

// --- Pages ----------------------------------------------------------------------------------------------------

void ProfileWizardBase::RE_ActiveSheet(int tgSheet) {
    const QString prompts[3] = {WizardText::kPromptSource, WizardText::kPromptTarget, WizardText::kPromptName};
    if (tgSheet >= 1 && tgSheet <= 3) {
        // The wanted tab first, so the page control never passes through another page.
        PageControl1->setTabVisible(tgSheet - 1, true);
        PageControl1->setCurrentIndex(tgSheet - 1);
    }
    // For an out-of-range value such as 0, tgSheet - 1 matches no index, so all three tabs are
    // hidden.
    for (int i = 0; i < 3; ++i) {
        if (i != tgSheet - 1)
            PageControl1->setTabVisible(i, false);
    }
    // Any page change disables 完了 and enables 次へ, so page 3's name check must pass again.
    sbOK->setEnabled(false);
    Next_Btn->setEnabled(true);
    updateDefaultButton();
    if (tgSheet < 1 || tgSheet > 3)
        return;
    Prior_Btn->setEnabled(tgSheet != 1);
    setStatusText(prompts[tgSheet - 1]);
    // Before the dialog is shown, showEvent does the focusing instead.
    if (isVisible())
        focusFirstField();
}

int ProfileWizardBase::activePage() const {
    return PageControl1->currentIndex() + 1;
}

int ProfileWizardBase::sourceMode() const {
    // Any index but 1, including -1 when there is no tab, counts as directory mode.
    return PageControl_from_mode->currentIndex() == 1 ? 1 : 0;
}

ProfileMode ProfileWizardBase::profileMode() const {
    return sourceMode() == 1 ? ProfileMode::FileList : ProfileMode::Directory;
}

QString ProfileWizardBase::statusText() const {
    return m_statusPanel1->text();
}

// The status text may hold the name of a file under the pointer: one line, never turned around.
void ProfileWizardBase::setStatusText(const QString& text) {
    m_statusPanel1->setText(shownName(text));
}

void ProfileWizardBase::Prior_BtnClick() {
    const int page = activePage();
    // On page 1 the click does nothing.
    if (page == 2 || page == 3)
        RE_ActiveSheet(page - 1);
}

void ProfileWizardBase::Next_BtnClick() {
    // A page's check must pass before the wizard moves on; a failed check has already shown its
    // message, and the page stays.
    switch (activePage()) {
    case 1:
        if (sourceMode() == 0 ? checkSourceDirectory() : checkSourceFiles())
            RE_ActiveSheet(2);
        break;
    case 2:
        if (checkTargetPage())
            RE_ActiveSheet(3);
        break;
    case 3:
        // Page 3 has no next page: a good name enables 完了, disables 次へ and moves the focus to 完了,
        // so Return then presses it.
        if (checkName()) {
            sbOK->setEnabled(true);
            Next_Btn->setEnabled(false);
            updateDefaultButton();
            sbOK->setFocus(Qt::OtherFocusReason);
        }
        break;
    default:
        break;
    }
}

// --- Field actions ---------------------------------------------------------------------------------------------

void ProfileWizardBase::browseIntoField(LabeledEdit* edit) {
    // The folder dialog opens at the mouse pointer and starts from the field's whole text.
    const QPoint at = QCursor::pos();
    const QString start = edit->text();
    QString folder;
    if (!BrowseForFolder(edit->toolTip(), start, folder, at.x(), at.y()))
        return;
    // Example: text C:\a and chosen folder C:\b give C:\a,C:\b; an empty field gets just C:\b.
    edit->setText(edit->text().isEmpty() ? folder : edit->text() + u',' + folder);
}

// The list belongs to the name in the name field and is stored at once, so it is there when that name's
// profile is edited, even if this wizard is cancelled.
void ProfileWizardBase::addExcludedDirectory() {
    // Browsing starts from the source directory field; a folder already listed is ignored and
    // nothing is written.
    const QPoint at = QCursor::pos();
    const QString start = FromDir_Edit->text();
    QString folder;
    if (!BrowseForFolder(OutDir_Memo->toolTip(), start, folder, at.x(), at.y()))
        return;
    if (OutDir_Memo->containsLine(folder))
        return;
    // Appending fires textChanged, so m_ownExclusions takes the new line too.
    OutDir_Memo->appendLine(folder);
    try {
        // The list is written under the name now in the field; a failed write is shown, and the
        // line stays in the memo.
        WriteNameList(BkName_Edit->text() + kOutDirSuffix, WizardText::kStoredListLimit, OutDir_Memo->lines());
    } catch (const AppError& error) {
        MessageBox::critical(this, error.text());
    }
}

// A name with a stored list shows that list, whole: a shorter read would lose the rest of it when the profile is
// stored. Any other name (a new one, or one typed on the way to it) shows the folders the user chose, which
// would otherwise be dropped without a word and backed up after all.
void ProfileWizardBase::reloadExcludedDirectories() {
    // Example: typing a new name Dai letter by letter checks D, Da and Dai; none has a section, so
    // each shows m_ownExclusions, and the user's folders survive the typing.
    const QString section = BkName_Edit->text() + kOutDirSuffix;
    if (!IniFile(SettingsFile).hasSection(section)) {
        showExclusions(m_ownExclusions);
        return;
    }
    QStringList list;
    ReadNameList(section, WizardText::kStoredListLimit, list);
    showExclusions(list);
}

void ProfileWizardBase::showExclusions(const QStringList& lines) {
    // The flag is raised around setLines so the textChanged handler, which runs during it, does
    // not take this list for the user's own.
    m_showingExclusions = true;
    OutDir_Memo->setLines(lines);
    m_showingExclusions = false;
}

void ProfileWizardBase::addSourceFile() {
    const QString path =
        SelectOpenFile(WizardText::kSelectSourceFileTitle, QString(), WizardText::kSelectSourceFileExt, QString());
    // A cancelled dialog gives an empty path, and a file already listed is not added twice.
    if (path.isEmpty() || FromFiles_Memo->containsLine(path))
        return;
    FromFiles_Memo->appendLine(path);
}

void ProfileWizardBase::fillSourceForEdit(const TDirBuckupInfo& info, const QStringList& exclusions) {
    m_editedName = info.ActionName;
    // m_editedIndex takes Now_Pro as it is now, and editedProfileName uses m_editedName only while
    // Now_Pro still equals it, so Now_Pro must already hold the edited index.
    m_editedIndex = Now_Pro;
    FromDir_Edit->setText(info.FromDir);
    // Setting the name fires reloadExcludedDirectories; the lines set next replace whatever it
    // showed.
    BkName_Edit->setText(info.ActionName);
    Ext_Edit->setText(info.JOGAI_EXT);
    OutDir_Memo->setLines(exclusions);
    m_ownExclusions = exclusions;
    PageControl_from_mode->setCurrentIndex(0);
    if (profileModeOf(info) == ProfileMode::FileList) {
        QStringList files;
        ReadNameList(info.ActionName + kFilesDirSuffix, WizardText::kEditFilesLimit, files);
        FromDir_Edit->clear();
        Ext_Edit->clear();
        // Clearing fires textChanged with the flag down, so the user's own exclusions for a
        // file-list profile end up empty.
        OutDir_Memo->clear();
        FromFiles_Memo->setLines(files);
        PageControl_from_mode->setCurrentIndex(1);
    }
}

// --- Checks and storing ----------------------------------------------------------------------------------------

bool ProfileWizardBase::fail(const QString& message) {
    // Returns false so that a check can end with return fail(...).
    MessageBox::information(this, message);
    return false;
}

bool ProfileWizardBase::checkSourceDirectory() {
    const QString source = FromDir_Edit->text();
    if (source.isEmpty())
        return fail(WizardText::kSourceDirEmpty);
    if (!QFileInfo(source).isDir())
        return fail(WizardText::kSourceDirMissing);
    return true;
}

bool ProfileWizardBase::checkSourceFiles() {
    const QStringList files = FromFiles_Memo->lines();
    if (files.isEmpty())
        return fail(WizardText::kSourceFilesEmpty);
    for (const QString& file : files) {
        // Every line must name an existing file, e.g. a.txt followed by an empty line fails at the
        // empty line.
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return fail(WizardText::kSourceFileMissing);
    }
    return true;
}

bool ProfileWizardBase::checkName() {
    const QString name = BkName_Edit->text();
    // The checks run in order (empty, not storable, taken) and only the first failure is shown.
    if (name.isEmpty())
        return fail(WizardText::kNameEmpty);
    if (!isStorableProfileName(name))
        return fail(WizardText::nameNotStorable(name));
    // Two profiles whose names differ only in letter case would be one profile to every lookup: a run or a
    // delete of one would reach the other. An edit may keep its own name in another case.
    const QString edited = editedProfileName();
    const bool ownName = !edited.isEmpty() && name.compare(edited, Qt::CaseInsensitive) == 0;
    // Example: editing Daily and typing DAILY skips the taken check; typing a name another profile
    // has fails.
    if (!ownName && indexOfProfile(name) >= 0)
        return fail(WizardText::nameTaken(name));
    return true;
}

QString ProfileWizardBase::editedProfileName() const {
    if (Now_Pro < 0)
        return QString();
    if (!m_editedName.isEmpty() && m_editedIndex == Now_Pro)
        return m_editedName;
    // When the remembered index no longer matches, the name at Now_Pro is used; an index past the
    // end gives an empty string.
    return ProfileNames.value(Now_Pro);
}

bool ProfileWizardBase::storeEditedProfile(const QString& name, const QString& definition) {
    const ProfileMode mode = profileMode();
    // The stored list follows the tab shown: the exclusions in directory mode, the files in file
    // mode.
    const QStringList list = mode == ProfileMode::Directory ? OutDir_Memo->lines() : FromFiles_Memo->lines();
    const QString edited = editedProfileName();
    // Copies of the shown table are put back if storing throws, so the wizard keeps showing what
    // it showed.
    const QStringList shownNames = ProfileNames;
    const QStringList shownDefinitions = ProfileDefinitions;
    try {
        // The table as it is on disk now, so that what another program copy stored meanwhile stays; the edited
        // profile is found by its name (one deleted meanwhile is stored anew).
        loadProfileTable();
        // The name is checked again against the reloaded table, so a name another copy took
        // meanwhile is refused.
        if (!checkName())
            return false;
        // Index -1 stores a new profile; an edit passes the index its name has in the reloaded
        // table.
        storeProfile(edited.isEmpty() ? -1 : indexOfProfile(edited), name, definition, mode, list);
    } catch (const AppError& error) {
        ProfileNames = shownNames;
        ProfileDefinitions = shownDefinitions;
        MessageBox::critical(this, error.text());
        return false;
    }
    return true;
}
