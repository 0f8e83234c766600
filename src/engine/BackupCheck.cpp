/*
 * Compares an on-premises profile's source files against the copies in its target folder without
 * copying anything. collectBackupSources rebuilds the list a run would take, either from the saved
 * file list or from a walk of the source folder. It drops excluded folders and keywords and stats
 * each file again for its current size and time. checkFolderBackup then looks up each file's copy
 * under the target and records it as missing, older or of another size; when content is asked for,
 * it also records copies whose MD5 differs. Anything that cannot be read on either side goes into
 * differences as Unreadable instead of stopping the check, and progress and cancel go through
 * RunHost with one checkNextFile call per file.
 */
#include "engine/BackupCheck.h"

#include "engine/CopyPrimitives.h"
#include "engine/RunHost.h"
#include "engine/SourceSelection.h"
#include "platform/FileNameCodec.h"
#include "platform/InputFile.h"
#include "platform/TemporaryFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <QCryptographicHash>

namespace {

// Missing and NotAFile get fixed texts, and Folder prefixes the system error. File and both link
// kinds fall through to the system error text alone.
QString problemText(const WalkProblem& problem) {
    switch (problem.kind) {
    case WalkProblem::Kind::Folder:
        return QStringLiteral("フォルダを読み取れません: ") + platform::systemErrorText(problem.error);
    case WalkProblem::Kind::Missing:
        return QStringLiteral("一覧のファイルがありません");
    case WalkProblem::Kind::NotAFile:
        return QStringLiteral("通常のファイルではありません");
    case WalkProblem::Kind::File:
    case WalkProblem::Kind::LinkToFolder:
    case WalkProblem::Kind::DanglingLink:
        break;
    }
    return platform::systemErrorText(problem.error);
}

} // namespace

// Unreadable falls through to the text after the switch, which also covers any value the switch
// does not name.
QString backupDifferenceText(BackupDifference::Kind kind) {
    switch (kind) {
    case BackupDifference::Kind::Missing:
        return QStringLiteral("バックアップにありません");
    case BackupDifference::Kind::Older:
        return QStringLiteral("バックアップが古くなっています");
    case BackupDifference::Kind::Size:
        return QStringLiteral("サイズが違います");
    case BackupDifference::Kind::Content:
        return QStringLiteral("内容が違います");
    case BackupDifference::Kind::Unreadable:
        break;
    }
    return QStringLiteral("確認できません");
}

std::vector<BackupSourceFile> collectBackupSources(const TDirBuckupInfo& profile, const QStringList& exclusions,
                                                   std::vector<BackupDifference>& differences) {
    QStringList entries;
    WalkProblems problems;
    // A FileList profile reads its names from the profile's list section. Any other profile walks
    // FromDir, and the walk's third argument is true only for on-premises storage.
    const bool fileList = profileModeOf(profile) == ProfileMode::FileList;
    if (fileList) {
        QStringList listed;
        ReadNameList(Ini::ProfileLists::filesDirSection(profile.ActionName), Ini::ProfileLists::ReadLimit, listed);
        CollectListedFiles(listed, entries, QDateTime(), &problems);
    } else {
        CollectChangedFiles(profile.FromDir, entries, profile.Storage == ProfileKind::OnPremises, QDateTime(), nullptr,
                            &problems);
    }
    const QStringList keywords = parseExclusionKeywords(profile.JOGAI_EXT);
    // Folder exclusions apply to every walked profile, but to a file list only when the profile's
    // storage is Cloud.
    const bool directoryExclusions = !fileList || profile.Storage == ProfileKind::Cloud;
    std::vector<BackupSourceFile> out;
    out.reserve(size_t(entries.size()));
    for (const QString& entry : std::as_const(entries)) {
        BackupSourceFile file;
        // parseCandidateEntry splits the walk's entry text into path and size; the size is
        // overwritten below by the fresh stat.
        parseCandidateEntry(entry, file.path, file.size);
        if (directoryExclusions && isExcludedByDirectory(file.path, exclusions))
            continue;
        // Keywords are matched against the ASCII upper-cased path; the test is skipped entirely
        // when the profile lists none.
        if (!keywords.isEmpty() && isExcludedByKeyword(upperCaseAscii(file.path), keywords))
            continue;
        platform::FileStatus st;
        // The file is stated again because the walk's values may be stale. A file that vanished
        // meanwhile is dropped without a difference, and any other error becomes an Unreadable
        // difference.
        if (const platform::ErrorCode error =
                platform::readStatus(file.path, st, platform::StatusField::Size | platform::StatusField::Modified)) {
            if (!platform::isMissingError(error)) // gone since the walk: a run would not take it either
                differences.push_back(
                    {BackupDifference::Kind::Unreadable, file.path, platform::systemErrorText(error)});
            continue;
        }
        file.size = st.size;
        file.modified = st.modified;
        out.push_back(std::move(file));
    }
    // Walk problems are appended after the per-file differences. Problems marked passedOver, and
    // problems under an excluded folder, are not reported.
    for (const WalkProblem& problem : problems) {
        if (problem.passedOver()) // nothing a run could have backed up
            continue;
        if (directoryExclusions && isExcludedByDirectory(problem.path, exclusions))
            continue;
        differences.push_back({BackupDifference::Kind::Unreadable, problem.path, problemText(problem)});
    }
    return out;
}

