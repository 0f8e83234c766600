/*
 * Builds the on-premises backup wizard on top of ProfileWizardBase. It has a target-directory
 * page, a name page with an editable group box, and a lower splitter that lists the files of the
 * source and target directories as their fields change. Group names start from GroupNames, and
 * double-clicking the group field edits them and stores them in the settings at once.
 * checkTargetPage guards leaving the target page. sbOKClick repeats the checks that fit the source
 * mode, then checks the name, stores the definition from composeDefinition and closes the dialog
 * with accept.
 */
#include "wizards/TfmBkSetup.h"

#include "engine/EngineTexts.h"
#include "engine/SourceSelection.h"
#include "settings/AppError.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "settings/WindowPosition.h"
#include "ui/MessageBox.h"
#include "ui/ShownText.h"
#include "ui/TList_Dlg.h"
#include "wizards/WizardControls.h"
#include "wizards/WizardTexts.h"

#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Settings section of the group name list; group_ComboBoxDblClick reads and writes it at index 0.
const QString& kGroupSection = Ini::J_Group_NameList::Section;

} // namespace

TfmBkSetup::TfmBkSetup(QWidget* parent)
    : ProfileWizardBase(QStringLiteral("fmBkSetup"), QStringLiteral("バックアップウイザード"), parent) {
    // The pages come first: buildFileLists connects ToDir_Edit, so the target page must already
    // have made it, and buildNamePage places BkName_Edit, which the base provides.
    buildTargetPage();
    buildNamePage();
    finishLayout(buildFileLists());
    // Designed client area.
    resize(1238, 698);

    // Created-form step, the parts of this window.
    setGroupItems(GroupNames);
    // setGroupItems keeps the box's still-empty text, so the default group name is set afterwards;
    // fillForEdit overwrites it when a profile is edited.
    group_ComboBox->setEditText(QStringLiteral("グループ01"));
}

// Program end: the window stores its place.
TfmBkSetup::~TfmBkSetup() {
    try {
        saveWindowPosition(this);
    } catch (const AppError&) {
        // A settings file that cannot be written must not stop the program from closing.
    }
}

