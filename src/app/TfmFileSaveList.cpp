// The main window's profile list: start-up and shut-down, loading, deleting, ordering and selecting profiles,
// and the window state the run commands read and write.
#include "app/MainWindowHistory.h"
#include "app/RunOrchestrator.h"
#include "app/TfmFileSave.h"
#include "cloud/ObjectTransfer.h"
#include "settings/AppError.h"
#include "settings/IniFile.h"
#include "settings/MainListState.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "settings/WindowPosition.h"
#include "ui/ListMoves.h"
#include "ui/MessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/ShownText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace {

// Fast mode is sky blue (0xF0CAA6 with blue in the high byte), full scan yellow.
const QColor kFastColour(0xA6, 0xCA, 0xF0);
const QColor kFullScanColour(Qt::yellow);

} // namespace

void TfmFileSave::FormCreate() {
    // Changes of the settings file by others are gathered for a moment: a writer replaces the file once per
    // key.
    m_settingsWatcher = new QFileSystemWatcher(this);
    m_reloadTimer = new QTimer(this);
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(200);
    connect(m_settingsWatcher, &QFileSystemWatcher::fileChanged, m_reloadTimer, qOverload<>(&QTimer::start));
    connect(m_settingsWatcher, &QFileSystemWatcher::directoryChanged, m_reloadTimer, qOverload<>(&QTimer::start));
    connect(m_reloadTimer, &QTimer::timeout, this, [this] {
        watchSettingsFile();
        // Not under a run: the run walks the list as it is.
        if (m_orchestrator->IsRunning())
            m_reloadTimer->start();
        else
            reloadIfChangedOnDisk();
    });
    setCopyModeColour(true);
    ErrNetDir.clear();
    qInfoLines.clear();
    if (!LoadProfileList())
        sb_NewClick();
    RestoreWindowPosition(this, DefaultPlacementRect);
}

void TfmFileSave::FormDestroy() {
    if (m_destroyed)
        return;
    m_destroyed = true;
    // The program is ending because the settings folder is missing: there is nowhere to write.
    if (SettingsFile.isEmpty() || m_settingsFolderFailed)
        return;
    try {
        saveWindowPosition(this);
        writeIniInt(Ini::fmFileSave::Section, Ini::fmFileSave::LAST_INDEX, SelectedIndex());
        writeIniInt(Ini::fmFileSave::Section, Ini::fmFileSave::COPY_MODE, m_fastMode ? 0 : 1);
    } catch (const AppError& error) {
        MessageBox::critical(nullptr, error.text());
    }
}

bool TfmFileSave::LoadProfileList() {
    m_settingsFolderFailed = !resolveSettingsPaths();
    if (m_settingsFolderFailed) {
        MessageBox::information(nullptr, settingsFolderErrorText());
        // The program ends as soon as it reaches its event loop; start-up finishes first. Tied to this window:
        // once exit() is called every event loop returns at once, which must not outlive a window already gone.
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(1); });
    }

    readIdNameList(Ini::File_Action::Section, Ini::File_Action::Limit, ProfileDefinitions, ProfileNames);
    const MainListState state = loadMainListState(ProfileNames);

    ckl_ActionName->clear();
    for (qsizetype i = 0; i < ProfileNames.size(); ++i) {
        auto* item = new QListWidgetItem(ProfileNames.at(i), ckl_ActionName);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(state.checked.at(i) ? Qt::Checked : Qt::Unchecked);
    }
    ShowLastRuns(ckl_ActionName);

    if (state.selected >= 0) {
        SetSelectedIndex(state.selected);
        const QString name = ckl_ActionName->item(state.selected)->text();
        SetSaveButtonCaption(name);
        const QString last = readIniString(Ini::LAST_UpDateTime::Section, name);
        if (!last.isEmpty() && m_fastMode)
            SetStatusText(QStringLiteral("前回バックアップした ") + last +
                          QStringLiteral(" より以降に作成、もしくは更新されたファイルのみ"));
        else
            SetStatusText(QStringLiteral("前回バックアップした日時より以降に作成、もしくは更新されたファイルのみ"));
    }

    rebuildCopyPopup();

    ReadNameList(Ini::J_Group_NameList::Section, Ini::J_Group_NameList::Limit, GroupNames);
    sb_Menu->setEnabled(!ProfileDefinitions.isEmpty());

    BACKUP_TEMP_SIZE = state.backupTempSize;
    markBackupTempItem();
    rebuildGroupPopup();
    m_shownTable = {ProfileNames, ProfileDefinitions, GroupNames};
    watchSettingsFile();
    return !ProfileDefinitions.isEmpty();
}

