// The main window's profile list: start-up and shut-down, loading, deleting, ordering and selecting profiles,
// and the window state the run commands read and write.
#include "app/RunOrchestrator.h"
#include "app/TfmFileSave.h"
#include "settings/AppError.h"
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

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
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
        SaveWindowPosition(this);
        WriteIniInt(Ini::fmFileSave::Section, Ini::fmFileSave::LAST_INDEX, SelectedIndex());
        WriteIniInt(Ini::fmFileSave::Section, Ini::fmFileSave::COPY_MODE, m_fastMode ? 0 : 1);
    } catch (const AppError& error) {
        MessageBox::critical(nullptr, error.text());
    }
}

bool TfmFileSave::LoadProfileList() {
    m_settingsFolderFailed = !ResolveSettingsPaths();
    if (m_settingsFolderFailed) {
        MessageBox::information(nullptr, SettingsFolderErrorText());
        // The program ends as soon as it reaches its event loop; start-up finishes first. Tied to this window:
        // once exit() is called every event loop returns at once, which must not outlive a window already gone.
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(1); });
    }

    ReadIdNameList(Ini::File_Action::Section, Ini::File_Action::Limit, ProfileDefinitions, ProfileNames);
    const MainListState state = LoadMainListState(ProfileNames);

    ckl_ActionName->clear();
    for (qsizetype i = 0; i < ProfileNames.size(); ++i) {
        auto* item = new QListWidgetItem(ProfileNames.at(i), ckl_ActionName);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(state.checked.at(i) ? Qt::Checked : Qt::Unchecked);
    }

    if (state.selected >= 0) {
        SetSelectedIndex(state.selected);
        const QString name = ckl_ActionName->item(state.selected)->text();
        SetSaveButtonCaption(name);
        const QString last = ReadIniString(Ini::LAST_UpDateTime::Section, name);
        if (!last.isEmpty() && m_fastMode)
            SetStatusText(QStringLiteral("前回バックアップした ") + last +
                          QStringLiteral(" より以降に作成、もしくは更新されたファイルのみ"));
        else
            SetStatusText(QStringLiteral("前回バックアップした日時より以降に作成、もしくは更新されたファイルのみ"));
    }

    QStringList items;
    for (int i = 0; i < ckl_ActionName->count(); ++i)
        items.append(ckl_ActionName->item(i)->text());
    BuildPopupMenu(30, Copy_Popup, items, [this](QAction* item) { RunProfileFromMenu(PopupItemCaption(item)); });

    ReadNameList(Ini::J_Group_NameList::Section, Ini::J_Group_NameList::Limit, GroupNames);
    sb_Menu->setEnabled(!ProfileDefinitions.isEmpty());

    BACKUP_TEMP_SIZE = state.backupTempSize;
    markBackupTempItem();
    rebuildGroupPopup();
    return !ProfileDefinitions.isEmpty();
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

void TfmFileSave::rebuildGroupPopup() {
    BuildPopupMenu(20, Group_Popup, GroupNames, [this](QAction* item) { RunGroupFromMenu(PopupItemCaption(item)); });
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

bool TfmFileSave::isFastCopyMode() const {
    return m_fastMode;
}

bool TfmFileSave::refuseWhileRunning() {
    if (!m_orchestrator->IsRunning())
        return false;
    QApplication::beep();
    return true;
}

void TfmFileSave::Delete1Click() {
    const int index = SelectedIndex();
    if (index < 0 || refuseWhileRunning())
        return;
    const QString name = ckl_ActionName->item(index)->text();
    if (MessageBox::question(this, name + QStringLiteral("を削除しますか？ ")) != QMessageBox::Yes)
        return;
    delete ckl_ActionName->takeItem(index);
    const int position = IndexOfName(ProfileNames, name);
    if (position >= 0) {
        ProfileNames.removeAt(position);
        if (position < ProfileDefinitions.size())
            ProfileDefinitions.removeAt(position);
    }
    try {
        WriteIdNameList(Ini::File_Action::Section, Ini::File_Action::Limit, ProfileDefinitions, ProfileNames);
    } catch (const AppError& error) {
        MessageBox::critical(this, error.text());
    }
}

void TfmFileSave::item_save_vieweClick() {
    if (refuseWhileRunning())
        return;
    QStringList checked;
    QStringList names;
    QStringList definitions;
    for (int i = 0; i < ckl_ActionName->count(); ++i) {
        const QListWidgetItem* item = ckl_ActionName->item(i);
        if (item->checkState() == Qt::Checked)
            checked.append(item->text());
        const int position = IndexOfName(ProfileNames, item->text());
        if (position >= 0 && position < ProfileDefinitions.size()) {
            names.append(ProfileNames.at(position));
            definitions.append(ProfileDefinitions.at(position));
        }
    }
    try {
        if (!names.isEmpty()) {
            WriteIdNameList(Ini::File_Action::Section, Ini::File_Action::Limit, definitions, names);
            SaveCheckedProfiles(checked);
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
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

// --- RunWindowState --------------------------------------------------------------------------------------------

void TfmFileSave::SetCaption(const QString& caption) {
    setWindowTitle(caption);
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
