// The profile list menu's backup tools: checking a backup against its source and restoring it.

#include "app/ProfilePreview.h"
#include "app/TfmFileSave.h"
#include "cloud/CloudCheck.h"
#include "cloud/CloudRestore.h"
#include "cloud/DataModuleCloudHook.h"
#include "cloud/TdmAws.h"
#include "engine/BackupCheck.h"
#include "engine/RestoreRun.h"
#include "settings/AppError.h"
#include "settings/ProfileDefinition.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/ShownText.h"
#include "ui/TErrListDlg.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>

namespace {

// Marks the window busy for the length of a tool's work, so no run starts in the middle of it.
class ToolBusy {
public:
    // The constructor sets the window's flag and the destructor clears it, so the flag drops on
    // every way out of the tool's scope, including the early returns after a caught AppError.
    // refuseWhileRunning reads the same flag, so edits, deletes and other tools beep and do
    // nothing meanwhile.
    explicit ToolBusy(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ToolBusy() { m_flag = false; }
    // Copying is deleted: a copy's destructor would clear the flag while the original still marks
    // the tool busy.
    ToolBusy(const ToolBusy&) = delete;
    ToolBusy& operator=(const ToolBusy&) = delete;

private:
    // A reference to the window's own member, so a guard must not outlive the window that owns the
    // flag.
    bool& m_flag;
};

} // namespace

// Appends the three tools after a separator. Each action's triggered signal calls the given member
// of this window, and the returned pointer is kept in the matching member.
void TfmFileSave::createBackupToolItems(QMenu* menu) {
    menu->addSeparator();
    auto item = [&](const char* name, const QString& caption, const QString& tip, void (TfmFileSave::*slot)()) {
        auto* action = new QAction(caption, menu);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(tip);
        menu->addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // A QMenu hides its actions' tool tips unless this is set, and the tips here are what explain
    // each tool.
    menu->setToolTipsVisible(true);
    Preview1 = item("Preview1", QStringLiteral("プレビュー"),
                    QStringLiteral("実行したときにコピーまたはアップロードするファイルを、何も書き込まずに一覧します"),
                    &TfmFileSave::PreviewClick);
    CheckBackup1 = item("CheckBackup1", QStringLiteral("バックアップの確認"),
                        QStringLiteral("バックアップ先にないファイル、古いファイル、サイズの違うファイルを一覧します"),
                        &TfmFileSave::CheckBackupClick);
    Restore1 = item("Restore1", QStringLiteral("復元…"),
                    QStringLiteral("バックアップを空のフォルダへコピーして取り出します"), &TfmFileSave::RestoreClick);
}

// The profile under the cursor, parsed; false when there is none or a run or a tool is under way.
bool TfmFileSave::selectedProfileForTool(TDirBuckupInfo& profile, QStringList& exclusions) {
    // The selection is tested before refuseWhileRunning, so an empty selection returns quietly
    // without a beep.
    const int selected = SelectedIndex();
    if (selected < 0 || refuseWhileRunning())
        return false;
    // The definition is found by the item's name, not its row, so a profile dragged to another row
    // still parses to its own definition.
    const QString name = ckl_ActionName->item(selected)->text();
    if (!parseProfileDefinition(name, ProfileNames, ProfileDefinitions, profile, &exclusions)) {
        MessageBox::information(this, QStringLiteral("プロファイル「%1」の定義を読み取れません").arg(shownName(name)));
        return false;
    }
    // A cloud profile needs an S3 client. One already connected is reused; otherwise one
    // connection attempt is made with the credentials file, and its failure ends the tool with the
    // not-connected message.
    if (profile.Storage == ProfileKind::Cloud && !dmAws->s3Service_1 &&
        !dmAws->CONECT_S3Service(true, TdmAws::kCredentialsFileName)) {
        MessageBox::information(this, DataModuleCloudHook::kNotConnectedText);
        return false;
    }
    return true;
}

void TfmFileSave::PreviewClick() {
    TDirBuckupInfo profile;
    QStringList exclusions;
    if (!selectedProfileForTool(profile, exclusions))
        return;
    // Set only after the profile passed its checks, so a refused tool leaves the flag as it was.
    const ToolBusy busy(m_toolRunning);
    QStringList files, failed;
    try {
        // The window's current copy mode and temp size are passed, so the preview lists what a run
        // started now would handle.
        PreviewProfile(m_host, profile.ActionName, GetCopyMode(), BackupTempSize(), dmAws->s3Service_1.get(), files,
                       failed);
    } catch (const AppError& error) {
        m_host.HideProgress();
        MessageBox::information(this, error.text());
        return;
    }
    const QString verb =
        profile.Storage == ProfileKind::Cloud ? QStringLiteral("アップロード") : QStringLiteral("コピー");
    if (files.isEmpty() && failed.isEmpty()) {
        MessageBox::information(this, QStringLiteral("%1するファイルはありません").arg(verb));
        return;
    }
    // Planned files come first, then each failing file with a prefix. The title counts files only:
    // 3 files and 1 failure give 4 lines and a title saying 3.
    QStringList lines = shownNames(files);
    for (const QString& file : std::as_const(failed))
        lines << QStringLiteral("失敗します: ") + shownName(file);
    ShowMessageList(QStringLiteral("プレビュー　%1（%2 ファイルを%3します）")
                        .arg(shownName(profile.ActionName))
                        .arg(files.size())
                        .arg(verb),
                    lines);
}

void TfmFileSave::CheckBackupClick() {
    TDirBuckupInfo profile;
    QStringList exclusions;
    if (!selectedProfileForTool(profile, exclusions))
        return;
    const ToolBusy busy(m_toolRunning);
    std::vector<BackupDifference> differences;
    CheckProgress progress;
    try {
        progress = profile.Storage == ProfileKind::Cloud
                       ? CheckCloudBackup(m_host, *dmAws->s3Service_1, profile, exclusions, false, differences)
                       : checkFolderBackup(m_host, profile, exclusions, false, differences);
    } catch (const AppError& error) {
        m_host.HideProgress();
        MessageBox::information(this, error.text());
        return;
    }
    QStringList lines;
    for (const BackupDifference& d : differences)
        lines << backupDifferenceText(d.kind) + QStringLiteral("　") + shownName(d.source) + QStringLiteral("　→　") +
                     shownName(d.detail);
    // A cancelled check adds a line, so a cancel with no differences found still shows the list
    // instead of the up-to-date message.
    if (progress.cancelled)
        lines << QStringLiteral("確認を中止しました");
    if (lines.isEmpty()) {
        MessageBox::information(
            this, QStringLiteral("%1 個のファイルを確認しました。バックアップは最新です").arg(progress.checked));
        return;
    }
    ShowMessageList(QStringLiteral("バックアップの確認　%1（%2 個のファイルを確認、違い %3 件）")
                        .arg(shownName(profile.ActionName))
                        .arg(progress.checked)
                        .arg(differences.size()),
                    lines);
}

void TfmFileSave::RestoreClick() {
    TDirBuckupInfo profile;
    QStringList exclusions;
    if (!selectedProfileForTool(profile, exclusions))
        return;
    const bool cloud = profile.Storage == ProfileKind::Cloud;
    // Only an on-premises backup folder is checked as a restore source; a cloud profile yields an
    // empty problem and skips the check.
    if (const QString problem = cloud ? QString() : restoreSourceProblem(profile.ToDir); !problem.isEmpty()) {
        MessageBox::information(this, problem);
        return;
    }
    QString folder;
    // Cancelling the folder dialog ends the restore without any message.
    if (!BrowseForFolder(QStringLiteral("復元先のフォルダ（空のフォルダ）を選択してください"), QString(), folder, 0, 0))
        return;
    folder = cleanRestorePath(folder);
    // For an on-premises profile the backup folder is passed with the destination, so the
    // destination is checked against it; a cloud profile passes an empty path.
    if (const QString problem = restoreDestinationProblem(folder, cloud ? QString() : profile.ToDir);
        !problem.isEmpty()) {
        MessageBox::information(this, problem);
        return;
    }
    if (const QString problem = prepareRestoreDestination(folder); !problem.isEmpty()) {
        MessageBox::information(this, problem);
        return;
    }
    // The busy mark covers only the restore itself; all the checks above end the command before
    // anything is written.
    const ToolBusy busy(m_toolRunning);
    RestoreResult result;
    try {
        if (cloud)
            RestoreCloudFolder(m_host, *dmAws->s3Service_1, profile.BucketName, profile.BucketDir, folder, {}, result);
        else
            restoreFolder(m_host, profile.ToDir, profileModeOf(profile) == ProfileMode::Directory, folder, {}, result);
    } catch (const AppError& error) {
        m_host.HideProgress();
        MessageBox::information(this, error.text());
        return;
    }
    QString summary =
        QStringLiteral("%1 個のファイルを %2 に復元しました").arg(result.Restored.size()).arg(shownName(folder));
    if (result.Cancelled)
        summary += QStringLiteral("（中止しました）");
    // With no failures the summary alone is shown; otherwise it heads a list of the files that
    // could not be restored.
    if (result.Failed.isEmpty()) {
        MessageBox::information(this, summary);
        return;
    }
    QStringList lines{summary, QStringLiteral("復元できなかったファイル:")};
    lines += shownNames(result.Failed);
    ShowMessageList(QStringLiteral("復元　%1").arg(shownName(profile.ActionName)), lines);
}
