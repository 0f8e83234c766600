#pragma once

#include "settings/ProfileDefinition.h"

#include <QString>
#include <QStringList>
#include <functional>

class CloudRunHook;
class QDateTime;
class RunHost;
class RunWindowState;
struct RunRecord;

// The backup run commands of the main window: one profile, the checked profiles of one kind, or the
// profiles of one group. Reads and writes the window only through RunWindowState and talks to the user only
// through RunHost, so the main window and the command line share it.
//
// Errors raised by an engine or by an unreadable last-backup time end the whole command: the progress window
// is hidden, the cursor restored, the S3 service dropped for the commands that drop it, the busy flag cleared,
// and the error (AppError or another std::exception) travels on to the caller, which shows it.
class RunOrchestrator {
public:
    RunOrchestrator(RunHost& host, RunWindowState& window);

    // The cloud side; without one a cloud profile ends its command with an error.
    void SetCloudHook(CloudRunHook* hook) { m_cloud = hook; }

    // Files copied by the last command (source paths, in copy order) and failures of the last profile run.
    QStringList qCopyFiles;
    QStringList qErrFiles;
    // Target folders of the last command that were missing and not made, so their profiles did not run.
    QStringList MissingTargets;

    // Optional observers around each engine call (the command line streams qCopyFiles from them).
    std::function<void(const QString& name)> ProfileStarting;
    std::function<void(const QString& name, int result)> ProfileFinished;
    // Told of every profile run when it has ended, also by an error (the run history, notifications).
    std::function<void(const RunRecord& record)> RunEnded;

    // True while a command runs. The engines let the window process events, so a click can arrive then;
    // the command entry points below refuse to start (return false at once) while this is set.
    bool IsRunning() const { return m_running; }

    // Commands of the main window. Each returns false, doing nothing, when another command is running.
    bool RunFromSaveButton();                        // Save_Btn: RunProfile(its caption), then drop S3
    bool RunProfileFromMenu(const QString& caption); // Copy_Popup item
    bool RunGroupFromMenu(const QString& caption);   // Group_Popup item
    bool RunChecked(ProfileKind kind);               // sb_onpremis (keeps S3) and sb_All (cloud, drops S3)

    // The operations the commands are made of. Not guarded by the busy flag; call them through a command.
    // RunProfile returns the number of files the engine updated, 0 when the profile cannot be read.
    int RunProfile(const QString& name);
    // Both return whether at least one profile ran (false: the message was shown and nothing ran).
    bool RunCheckedProfiles(ProfileKind kind);
    bool RunGroup(const QString& group);

private:
    int RunEngine(const TDirBuckupInfo& profile, const QDateTime& since, QStringList& candidates,
                  QStringList& exclusions);
    void RestoreAfterRun();
    void ReportRunEnded(RunRecord& record, int status, const QString& error);
    // The since-time of a fast run of the profile, invalid for a full scan.
    QDateTime SinceTime(const QString& name, const QDateTime& t0, QString& stored);
    void StoreBackupTime(const QString& name, const QDateTime& t0);
    // Whether the on-premises target root is there (made after the user agreed); false: the profile does not run.
    bool TargetRootReady(const TDirBuckupInfo& profile);
    void FinishMultiRun(bool ran, const QStringList& accumulated, int total, int selected,
                        const QString& nothingMessage);

    RunHost& m_host;
    RunWindowState& m_window;
    CloudRunHook* m_cloud = nullptr;
    bool m_running = false;
};
