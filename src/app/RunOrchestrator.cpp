#include "app/RunOrchestrator.h"

#include "app/RunHistory.h"
#include "app/RunWindowState.h"
#include "cloud/CloudRunHook.h"
#include "engine/BackupRuns.h"
#include "engine/EngineTexts.h"
#include "engine/ProfileRunLock.h"
#include "engine/RunHost.h"
#include "platform/FileNameCodec.h"
#include "platform/FileOperations.h"
#include "platform/FileStatus.h"
#include "settings/AppError.h"
#include "settings/BackupTime.h"
#include "settings/MainListState.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <QDateTime>

namespace {

// Clears the busy flag and, for the commands that drop it, the S3 service, on every way out.
class CommandScope {
public:
    CommandScope(bool& running, CloudRunHook* cloud, bool dropCloud)
        : m_running(running), m_cloud(dropCloud ? cloud : nullptr) {
        m_running = true;
    }
    ~CommandScope() {
        m_running = false;
        if (m_cloud)
            m_cloud->Free();
    }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    bool& m_running;
    CloudRunHook* m_cloud;
};

// The text of the exception being handled.
QString CurrentErrorText() {
    try {
        throw;
    } catch (const AppError& error) {
        return error.text();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("不明なエラーで終了しました");
    }
}

QString UpdatedFilesText(qsizetype count) {
    return QString::number(count) + QStringLiteral("ファイルを更新しました");
}

} // namespace

RunOrchestrator::RunOrchestrator(RunHost& host, RunWindowState& window) : m_host(host), m_window(window) {}

bool RunOrchestrator::RunFromSaveButton() {
    if (m_running)
        return false;
    CommandScope scope(m_running, m_cloud, true);
    MissingTargets.clear();
    RunProfile(m_window.SaveButtonCaption());
    return true;
}

bool RunOrchestrator::RunProfileFromMenu(const QString& caption) {
    if (m_running)
        return false;
    if (caption.isEmpty())
        return true;
    CommandScope scope(m_running, m_cloud, true);
    MissingTargets.clear();
    m_window.SetSaveButtonCaption(caption);
    qErrFiles.clear();
    qCopyFiles.clear();
    RunProfile(m_window.SaveButtonCaption());
    return true;
}

bool RunOrchestrator::RunGroupFromMenu(const QString& caption) {
    if (m_running)
        return false;
    if (caption.isEmpty())
        return true;
    CommandScope scope(m_running, m_cloud, true);
    MissingTargets.clear();
    qErrFiles.clear();
    qCopyFiles.clear();
    RunGroup(caption);
    return true;
}

bool RunOrchestrator::RunChecked(ProfileKind kind) {
    if (m_running)
        return false;
    // The on-premises button leaves an existing S3 connection in place.
    CommandScope scope(m_running, m_cloud, kind == ProfileKind::Cloud);
    MissingTargets.clear();
    RunCheckedProfiles(kind);
    return true;
}

int RunOrchestrator::RunProfile(const QString& name) {
    m_host.SetBusyCursor(true);
    QStringList candidates;
    QStringList exclusions;
    qErrFiles.clear();
    qCopyFiles.clear();
    m_host.ClearCopiedBytes();
    int result = 0;
    RunRecord record;
    record.profile = name;
    record.start = QDateTime::currentDateTimeUtc();
    int status = 2;
    QString error = QStringLiteral("プロファイル「%1」の定義を読み取れません").arg(name);
    try {
        TDirBuckupInfo profile;
        if (parseProfileDefinition(name, ProfileNames, ProfileDefinitions, profile, &exclusions)) {
            const ProfileRunLock runLock(name); // held until the profile's run has ended
            if (profile.Storage == ProfileKind::Cloud && m_cloud && !m_cloud->HasService() && m_cloud->Connect())
                m_window.SetStatusText(QStringLiteral("AWS S3 接続完了"));

            const QDateTime t0 = QDateTime::currentDateTime();
            QString stored;
            const QDateTime since = SinceTime(name, t0, stored);
            if (since.isValid())
                m_window.SetStatusText(QStringLiteral("前回バックアップした ") + stored +
                                       QStringLiteral(" より以降に作成、もしくは更新されたファイルのみ選択しています"));
            else
                m_window.SetStatusText(QString());

            if (ProfileStarting)
                ProfileStarting(name);
            m_host.ClearRunIncomplete();
            const bool targetReady = TargetRootReady(profile);
            if (targetReady)
                result = RunEngine(profile, since, candidates, exclusions);
            m_host.TakeRunNotes(); // what the engine did not show is of no use to the next run
            // A cancel that came after the engine's last poll point still leaves files unchecked.
            const bool cancelled = m_host.CancelRequested();
            if (cancelled)
                m_host.MarkRunIncomplete();
            error.clear();
            status = cancelled ? 3 : (!qErrFiles.isEmpty() || m_host.RunIncomplete()) ? 1 : 0;
            if (!qErrFiles.isEmpty())
                error = QStringLiteral("更新に失敗しました: ") + qErrFiles.first();
            if (profile.Storage == ProfileKind::Cloud && m_cloud && !m_cloud->HasService()) {
                status = 2;
                error = QStringLiteral("AWS S3 に接続できなかったため実行できませんでした");
            }
            if (!targetReady)
                status = 2; // nothing was backed up: the target folder is not there
            if (ProfileFinished)
                ProfileFinished(name, result);

            if (qCopyFiles.isEmpty()) {
                m_window.SetInfoEnabled(false);
                m_window.SetCaption(name + QStringLiteral("<更新したファイルはありません>"));
            } else {
                m_window.SetInfoEnabled(true);
                m_window.SetCaption(name + QStringLiteral(" < ") + QString::number(qCopyFiles.size()) +
                                    QStringLiteral(" ファイルを更新>"));
                // Only a run that copied, lost nothing and went through to its end moves the time, and to its
                // start, so files changed while it ran are picked up next time. After a cancel or a skipped
                // part the next fast run must still take every file the run did not reach.
                if (qErrFiles.isEmpty() && !m_host.RunIncomplete())
                    StoreBackupTime(name, t0);
            }
            m_window.SetErrEnabled(!qErrFiles.isEmpty());
        }
    } catch (...) {
        RestoreAfterRun();
        ReportRunEnded(record, 2, CurrentErrorText());
        throw;
    }
    m_window.SetStatusText(UpdatedFilesText(qCopyFiles.size()));
    RestoreAfterRun();
    ReportRunEnded(record, status, error);
    return result;
}

