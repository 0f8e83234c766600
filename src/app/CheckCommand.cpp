/*
 * Runs the command-line backup check: it picks the profiles (one named profile, or every profile
 * whose definition parses and whose group matches), checks each in turn, and folds their outcomes
 * into one exit status. A cloud profile is compared against its bucket through the data module's
 * S3 service, and any other profile against its ToDir folder. Both checkers fill the same
 * difference list and progress record. Each profile's differences are written to standard output
 * before its summary goes through the host. One data module serves every profile of the run, so
 * the connection made for the first cloud profile is reused by the later ones.
 */
#include "app/BackupCommands.h"

#include "app/CommandLineHost.h"
#include "cloud/CloudCheck.h"
#include "cloud/TdmAws.h"
#include "engine/BackupCheck.h"
#include "platform/FileNameCodec.h"
#include "platform/FileStatus.h"
#include "settings/AppError.h"
#include "settings/ProfileDefinition.h"

#include <cstdio>
#include <exception>

namespace {

// One line per difference on standard output: the reason, a tab, the source file, a tab, the backup's side.
void PrintDifferences(const std::vector<BackupDifference>& differences) {
    // The whole list is gathered first and written with one fwrite, then flushed, so the lines are
    // out before the summary that follows.
    QByteArray out;
    // Both paths have their control characters escaped, line breaks included, so a file name
    // cannot break the one line per difference and the tab-separated fields.
    const auto field = [](const QString& text) {
        return escapeControlCharacters(platform::displayName(text), LineBreaks::Escape);
    };
    for (const BackupDifference& d : differences)
        out += (backupDifferenceText(d.kind) + u'\t' + field(d.source) + u'\t' + field(d.detail) + u'\n').toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

enum class Outcome { Complete, Differences, CannotCheck, Cancelled };

// Any AppError or std::exception thrown by a checker becomes CannotCheck, so the caller moves on
// to the next profile instead of aborting the group.
Outcome CheckOneProfile(CommandLineHost& host, TdmAws& dataModule, const QString& name, bool content) {
    TDirBuckupInfo profile;
    QStringList exclusions;
    // The exclusion list parsed here is passed to whichever checker runs.
    if (!parseProfileDefinition(name, ProfileNames, ProfileDefinitions, profile, &exclusions)) {
        host.PrintError(QStringLiteral("プロファイル「%1」の定義を読み取れません").arg(name));
        return Outcome::CannotCheck;
    }
    std::vector<BackupDifference> differences;
    CheckProgress progress;
    try {
        if (profile.Storage == ProfileKind::Cloud) {
            if (profile.BucketName.isEmpty()) {
                host.PrintError(QStringLiteral("プロファイル「%1」にはバケットがありません").arg(name));
                return Outcome::CannotCheck;
            }
            // It connects only while no service exists yet, so in a group the later cloud profiles
            // reuse the first connection; a failed connection is reported as the text for missing
            // stored keys.
            if (!dataModule.s3Service_1 && !dataModule.CONECT_S3Service(true, TdmAws::kCredentialsFileName)) {
                host.PrintError(kNoStoredKeysText);
                return Outcome::CannotCheck;
            }
            progress = CheckCloudBackup(host, *dataModule.s3Service_1, profile, exclusions, content, differences);
        } else {
            // Only the type is read. An empty ToDir, a failed status read or anything other than a
            // directory all mean there is no backup to compare against.
            platform::FileStatus st;
            if (profile.ToDir.isEmpty() || platform::readStatus(profile.ToDir, st, platform::StatusField::Type) != 0 ||
                st.type != platform::FileType::Directory) {
                host.PrintError(QStringLiteral("プロファイル「%1」のバックアップ先 %2 がありません")
                                    .arg(name, platform::displayName(profile.ToDir)));
                return Outcome::CannotCheck;
            }
            progress = checkFolderBackup(host, profile, exclusions, content, differences);
        }
    } catch (const AppError& error) {
        host.PrintError(error.text());
        return Outcome::CannotCheck;
    } catch (const std::exception& error) {
        host.PrintError(QString::fromLocal8Bit(error.what()));
        return Outcome::CannotCheck;
    }
    // Differences are printed even for a cancelled check, so whatever was found before the cancel
    // still reaches standard output.
    PrintDifferences(differences);
    // A cancel takes precedence over differences, even when some were found.
    if (progress.cancelled) {
        host.PrintError(QStringLiteral("「%1」の確認を中止しました").arg(name));
        return Outcome::Cancelled;
    }
    if (differences.empty()) {
        host.PrintError(QStringLiteral("「%1」: %2 個のファイルを確認しました。バックアップは最新です")
                            .arg(name)
                            .arg(progress.checked));
        return Outcome::Complete;
    }
    host.PrintError(QStringLiteral("「%1」: %2 個のファイルを確認しました。違いが %3 件あります")
                        .arg(name)
                        .arg(progress.checked)
                        .arg(differences.size()));
    return Outcome::Differences;
}

} // namespace

int RunCheckCommand(const BackupCommandOptions& options) {
    CommandLineHost host;
    QStringList names;
    // Profiles whose definition does not parse are skipped without a message, and the rest are
    // checked in the table's order.
    if (!options.group.isEmpty()) {
        for (const QString& name : std::as_const(ProfileNames)) {
            TDirBuckupInfo profile;
            if (parseProfileDefinition(name, ProfileNames, ProfileDefinitions, profile) &&
                profile.GROUP_NAME == options.group)
                names.append(name);
        }
        if (names.isEmpty()) {
            host.PrintError(QStringLiteral("グループ「%1」のプロファイルはありません").arg(options.group));
            return kExitError;
        }
    } else {
        const int index = indexOfProfile(options.profile);
        if (index < 0) {
            host.PrintError(QStringLiteral("プロファイル「%1」は登録されていません").arg(options.profile));
            return kExitError;
        }
        // The name stored in the table is used, not the text given on the command line.
        names.append(ProfileNames[index]);
    }
    host.InstallInterruptHandler();
    TdmAws dataModule;
    bool differences = false, cannot = false;
    for (const QString& name : names) {
        switch (CheckOneProfile(host, dataModule, name, options.content)) {
        case Outcome::Complete:
            break;
        case Outcome::Differences:
            differences = true;
            break;
        case Outcome::CannotCheck:
            cannot = true;
            break;
        case Outcome::Cancelled:
            // A cancel returns at once: the remaining profiles are not checked, and earlier
            // differences or failures do not turn the status into 1 or 2.
            return kExitCancelled;
        }
    }
    // CannotCheck outranks differences. For example, profile A with differences and profile B
    // without its backup folder give 2, not 1.
    if (cannot)
        return kExitError;
    return differences ? kExitDifferences : kExitOk;
}