void TfmBkSetup::buildTargetPage() {
    auto* grid = new QGridLayout(TabSheet2);
    ToDir_Edit = new LabeledEdit(QStringLiteral("2.コピー先のディレクトリ"), TabSheet2);
    ToDir_Edit->setObjectName(QStringLiteral("ToDir_Edit"));
    ToDir_Edit->setToolTip(QStringLiteral("2.コピー先のディレクトリを指定してください(ダブルクリック)"));
    sbToDir = WizardButton(TabSheet2, "sbToDir", QStringLiteral("参照"));
    grid->addWidget(ToDir_Edit->EditLabel, 0, 0, 1, 2);
    grid->addWidget(ToDir_Edit, 1, 0);
    grid->addWidget(sbToDir, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(2, 1);
    // Double-clicking the field and pressing the button both open the same folder chooser for
    // ToDir_Edit.
    connect(ToDir_Edit, &LabeledEdit::doubleClicked, this, [this] { browseIntoField(ToDir_Edit); });
    connect(sbToDir, &QPushButton::clicked, this, [this] { browseIntoField(ToDir_Edit); });
}

void TfmBkSetup::buildNamePage() {
    auto* grid = new QGridLayout(TabSheet3);
    Label_Group = new QLabel(QStringLiteral("グループ名"), TabSheet3);
    Label_Group->setObjectName(QStringLiteral("Label_Group"));
    group_ComboBox = new QComboBox(TabSheet3);
    group_ComboBox->setObjectName(QStringLiteral("group_ComboBox"));
    group_ComboBox->setEditable(true);
    // Stored exactly as typed: no completion that changes letter case, no typed text added to the items.
    group_ComboBox->setCompleter(nullptr);
    group_ComboBox->setInsertPolicy(QComboBox::NoInsert);
    group_ComboBox->setToolTip(QStringLiteral("ダブルクリックでグループを編集できます"));
    group_ComboBox->setMinimumWidth(300);
    // The filter sits on the box's line edit, not on the box, because that is the widget that
    // receives the double-click; see eventFilter.
    group_ComboBox->lineEdit()->installEventFilter(this);
    Label_Group->setBuddy(group_ComboBox);
    grid->addWidget(BkName_Edit->EditLabel, 0, 0);
    grid->addWidget(BkName_Edit, 1, 0);
    grid->addWidget(Label_Group, 2, 0);
    grid->addWidget(group_ComboBox, 3, 0, Qt::AlignLeft);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(4, 1);
}

QWidget* TfmBkSetup::buildFileLists() {
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    // side builds one half of the splitter, a raised title over a file list, and writes both
    // pointers back through its reference arguments, so FileListTitle1/FileListBox1 and then the
    // second pair are set.
    const auto side = [this](const char* titleName, const QString& title, const char* listName, const QString& hint,
                             QLabel*& titleLabel, FileListBox*& list) {
        auto* panel = new QWidget(Splitter1);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        titleLabel = new QLabel(title, panel);
        titleLabel->setObjectName(QString::fromLatin1(titleName));
        titleLabel->setFrameShape(QFrame::Panel);
        titleLabel->setFrameShadow(QFrame::Raised);
        list = new FileListBox(panel);
        list->setObjectName(QString::fromLatin1(listName));
        list->setToolTip(hint);
        layout->addWidget(titleLabel);
        layout->addWidget(list, 1);
        Splitter1->addWidget(panel);
        // The pointer is copied into the connection so the hover slot names the list that sent the
        // signal, and showEntryStatus reads that list's folder.
        FileListBox* target = list;
        connect(list, &FileListBox::entryHovered, this,
                [this, target](const QString& entry) { showEntryStatus(target, entry); });
    };
    side("FileListTitle1", QStringLiteral(" バックアップ元ディレクトリのファイル"), "FileListBox1",
         QStringLiteral("コピー元のファイルです"), FileListTitle1, FileListBox1);
    side("FileListTitle2", QStringLiteral(" バックアップ先ディレクトリのファイル"), "FileListBox2",
         QStringLiteral("コピー先のファイルです"), FileListTitle2, FileListBox2);
    Splitter1->setSizes({619, 619});

    // Every edit of a path field is passed on; setDirectory ignores text that is not an existing
    // folder, so while a path is half typed the list keeps the last valid folder.
    connect(FromDir_Edit, &QLineEdit::textChanged, FileListBox1, &FileListBox::setDirectory);
    connect(ToDir_Edit, &QLineEdit::textChanged, FileListBox2, &FileListBox::setDirectory);
    return Splitter1;
}

void TfmBkSetup::showEntryStatus(FileListBox* list, const QString& entry) {
    // The status line shows the hovered entry's size and time, or only the folder when
    // FileEntryStatusText finds no positive size.
    setStatusText(FileEntryStatusText(list->directory(), entry, QLocale()));
}

bool TfmBkSetup::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the double-click, so the line edit does not also select a word;
    // every other event goes to the base filter.
    if (watched == group_ComboBox->lineEdit() && event->type() == QEvent::MouseButtonDblClick) {
        group_ComboBoxDblClick();
        return true;
    }
    return ProfileWizardBase::eventFilter(watched, event);
}

// --- Groups ----------------------------------------------------------------------------------------------------

void TfmBkSetup::setGroupItems(const QStringList& groups) {
    // clear() also empties an editable box's text, so the text is saved and put back: with text
    // Work and groups {A, B}, the box ends with items A, B and still shows Work.
    const QString text = group_ComboBox->currentText();
    group_ComboBox->clear();
    group_ComboBox->addItems(groups);
    group_ComboBox->setEditText(text);
}

QStringList TfmBkSetup::groupItems() const {
    QStringList items;
    for (int i = 0; i < group_ComboBox->count(); ++i)
        items << group_ComboBox->itemText(i);
    return items;
}