// The file is replaced, not rewritten, at every change: its folder is watched for the new one.
void TfmFileSave::watchSettingsFile() {
    if (!m_settingsWatcher || SettingsFolder.isEmpty())
        return;
    if (!m_settingsWatcher->directories().contains(SettingsFolder))
        m_settingsWatcher->addPath(SettingsFolder);
    if (QFileInfo::exists(SettingsFile) && !m_settingsWatcher->files().contains(SettingsFile))
        m_settingsWatcher->addPath(SettingsFile);
}

// An unreadable file reads as empty: it must not pass for a table without profiles.
TfmFileSave::StoredTable TfmFileSave::readStoredTable() const {
    if (const std::optional<QString> problem = IniFile(SettingsFile).readProblem())
        throw AppError(settingsFileReadErrorText(*problem));
    StoredTable table;
    readIdNameList(Ini::File_Action::Section, Ini::File_Action::Limit, table.definitions, table.names);
    ReadNameList(Ini::J_Group_NameList::Section, Ini::J_Group_NameList::Limit, table.groups);
    return table;
}

bool TfmFileSave::reloadIfChangedOnDisk() {
    if (SettingsFile.isEmpty() || m_settingsFolderFailed)
        return false;
    StoredTable stored;
    try {
        stored = readStoredTable();
    } catch (const AppError&) {
        // Half a change or an unreadable file: the next change tells again.
        return false;
    }
    if (stored == m_shownTable)
        return false;
    reloadKeepingMarks();
    return true;
}

// A load resets the order, the marks and the selection to the stored ones; a change made elsewhere should not
// take the user's unsaved order, marks, selection or status text away. Profiles new to the list follow at its end.
void TfmFileSave::reloadKeepingMarks() {
    QHash<QString, Qt::CheckState> marks;
    QStringList order;
    for (int i = 0; i < ckl_ActionName->count(); ++i) {
        marks.insert(ckl_ActionName->item(i)->text(), ckl_ActionName->item(i)->checkState());
        order.append(ckl_ActionName->item(i)->text());
    }
    const int selected = SelectedIndex();
    const QString selectedName = selected >= 0 ? ckl_ActionName->item(selected)->text() : QString();
    const QString saveCaption = SaveButtonCaption();
    const QString status = statusText();
    LoadProfileList();
    int place = 0;
    for (const QString& name : std::as_const(order)) {
        for (int i = place; i < ckl_ActionName->count(); ++i) {
            if (ckl_ActionName->item(i)->text() == name) {
                ckl_ActionName->insertItem(place++, ckl_ActionName->takeItem(i));
                break;
            }
        }
    }
    rebuildCopyPopup();
    for (int i = 0; i < ckl_ActionName->count(); ++i) {
        QListWidgetItem* item = ckl_ActionName->item(i);
        const auto mark = marks.constFind(item->text());
        if (mark != marks.constEnd())
            item->setCheckState(*mark);
    }
    if (!selectedName.isEmpty()) {
        for (int i = 0; i < ckl_ActionName->count(); ++i) {
            if (ckl_ActionName->item(i)->text() == selectedName)
                SetSelectedIndex(i);
        }
    }
    if (indexOfProfile(saveCaption) >= 0)
        SetSaveButtonCaption(saveCaption);
    SetStatusText(status);
}

// The stored size's item is the default item, shown bold; it moves only at a load.
void TfmFileSave::markBackupTempItem() {
    const std::pair<QAction*, qint32> items[] = {{temp_Non, 0},        {temp_1M, 1000000},   {temp_10M, 10000000},
                                                 {temp_20M, 20000000}, {temp_50M, 50000000}, {temp_100M, 100000000}};
    for (const auto& [action, value] : items) {
        QFont font = action->font();
        font.setBold(value == BACKUP_TEMP_SIZE);
        action->setFont(font);
    }
}