QDateTime RunOrchestrator::SinceTime(const QString& name, const QDateTime& t0, QString& stored) {
    stored = readIniString(Ini::LAST_UpDateTime::Section, name);
    if (m_window.GetCopyMode() != RunWindowState::CopyMode::Fast || stored.isEmpty())
        return QDateTime();
    QDateTime since;
    // The instant kept beside the local text, as long as that text is the one it was written with.
    const QString utc = readIniString(Ini::LAST_UpDateTime::UtcSection, name);
    const qsizetype comma = utc.indexOf(QLatin1Char(','));
    if (comma > 0 && QStringView(utc).mid(comma + 1) == stored)
        since = QDateTime::fromString(utc.left(comma), Qt::ISODate);
    if (!since.isValid())
        since = parseBackupTime(stored);
    // A time still to come (a clock that ran ahead, a time zone moved) would leave out what changed meanwhile.
    if (since > t0) {
        m_host.AddRunNote(QStringLiteral("前回バックアップした日時 ") + stored +
                          QStringLiteral(" が現在の日時より後のため、すべてのファイルを検査します"));
        return QDateTime();
    }
    return since;
}

void RunOrchestrator::StoreBackupTime(const QString& name, const QDateTime& t0) {
    const QString local = formatBackupTime(t0);
    WriteIniString(Ini::LAST_UpDateTime::Section, name, local);
    // The same second as the local text, so both name one moment.
    const QDateTime second = QDateTime::fromSecsSinceEpoch(t0.toSecsSinceEpoch(), Qt::UTC);
    WriteIniString(Ini::LAST_UpDateTime::UtcSection, name, second.toString(Qt::ISODate) + QLatin1Char(',') + local);
}

bool RunOrchestrator::TargetRootReady(const TDirBuckupInfo& profile) {
    if (profile.Storage != ProfileKind::OnPremises || profile.ToDir.isEmpty())
        return true;
    platform::FileStatus st;
    if (platform::readStatus(profile.ToDir, st, platform::StatusField::Type) == 0 &&
        st.type == platform::FileType::Directory)
        return true;
    // An unmounted share leaves its mount point empty: a run must not fill the local disk in its place.
    const QString shown = platform::displayName(profile.ToDir);
    if (m_host.AskYesNo(targetMissingQuestion(shown)) == RunHost::Answer::Yes) {
        if (platform::makeFolders(profile.ToDir) == 0)
            return true;
        m_host.ShowMessage(shown + kTextCannotCreateSuffix);
    }
    MissingTargets.append(profile.ToDir);
    qErrFiles.append(QStringLiteral("コピー先のディレクトリ= ") + shown +
                     QStringLiteral(" がないため、バックアップしませんでした"));
    m_host.MarkRunIncomplete();
    return false;
}

