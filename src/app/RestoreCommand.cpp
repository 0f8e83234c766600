/*
 * Runs the command-line restore of one profile into a destination folder. It checks the profile,
 * the destination and the backup source, connects to S3 for a cloud profile, prepares the
 * destination, then restores from the profile's target folder or bucket. Restored paths are
 * collected through the host, and failures and unmatched selections are printed before a summary
 * line. The exit code separates setup errors, a cancel and failed files.
 */
#include "app/BackupCommands.h"

#include "app/CommandLineHost.h"
#include "cloud/CloudRestore.h"
#include "cloud/TdmAws.h"
#include "engine/CopyPrimitives.h"
#include "engine/RestoreRun.h"
#include "platform/FileNameCodec.h"
#include "settings/ProfileDefinition.h"

int RunRestoreCommand(const BackupCommandOptions& options) {
    CommandLineHost host;
    host.SetNullTerminated(options.nullTerminated);
    const int index = indexOfProfile(options.profile);
    if (index < 0) {
        host.PrintError(QStringLiteral("プロファイル「%1」は登録されていません").arg(options.profile));
        return kExitError;
    }
    TDirBuckupInfo profile;
    if (!parseProfileDefinition(ProfileNames[index], ProfileNames, ProfileDefinitions, profile)) {
        host.PrintError(QStringLiteral("プロファイル「%1」の定義を読み取れません").arg(ProfileNames[index]));
        return kExitError;
    }
    const QString destination = cleanRestorePath(options.destination);
    const bool cloud = profile.Storage == ProfileKind::Cloud;
    // An on-premises profile passes its backup folder to the destination check; a cloud profile
    // has no local folder to pass.
    if (const QString problem = restoreDestinationProblem(destination, cloud ? QString() : profile.ToDir);
        !problem.isEmpty()) {
        host.PrintError(problem);
        return kExitError;
    }
    if (!cloud) {
        if (const QString problem = restoreSourceProblem(profile.ToDir); !problem.isEmpty()) {
            host.PrintError(problem);
            return kExitError;
        }
    } else if (profile.BucketName.isEmpty()) {
        host.PrintError(QStringLiteral("プロファイル「%1」にはバケットがありません").arg(profile.ActionName));
        return kExitError;
    }
    // The selection is normalized with the profile's source folder as its base for a directory
    // profile, and with no base for a file-list profile.
    const QStringList only = normalizeRestoreSelection(
        options.only, profileModeOf(profile) == ProfileMode::Directory ? profile.FromDir : QString());

    TdmAws dataModule;
    if (cloud && !dataModule.CONECT_S3Service(true, TdmAws::kCredentialsFileName)) {
        host.PrintError(kNoStoredKeysText);
        return kExitError;
    }
    // The destination is prepared only after every check and the connection have passed, so a
    // failed setup has done nothing to it.
    if (const QString problem = prepareRestoreDestination(destination); !problem.isEmpty()) {
        host.PrintError(problem);
        return kExitError;
    }

    RestoreResult result;
    host.WatchCopiedFiles(&result.Restored);
    host.InstallInterruptHandler();
    const bool ran = host.RunReportingErrors([&] {
        if (cloud)
            RestoreCloudFolder(host, *dataModule.s3Service_1, profile.BucketName, profile.BucketDir, destination, only,
                               result);
        else
            restoreFolder(host, profile.ToDir, profileModeOf(profile) == ProfileMode::Directory, destination, only,
                          result);
    });
    // A false return from RunReportingErrors ends the command before any summary is printed.
    if (!ran)
        return kExitError;
    host.FlushCopiedFiles();
    for (const QString& failed : result.Failed)
        host.PrintError(QStringLiteral("復元に失敗しました: ") +
                        escapeControlCharacters(platform::displayName(failed), LineBreaks::Escape));
    // A selection that matched nothing is most likely mistyped.
    for (qsizetype i = 0; i < only.size(); ++i) {
        bool matched = false;
        for (const QString& path : result.Restored)
            matched = matched || isRestoreSelected(path.mid(destination.size() + 1), {only[i]});
        if (!matched && !result.Cancelled) {
            host.PrintError(QStringLiteral("バックアップにありません: ") +
                            escapeControlCharacters(platform::displayName(options.only[i]), LineBreaks::Escape));
            result.Failed.append(options.only[i]);
        }
    }
    host.PrintError(QStringLiteral("%1 個のファイルを %2 に復元しました")
                        .arg(result.Restored.size())
                        .arg(escapeControlCharacters(platform::displayName(destination), LineBreaks::Escape)));
    // Cancel is checked after the summary, so the restored count is still printed; a cancel
    // outranks failed files.
    if (result.Cancelled || host.CancelSeen()) {
        host.PrintError(QStringLiteral("復元を中止しました"));
        return kExitCancelled;
    }
    return result.Failed.isEmpty() ? kExitOk : kExitFailedFiles;
}