void TfmFileSave::rebuildCopyPopup() {
    QStringList items;
    for (int i = 0; i < ckl_ActionName->count(); ++i)
        items.append(ckl_ActionName->item(i)->text());
    BuildPopupMenu(30, Copy_Popup, items, [this](QAction* item) { RunProfileFromMenu(popupItemCaption(item)); });
}

void TfmFileSave::rebuildGroupPopup() {
    BuildPopupMenu(20, Group_Popup, GroupNames, [this](QAction* item) { RunGroupFromMenu(popupItemCaption(item)); });
}

void TfmFileSave::setCopyModeColour(bool fast) {
    m_fastMode = fast;
    QPalette pal = pnl_Copy_Mode->palette();
    pal.setColor(QPalette::Window, fast ? kFastColour : kFullScanColour);
    pnl_Copy_Mode->setPalette(pal);
    // The tool bar is drawn by a style sheet, which would paint over the palette.
    pnl_Copy_Mode->setStyleSheet(
        QStringLiteral("QFrame#pnl_Copy_Mode { background-color: %1; border: 1px solid #404040; }")
            .arg(pal.color(QPalette::Window).name()));
}

bool TfmFileSave::refuseWhileRunning() {
    if (!m_orchestrator->IsRunning() && !m_toolRunning)
        return false;
    QApplication::beep();
    return true;
}

void TfmFileSave::Delete1Click() {
    const int index = SelectedIndex();
    if (index < 0 || refuseWhileRunning())
        return;
    const QString name = ckl_ActionName->item(index)->text();
    if (MessageBox::question(this, shownName(name) + QStringLiteral("を削除しますか？ ")) != QMessageBox::Yes)
        return;
    delete ckl_ActionName->takeItem(index);
    bool changedElsewhere = false;
    try {
        // The table as it is on disk now: what another program copy stored since the last load stays.
        const StoredTable stored = readStoredTable();
        changedElsewhere = !(stored == m_shownTable);
        ProfileNames = stored.names;
        ProfileDefinitions = stored.definitions;
        const int position = indexOfName(ProfileNames, name);
        if (position >= 0) {
            ProfileNames.removeAt(position);
            if (position < ProfileDefinitions.size())
                ProfileDefinitions.removeAt(position);
        }
        WriteIdNameList(Ini::File_Action::Section, Ini::File_Action::Limit, ProfileDefinitions, ProfileNames);
        m_shownTable = {ProfileNames, ProfileDefinitions, stored.groups};
    } catch (const AppError& error) {
        MessageBox::critical(this, error.text());
    }
    if (changedElsewhere)
        reloadKeepingMarks();
}

void TfmFileSave::item_save_vieweClick() {
    if (refuseWhileRunning())
        return;
    QStringList checked;
    QStringList names;
    QStringList definitions;
    try {
        // The order of the list, over the table as it is on disk now: profiles stored by another program copy
        // since the last load follow at the end instead of being dropped.
        const StoredTable stored = readStoredTable();
        ProfileNames = stored.names;
        ProfileDefinitions = stored.definitions;
        const qsizetype count = qMin(ProfileNames.size(), ProfileDefinitions.size());
        QList<bool> taken(count, false);
        const auto take = [&](qsizetype position) {
            taken[position] = true;
            names.append(ProfileNames.at(position));
            definitions.append(ProfileDefinitions.at(position));
        };
        for (int i = 0; i < ckl_ActionName->count(); ++i) {
            const QListWidgetItem* item = ckl_ActionName->item(i);
            if (item->checkState() == Qt::Checked)
                checked.append(item->text());
            for (qsizetype position = 0; position < count; ++position) {
                if (!taken[position] && ProfileNames.at(position).compare(item->text(), Qt::CaseInsensitive) == 0) {
                    take(position);
                    break;
                }
            }
        }
        for (qsizetype position = 0; position < count; ++position) {
            if (!taken[position])
                take(position);
        }
        if (!names.isEmpty()) {
            WriteIdNameList(Ini::File_Action::Section, Ini::File_Action::Limit, definitions, names);
            saveCheckedProfiles(checked);
        }
    } catch (const AppError& error) {
        MessageBox::critical(this, error.text());
    }
    LoadProfileList();
}