void RunOrchestrator::ReportRunEnded(RunRecord& record, int status, const QString& error) {
    if (!RunEnded)
        return;
    record.end = QDateTime::currentDateTimeUtc();
    record.status = status;
    record.error = QString(error).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    record.copied = qCopyFiles.size();
    record.failed = qErrFiles.size();
    // The sizes the copies were made from.
    record.bytes = m_host.CopiedBytes();
    RunEnded(record);
}

void RunOrchestrator::RestoreAfterRun() {
    // HideProgress restores the cursor once a progress window exists; before that it is restored here.
    m_host.HideProgress();
    if (!m_host.ProgressWindowExists())
        m_host.SetBusyCursor(false);
}

int RunOrchestrator::RunEngine(const TDirBuckupInfo& profile, const QDateTime& since, QStringList& candidates,
                               QStringList& exclusions) {
    const qint64 tempSize = m_window.BackupTempSize();
    if (profile.Storage == ProfileKind::Cloud) {
        if (!m_cloud)
            throw AppError(QStringLiteral("クラウドへの保存はこの環境では使用できません"));
        // A failed connection has shown its own message; without a service there is nothing to upload to.
        if (!m_cloud->HasService())
            return 0;
        return m_cloud->RunBackup(m_host, tempSize, profile, since, candidates, qCopyFiles, exclusions, qErrFiles);
    }
    if (profileModeOf(profile) == ProfileMode::FileList)
        return RunFileListBackup(m_host, tempSize, profile, since, candidates, qCopyFiles, exclusions, qErrFiles,
                                 CandidateHandBack::Drop);
    return RunDirectoryBackup(m_host, tempSize, profile, since, candidates, qCopyFiles, exclusions, qErrFiles,
                              CandidateHandBack::Drop);
}

bool RunOrchestrator::RunCheckedProfiles(ProfileKind kind) {
    const int selected = m_window.SelectedIndex();
    qErrFiles.clear();
    qCopyFiles.clear();
    int total = 0;
    bool ran = false;
    QStringList accumulated;
    for (int i = 0; i < m_window.ItemCount(); ++i) {
        if (!m_window.ItemChecked(i))
            continue;
        const QString text = m_window.ItemText(i);
        TDirBuckupInfo profile;
        if (!parseProfileDefinition(text, ProfileNames, ProfileDefinitions, profile) || profile.Storage != kind)
            continue;
        m_window.SetSaveButtonCaption(text);
        m_window.SetCaption(QStringLiteral("現在") + profile.ActionName + QStringLiteral(" を検索中です"));
        total += RunProfile(m_window.SaveButtonCaption());
        accumulated += qCopyFiles;
        ran = true;
    }
    FinishMultiRun(ran, accumulated, total, selected,
                   QStringLiteral("保存プロファイルをひとつ以上チェックしてください"));
    return ran;
}

bool RunOrchestrator::RunGroup(const QString& group) {
    const int selected = m_window.SelectedIndex();
    qErrFiles.clear();
    qCopyFiles.clear();
    int total = 0;
    bool ran = false;
    QStringList accumulated;
    QStringList names;
    for (int i = 0; i < m_window.ItemCount(); ++i) {
        const QString text = m_window.ItemText(i);
        TDirBuckupInfo profile;
        if (!parseProfileDefinition(text, ProfileNames, ProfileDefinitions, profile) || profile.GROUP_NAME != group)
            continue;
        names << text;
        m_window.SetSaveButtonCaption(text);
        m_window.SetCaption(QStringLiteral("現在") + text + QStringLiteral(" を検索中です"));
        total += RunProfile(m_window.SaveButtonCaption());
        accumulated += qCopyFiles;
        ran = true;
    }
    // The group's profiles become the checked ones at the next start.
    if (ran)
        saveCheckedProfiles(names);
    FinishMultiRun(ran, accumulated, total, selected, QStringLiteral("保存グループをチェックしてください"));
    return ran;
}

void RunOrchestrator::FinishMultiRun(bool ran, const QStringList& accumulated, int total, int selected,
                                     const QString& nothingMessage) {
    if (ran) {
        qCopyFiles = accumulated;
        if (qCopyFiles.isEmpty()) {
            m_window.SetInfoEnabled(false);
            m_window.SetCaption(QStringLiteral("Hozamo <更新したファイルはありません>"));
        } else {
            m_window.SetInfoEnabled(true);
            m_window.SetCaption(QStringLiteral("Hozamo < ") + QString::number(qCopyFiles.size()) +
                                QStringLiteral(" ファイルを更新>"));
        }
    } else {
        m_host.ShowMessage(nothingMessage);
    }
    m_window.SetStatusText(total >= 1 ? UpdatedFilesText(total) : QString());
    if (selected >= 0 && selected < m_window.ItemCount()) {
        m_window.SetSelectedIndex(selected);
        m_window.SetSaveButtonCaption(m_window.ItemText(selected));
    }
}