// The edited names are the program's groups at once, as long as one is left.
void TfmBkSetup::group_ComboBoxDblClick() {
    // The groups as stored now: another program copy may have changed them since the wizard opened.
    QStringList stored;
    // The stored list replaces the items only when it has names; an empty list leaves the box's
    // current items to be edited.
    ReadNameList(kGroupSection, 0, stored);
    if (!stored.isEmpty())
        setGroupItems(stored);
    // EditNameList opens at the mouse position with the current items, and its result replaces
    // them while the typed text stays.
    setGroupItems(EditNameList(QStringLiteral("グループ"), QCursor::pos(), groupItems()));
    // An edit that leaves no group writes nothing and keeps GroupNames as it was.
    if (group_ComboBox->count() < 1)
        return;
    // GroupNames is updated before the write, so if the write fails the new names stay in use for
    // this run and an error message is shown.
    GroupNames = groupItems();
    try {
        WriteNameList(kGroupSection, 0, GroupNames);
    } catch (const AppError& error) {
        MessageBox::critical(this, error.text());
    }
}

// --- Edit, checks, completion ----------------------------------------------------------------------------------

void TfmBkSetup::fillForEdit(int index, const TDirBuckupInfo& info, const QStringList& exclusions) {
    // Now_Pro records which profile is being edited; the source fields are filled by the shared
    // fillSourceForEdit.
    Now_Pro = index;
    ToDir_Edit->setText(info.ToDir);
    // The group text is set even when it is not among the items, because the box is editable and
    // inserts nothing.
    group_ComboBox->setEditText(info.GROUP_NAME);
    fillSourceForEdit(info, exclusions);
}

bool TfmBkSetup::checkTargetPage() {
    const QString target = ToDir_Edit->text();
    if (target.isEmpty())
        return fail(WizardText::kTargetEmpty);
    if (target == FromDir_Edit->text())
        return fail(WizardText::kSameDirectoryOnPage);
    // A backup inside its own source would be copied into itself by every run.
    if (sourceMode() == 0 && !targetInsideSource(FromDir_Edit->text(), target).isEmpty())
        return fail(kTextTargetInsideSource);
    // A missing target may be created: answering Yes calls mkpath, and a failed mkpath shows an
    // error; answering No shows nothing.
    if (!QFileInfo(target).isDir()) {
        if (MessageBox::question(this, targetMissingQuestion(shownName(target))) == QMessageBox::Yes &&
            !QDir().mkpath(target))
            MessageBox::critical(this, shownName(target) + kTextCannotCreateSuffix);
    }
    // The folder is tested again after the attempt, so the result is true only if it exists now,
    // for example after mkpath has made C:/backup/new.
    return QFileInfo(target).isDir();
}

QString TfmBkSetup::composeDefinition() const {
    // On-premises profiles have no folder part, hence the empty string; the chosen group and the
    // whole list of groups are passed along.
    return composeProfileDefinition(ProfileKind::OnPremises, profileMode(), FromDir_Edit->text(), ToDir_Edit->text(),
                                    QString(), Ext_Edit->text(), group_ComboBox->currentText(), groupItems());
}

void TfmBkSetup::sbOKClick() {
    // Directory mode repeats the target page's same-directory and inside-source checks; file mode
    // instead needs a non-empty target that is already a folder.
    if (sourceMode() == 0) {
        if (!checkSourceDirectory())
            return;
        if (ToDir_Edit->text() == FromDir_Edit->text()) {
            fail(WizardText::kSameDirectory);
            return;
        }
        if (!targetInsideSource(FromDir_Edit->text(), ToDir_Edit->text()).isEmpty()) {
            fail(kTextTargetInsideSource);
            return;
        }
    } else {
        if (!checkSourceFiles())
            return;
        if (ToDir_Edit->text().isEmpty()) {
            fail(WizardText::kTargetEmpty);
            return;
        }
        if (!QFileInfo(ToDir_Edit->text()).isDir()) {
            fail(WizardText::kTargetMissing);
            return;
        }
    }
    // The name is checked only after source and target pass; if storeEditedProfile returns false,
    // the dialog stays open.
    if (!checkName())
        return;
    if (!storeEditedProfile(BkName_Edit->text(), composeDefinition()))
        return;
    accept();
}
