/*
 * Runs the command-line preview. It picks the profiles a run would take, previews each one without
 * writing, prints each file that would fail, then prints the count and total size of the files
 * that would be updated. The host watches the shared file list and is flushed after each profile.
 * The exit status tells a setup or definition error apart from a cancel and from files that would
 * fail.
 */
#include "app/BackupCommands.h"

#include "app/CommandLineHost.h"
#include "app/HeadlessWindowState.h"
#include "app/ProfilePreview.h"
#include "cloud/TdmAws.h"
#include "platform/FileNameCodec.h"
#include "platform/FileStatus.h"
#include "settings/ProfileDefinition.h"

int RunPreviewCommand(const PreviewOptions& options) {
    CommandLineHost host;
    host.SetNullTerminated(options.nullTerminated);
    HeadlessWindowState window;
    // The stored check marks and selection are loaded so that scope 1 sees the same checked items
    // as the window would.
    window.Load(options.fullScan ? RunWindowState::CopyMode::FullScan : RunWindowState::CopyMode::Fast);

    // The profiles the run command would run, in the list's order.
    QStringList names;
    // Scope 0 names one profile. Scope 1 takes the checked items of the requested storage kind.
    // Any other scope takes the items whose group equals the name.
    if (options.scope == 0) {
        const int index = indexOfProfile(options.name);
        if (index < 0) {
            host.PrintError(QStringLiteral("プロファイル「%1」は登録されていません").arg(options.name));
            return kExitError;
        }
        names << ProfileNames[index];
    } else {
        const ProfileKind kind = options.cloud ? ProfileKind::Cloud : ProfileKind::OnPremises;
        for (int i = 0; i < window.ItemCount(); ++i) {
            TDirBuckupInfo profile;
            if (!parseProfileDefinition(window.ItemText(i), ProfileNames, ProfileDefinitions, profile))
                continue;
            if (options.scope == 1 ? window.ItemChecked(i) && profile.Storage == kind
                                   : profile.GROUP_NAME == options.name)
                names << window.ItemText(i);
        }
        // An empty choice is an error with the same message the window's run commands show.
        if (names.isEmpty()) {
            host.PrintError(options.scope == 1 ? QStringLiteral("保存プロファイルをひとつ以上チェックしてください")
                                               : QStringLiteral("保存グループをチェックしてください"));
            return kExitError;
        }
    }

    TdmAws dataModule;
    QStringList files;
    QStringList failed;
    bool cannotRun = false;
    host.WatchCopiedFiles(&files);
    host.InstallInterruptHandler();
    for (const QString& name : std::as_const(names)) {
        TDirBuckupInfo profile;
        QStringList profileFailed;
        bool previewed = false;
        const bool ran = host.RunReportingErrors([&] {
            // A connection is attempted only while none exists, so the first cloud profile
            // connects and later ones reuse it.
            if (parseProfileDefinition(name, ProfileNames, ProfileDefinitions, profile) &&
                profile.Storage == ProfileKind::Cloud && !dataModule.s3Service_1 &&
                !dataModule.CONECT_S3Service(true, TdmAws::kCredentialsFileName)) {
                host.PrintError(kNoStoredKeysText);
                return;
            }
            if (!PreviewProfile(host, name, window.GetCopyMode(), window.BackupTempSize(), dataModule.s3Service_1.get(),
                                files, profileFailed)) {
                host.PrintError(QStringLiteral("プロファイル「%1」の定義を読み取れません").arg(name));
                return;
            }
            previewed = true;
        });
        // A false return from RunReportingErrors ends the whole command at once, without the
        // summary.
        if (!ran)
            return kExitError;
        // A profile that cannot be previewed marks the exit as an error, but the remaining
        // profiles are still previewed.
        if (!previewed) {
            cannotRun = true;
            continue;
        }
        // Flushing before the failure lines keeps each profile's files printed ahead of its
        // failures.
        host.FlushCopiedFiles();
        for (const QString& file : std::as_const(profileFailed))
            host.PrintError(QStringLiteral("更新に失敗します: ") +
                            escapeControlCharacters(platform::displayName(file), LineBreaks::Escape));
        failed += profileFailed;
        // After a cancel the remaining profiles are skipped, but the summary below is still
        // printed.
        if (host.CancelSeen())
            break;
    }
    host.FlushCopiedFiles();

    // Sizes are read now from each listed path; a path whose status cannot be read adds nothing to
    // the total.
    qint64 bytes = 0;
    for (const QString& file : std::as_const(files)) {
        platform::FileStatus st;
        if (platform::readStatus(file, st, platform::StatusField::Size) == 0)
            bytes += st.size;
    }
    host.PrintError(QStringLiteral("プレビュー: %1 ファイル、%2 バイトを更新します（何も書き込んでいません）")
                        .arg(files.size())
                        .arg(bytes));
    // Exit order: a profile that could not be previewed outranks a cancel, and a cancel outranks
    // files that would fail.
    if (cannotRun)
        return kExitError;
    if (host.CancelSeen())
        return kExitCancelled;
    return failed.isEmpty() ? kExitOk : kExitFailedFiles;
}
