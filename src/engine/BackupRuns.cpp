#include "engine/BackupRuns.h"

#include "engine/BackupPhases.h"
#include "engine/CopyPrimitives.h"
#include "engine/EngineTexts.h"
#include "engine/FileTime.h"
#include "engine/RunHost.h"
#include "engine/SourceSelection.h"
#include "engine/TargetStatPrefetch.h"
#include "engine/TargetTimePrecision.h"
#include "platform/FileNameCodec.h"
#include "platform/FileStatus.h"
#include "platform/TemporaryFile.h"
#include "settings/AppError.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <numeric>
#include <optional>

namespace {

bool IsProtected(qint64 TempSize, qint64 size) {
    return TempSize > 0 && size > TempSize;
}

// On a file system that keeps times coarsely or shifted (FAT, exFAT, some shares), the copy's time is read as
// that file system stores the source's: the decision is made again at its precision. sourceTime: the walk's,
// when it has one.
CopyDecision AtTargetPrecision(CopyDecision decision, TargetTimePrecision& precision, QStringView folder,
                               const QString& source, FileTimeNs sourceTime, const QString& target) {
    namespace StatusField = platform::StatusField;
    if (decision != CopyDecision::Copy && decision != CopyDecision::Skip)
        return decision;
    const platform::TemporaryFile::StoredTime& kept = precision.forFolder(folder);
    if (kept.exact())
        return decision;
    platform::FileStatus copy;
    if (platform::readStatus(target, copy, StatusField::Type | StatusField::Modified) != 0 ||
        copy.type != platform::FileType::Regular || !copy.has(StatusField::Modified))
        return decision;
    if (sourceTime == kNoFileTime) {
        platform::FileStatus st;
        if (platform::readStatus(source, st, StatusField::Modified) != 0 || !st.has(StatusField::Modified))
            return decision;
        sourceTime = st.modified;
    }
    return TargetTimePrecision::isLater(sourceTime, copy.modified, kept) ? CopyDecision::Copy : CopyDecision::Skip;
}

} // namespace

RunEndGuard::RunEndGuard(RunHost& host) : m_host(host) {
    m_host.SetBusyCursor(true);
}

RunEndGuard::~RunEndGuard() {
    m_host.SetBusyCursor(false);
    m_host.HideProgress();
}

int RunDirectoryBackup(RunHost& host, qint64 TempSize, TDirBuckupInfo Profile, const QDateTime& Since,
                       QStringList& Candidates, QStringList& CopiedFiles, QStringList& ExcludedDirs,
                       QStringList& FailedFiles) {
    host.ClearCancelRequested();
    const QString& FromDir = Profile.FromDir;
    const QString& ToDir = Profile.ToDir;
    if (FromDir.isEmpty() || ToDir.isEmpty())
        return 0;

    const QStringList keywords = ParseExclusionKeywords(Profile.JOGAI_EXT);
    RunEndGuard guard(host);

    // The walk's times let an up-to-date file be skipped without reading the source a second time, and
    // the copies of the walk's files are looked up on a second thread while the walk and the check phases
    // go on here.
    std::vector<FileTimeNs> walkTimes;
    std::optional<TargetStatPrefetch> prefetch;
    WalkProblems walkProblems;
    if (Candidates.isEmpty()) {
        prefetch.emplace(ToDir, FromDir.size());
        CollectChangedFiles(FromDir, Candidates, true, Since, &walkTimes, &*prefetch, &walkProblems);
        prefetch->endInput();
    }
    // Each entry's place in the walk's list, pruned in step with the list by the check phases.
    std::vector<qint64> walkSlots(walkTimes.size());
    std::iota(walkSlots.begin(), walkSlots.end(), qint64(0));

    const QString caption = FromDir + kTextCaptionArrows + ToDir;
    const bool checked = !Candidates.isEmpty();
    if (checked)
        RunDirectoryExclusionPhase(host, caption, Candidates, ExcludedDirs, &walkSlots);
    qint64 totalBytes = 0;
    if (Candidates.isEmpty())
        host.SetStatusText(kTextNothingToUpdate);
    else
        RunKeywordPhase(host, caption, Candidates, keywords, totalBytes, &walkSlots);
    ReportWalkProblems(host, caption, walkProblems, ExcludedDirs, keywords, checked, FailedFiles);
    if (Candidates.isEmpty())
        return 0;

    const int total = int(Candidates.size());
    CopyPhaseProgress progress(host, total, totalBytes);
    progress.begin();
    TargetFolderMaker folders;
    CopyDecisionCache decisions;
    TargetTimePrecision precision;
    const bool haveWalkTimes = walkSlots.size() == size_t(total);
    if (prefetch)
        prefetch->finish();
    // A copy read ahead is what the decision would read as long as this run has written nothing: after
    // the first copy (which might reach another entry's copy through a link) every copy is read anew.
    bool targetsWritten = false;
    const qsizetype fromLength = FromDir.size();
    QString source, target;
    qint64 size = 0;
    for (int E = 0; E < total; ++E) {
        ParseCandidateEntry(Candidates.at(E), source, size);
        // Plain concatenation: a FromDir ending in "/" joins the rest straight onto ToDir.
        target.resize(0);
        target.append(ToDir);
        target.append(QStringView(source).mid(fromLength));
        const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
        const QStringView folder =
            slash > 0 ? QStringView(target).left(slash) : (slash == 0 ? QStringView(u"/") : QStringView());
        folders.ensure(folder);

        std::optional<CopyDecision> quick;
        if (haveWalkTimes) {
            const size_t slot = size_t(walkSlots[size_t(E)]);
            if (!targetsWritten && prefetch && slot < prefetch->size()) {
                const TargetStatPrefetch::Status& read = prefetch->status(slot);
                quick = DecideCopyFromWalkStatus(walkTimes[slot], read.error, read.status);
            } else {
                quick = DecideCopyFromWalk(walkTimes[slot], target, decisions);
            }
        }
        CopyDecision decision = quick ? *quick : DecideCopy(host, source, target, nullptr, &decisions);
        decision = AtTargetPrecision(decision, precision, folder, source,
                                     haveWalkTimes ? walkTimes[size_t(walkSlots[size_t(E)])] : kNoFileTime, target);
        const auto step = progress.step(E, source, decision);
        if (step == CopyPhaseProgress::EntryStep::Stop)
            break;
        if (step == CopyPhaseProgress::EntryStep::Next)
            continue;

        targetsWritten = true;
        // The copy goes exactly where the decision looked.
        QString dest = ExpandFullPath(folder.toString());
        if (!dest.endsWith(QLatin1Char('/')))
            dest += QLatin1Char('/');
        dest += FileNameOfPath(target);
        const CopyOutcome outcome = CopyWholeFile(source, dest, IsProtected(TempSize, size), &host);
        if (outcome == CopyOutcome::Cancelled) {
            host.MarkRunIncomplete(); // stopped in the middle of a file: as a cancel between files
            break;
        }
        if (outcome == CopyOutcome::SourceMissing) {
            // The source vanished since it was looked at; the previous copy was not touched.
            host.ShowMessage(kTextFileMissingPrefix + platform::displayName(source) + kTextFileMissingSuffix);
            continue;
        }
        progress.recordCopied(source, size, CopiedFiles);
    }
    return progress.copied();
}