// Reads in 1 MiB chunks, so a file of any size hashes in fixed memory. An empty result marks
// failure: an MD5 is always 16 bytes, so even an empty file yields a non-empty hash.
QByteArray fileMd5(const QString& path, QString* error) {
    platform::InputFile in;
    if (const platform::ErrorCode e = in.open(path)) {
        if (error)
            *error = platform::systemErrorText(e);
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        platform::ErrorCode readError = 0;
        // A negative count is a read error and zero is the end of the file; a partial read just
        // feeds fewer bytes to the hash.
        const qint64 n = in.read(buffer.data(), buffer.size(), readError);
        if (n < 0) {
            if (error)
                *error = platform::systemErrorText(readError);
            return {};
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    return hash.result();
}

// Events are processed before the cancel test so that a pending cancel click is seen. The file is
// counted only when the check goes on, so checked never includes the file at which a cancel
// stopped.
bool checkNextFile(RunHost& host, CheckProgress& progress, size_t index, size_t total, const QString& path) {
    host.ProcessEvents();
    if (host.CancelRequested()) {
        progress.cancelled = true;
        return false;
    }
    // The percentage is index times 100 over total in 64-bit arithmetic; with 200 files, index 50
    // shows 25. The only caller here calls it from inside a non-empty loop, so total is never
    // zero.
    host.UpdateProgress(int(qint64(index) * 100 / qint64(total)),
                        platform::displayName(path) + QStringLiteral("を確認中･････ "), QString());
    ++progress.checked;
    return true;
}

CheckProgress checkFolderBackup(RunHost& host, const TDirBuckupInfo& profile, const QStringList& exclusions,
                                bool content, std::vector<BackupDifference>& differences) {
    CheckProgress progress;
    // A cancel left over from an earlier action is cleared first; otherwise the check would stop
    // at its first file.
    host.ClearCancelRequested();
    const QString caption = profile.FromDir + QStringLiteral("　→→→　") + profile.ToDir;
    host.ShowProgress(caption, int(RunHost::ProgressClip::FindFile));
    host.UpdateProgress(0, QStringLiteral("バックアップ元のファイルを調べています･････ "), QString());
    const std::vector<BackupSourceFile> sources = collectBackupSources(profile, exclusions, differences);
    const bool fileList = profileModeOf(profile) == ProfileMode::FileList;
    // A copy keeps the time the target's file system can hold: a FAT stick rounds to 2 s.
    const platform::TemporaryFile::StoredTime stored = platform::TemporaryFile::storedTimeIn(profile.ToDir);
    for (size_t i = 0; i < sources.size(); ++i) {
        const BackupSourceFile& file = sources[i];
        if (!checkNextFile(host, progress, i, sources.size(), file.path))
            break;
        // A file list copies each file flat into ToDir by its name. A folder profile keeps the
        // path relative to FromDir: FromDir /data, file /data/a/b.txt and ToDir /bk give
        // /bk/a/b.txt.
        const QString target = fileList ? profile.ToDir + QLatin1Char('/') + fileNameOfPath(file.path)
                                        : profile.ToDir + file.path.mid(profile.FromDir.size());
        platform::FileStatus st;
        if (const platform::ErrorCode error = platform::readStatus(
                target, st,
                platform::StatusField::Type | platform::StatusField::Size | platform::StatusField::Modified)) {
            if (platform::isMissingError(error))
                differences.push_back({BackupDifference::Kind::Missing, file.path, target});
            else
                differences.push_back({BackupDifference::Kind::Unreadable, file.path,
                                       target + QStringLiteral(": ") + platform::systemErrorText(error)});
            continue;
        }
        // A folder or any other non-regular entry in the copy's place is reported as Missing.
        if (st.type != platform::FileType::Regular) {
            differences.push_back({BackupDifference::Kind::Missing, file.path, target});
            continue;
        }
        FileTimeNs sourceTime = file.modified;
        // Turns the source time into the time the target would store: shift by the offset, then
        // floor to a multiple of the step. The double modulo keeps the floor right for times
        // before the epoch, where % is negative; with a 2 s step, 5.3 s becomes 4 s and -1 s
        // becomes -2 s.
        if (!stored.exact()) {
            sourceTime += stored.offset;
            sourceTime -= ((sourceTime % stored.step) + stored.step) % stored.step;
        }
        // A copy newer than the source passes; only an older one is a difference.
        if (st.modified < sourceTime) {
            differences.push_back({BackupDifference::Kind::Older, file.path, target});
            continue;
        }
        // Size is compared only after the time passes, so each file yields at most one difference.
        if (st.size != file.size) {
            differences.push_back(
                {BackupDifference::Kind::Size, file.path,
                 QStringLiteral("%1: %2 バイト（元は %3 バイト）").arg(target).arg(st.size).arg(file.size)});
            continue;
        }
        // Both sides are hashed in full, source first. A source that cannot be read is reported
        // without reading the copy.
        if (content) {
            QString error;
            const QByteArray a = fileMd5(file.path, &error);
            if (a.isEmpty()) {
                differences.push_back({BackupDifference::Kind::Unreadable, file.path, error});
                continue;
            }
            const QByteArray b = fileMd5(target, &error);
            if (b.isEmpty())
                differences.push_back(
                    {BackupDifference::Kind::Unreadable, file.path, target + QStringLiteral(": ") + error});
            else if (a != b)
                differences.push_back({BackupDifference::Kind::Content, file.path, target});
        }
    }
    // Progress is set to 100 before hiding, whether the loop finished or was cancelled.
    host.UpdateProgress(100, QString(), QString());
    host.HideProgress();
    return progress;
}