void TfmFileSave::ckl_ActionNameDragDrop(QObject* source, const QPoint& position) {
    if (m_orchestrator->IsRunning())
        return;
    MoveCheckListItem(ckl_ActionName, source, position.x(), position.y());
}

void TfmFileSave::S3_fileClick() {
    for (int i = 0; i < ckl_ActionName->count(); ++i) {
        QListWidgetItem* item = ckl_ActionName->item(i);
        if (item->text().contains(QStringLiteral("_S3")))
            item->setCheckState(Qt::Checked);
    }
}

QPoint TfmFileSave::popupPosition() const {
    return QCursor::pos();
}

void TfmFileSave::sb_MenuClick() {
    Copy_Popup->popup(popupPosition());
}

void TfmFileSave::sb_groupClick() {
    Group_Popup->popup(popupPosition());
}

void TfmFileSave::Close_BtnClick() {
    close();
}

void TfmFileSave::closeEvent(QCloseEvent* event) {
    // The run's code is still on the stack below this event: the window must outlive it.
    if (m_orchestrator->IsRunning()) {
        event->ignore();
        MessageBox::information(this, QStringLiteral("バックアップの実行中は終了できません。\r\n"
                                                     "「中止」でバックアップを止めてから閉じてください"));
        return;
    }
    // A download of the bucket viewer ends with the program: the user says so first, and the window closes once
    // the download has let go of its windows.
    if (const StopDownloads stop = confirmStopDownloads(this); stop != StopDownloads::NoneUnderWay) {
        event->ignore();
        if (stop == StopDownloads::Stopping)
            afterDownloadsEnded(this, [this] { close(); });
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

// --- RunWindowState --------------------------------------------------------------------------------------------

// Captions and status texts hold profile names and paths: shown on one line, never turned around.
void TfmFileSave::SetCaption(const QString& caption) {
    setWindowTitle(shownName(caption));
}

void TfmFileSave::SetStatusText(const QString& text) {
    m_host.SetStatusTextNow(text);
}

QString TfmFileSave::SaveButtonCaption() const {
    return Save_Btn->property("caption").toString();
}

void TfmFileSave::SetSaveButtonCaption(const QString& caption) {
    Save_Btn->setProperty("caption", caption);
    showSaveButtonCaption(caption);
}

void TfmFileSave::SetInfoEnabled(bool enabled) {
    sb_Info->setEnabled(enabled);
}

void TfmFileSave::SetErrEnabled(bool enabled) {
    sb_Err->setEnabled(enabled);
}

int TfmFileSave::ItemCount() const {
    return ckl_ActionName->count();
}

QString TfmFileSave::ItemText(int index) const {
    const QListWidgetItem* item = ckl_ActionName->item(index);
    return item ? item->text() : QString();
}

bool TfmFileSave::ItemChecked(int index) const {
    const QListWidgetItem* item = ckl_ActionName->item(index);
    return item && item->checkState() == Qt::Checked;
}

int TfmFileSave::SelectedIndex() const {
    const QList<QListWidgetItem*> selected = ckl_ActionName->selectedItems();
    return selected.isEmpty() ? -1 : ckl_ActionName->row(selected.first());
}

void TfmFileSave::SetSelectedIndex(int index) {
    if (index < 0 || index >= ckl_ActionName->count()) {
        ckl_ActionName->clearSelection();
        ckl_ActionName->setCurrentRow(-1);
        return;
    }
    ckl_ActionName->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

RunWindowState::CopyMode TfmFileSave::GetCopyMode() const {
    return m_fastMode ? CopyMode::Fast : CopyMode::FullScan;
}

qint64 TfmFileSave::BackupTempSize() const {
    return BACKUP_TEMP_SIZE;
}