int RunFileListBackup(RunHost& host, qint64 TempSize, TDirBuckupInfo Profile, const QDateTime& Since,
                      QStringList& Candidates, QStringList& CopiedFiles, QStringList& ExcludedDirs,
                      QStringList& FailedFiles) {
    host.ClearCancelRequested();
    const QString& FromDir = Profile.FromDir;
    const QString& ToDir = Profile.ToDir;
    if (FromDir.isEmpty() || ToDir.isEmpty())
        return 0;

    const QStringList keywords = ParseExclusionKeywords(Profile.JOGAI_EXT);
    RunEndGuard guard(host);

    WalkProblems walkProblems;
    if (Candidates.isEmpty() && profileModeOf(Profile) == ProfileMode::FileList) {
        ExcludedDirs.clear();
        ReadNameList(Ini::ProfileLists::FilesDirSection(Profile.ActionName), Ini::ProfileLists::ReadLimit,
                     ExcludedDirs);
        CollectListedFiles(ExcludedDirs, Candidates, Since, &walkProblems);
        ExcludedDirs.clear();
    }

    qint64 totalBytes = 0;
    const bool checked = !Candidates.isEmpty();
    if (!checked)
        host.SetStatusText(kTextNothingToUpdate);
    else
        RunKeywordPhase(host, QString(), Candidates, keywords, totalBytes);
    ReportWalkProblems(host, QString(), walkProblems, {}, keywords, checked, FailedFiles);
    if (Candidates.isEmpty())
        return 0;

    const int total = int(Candidates.size());
    CopyPhaseProgress progress(host, total, totalBytes);
    progress.begin();
    TargetFolderMaker folders;
    CopyDecisionCache decisions;
    TargetTimePrecision precision;
    QString source;
    qint64 size = 0;
    for (int E = 0; E < total; ++E) {
        ParseCandidateEntry(Candidates.at(E), source, size);
        const QString name = FileNameOfPath(source);
        const QString target = ToDir + QLatin1Char('/') + name;
        folders.ensure(ToDir);

        const CopyDecision decision = AtTargetPrecision(DecideCopy(host, source, target, nullptr, &decisions),
                                                        precision, ToDir, source, kNoFileTime, target);
        const auto step = progress.step(E, source, decision);
        if (step == CopyPhaseProgress::EntryStep::Stop)
            break;
        if (step == CopyPhaseProgress::EntryStep::Next)
            continue;

        if (CopyFileBuffered(host, source, ToDir, size, IsProtected(TempSize, size))) {
            progress.recordCopied(source, size, CopiedFiles);
            continue;
        }
        // Cancelled in the middle: the previous copy (and its set-aside copy) are as they were.
        FailedFiles.append(source);
        const QString question =
            kTextContinueHead + platform::displayName(source) + QStringLiteral("\r\n") + kTextInterruptedNote;
        if (host.AskYesCancelNoToAll(question) == RunHost::Answer::NoToAll)
            break;
    }
    return progress.copied();
}
