/*
 * Previews one profile by taking the same decisions a real run takes. In the fast mode the stored
 * last backup time limits the files to newer ones; otherwise every file is taken. A cloud profile
 * goes to the cloud preview with the given service. An on-premises profile runs the normal
 * file-list or directory backup inside a preview scope, so its copies report results without
 * writing. Files and failures are appended to the caller's lists.
 */
#include "app/ProfilePreview.h"

#include "cloud/CloudPreview.h"
#include "engine/BackupRuns.h"
#include "engine/CopyPrimitives.h"
#include "settings/BackupTime.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

bool PreviewProfile(RunHost& host, const QString& name, RunWindowState::CopyMode mode, qint64 tempSize,
                    S3StorageService* service, QStringList& files, QStringList& failed) {
    TDirBuckupInfo profile;
    QStringList exclusions;
    if (!parseProfileDefinition(name, ProfileNames, ProfileDefinitions, profile, &exclusions))
        return false;
    QDateTime since;
    const QString stored = readIniString(Ini::LAST_UpDateTime::Section, name);
    // The full-scan mode, or a profile that has never stored a time, leaves since invalid, so
    // every file is compared.
    if (mode == RunWindowState::CopyMode::Fast && !stored.isEmpty())
        since = parseBackupTime(stored);
    if (profile.Storage == ProfileKind::Cloud) {
        // Without a connection a cloud profile reports false, as an unreadable definition does.
        if (!service)
            return false;
        PreviewCloudBackup(host, profile, since, *service, exclusions, files, failed);
        return true;
    }
    // The run itself, whose copies answer without writing.
    const PreviewScope preview;
    // Candidates are collected only to satisfy the run's signature and are discarded here.
    QStringList candidates;
    if (profileModeOf(profile) == ProfileMode::FileList)
        RunFileListBackup(host, tempSize, profile, since, candidates, files, exclusions, failed);
    else
        RunDirectoryBackup(host, tempSize, profile, since, candidates, files, exclusions, failed);
    return true;
}
