/*
 * Runs the two kinds of local backup: a directory tree, and a file list copied flat into ToDir.
 * Both clear the cancel flag and return 0 at once when FromDir or ToDir is empty. Otherwise they
 * build candidates only when the caller passed none, run the check phases, report what could not
 * be read and hand the rest to runLocalCopyPhase. RunEndGuard and CandidatesHandBack are locals,
 * so the cursor, the progress window and the caller's list are set back on every exit, an
 * exception included. handBack is declared after guard, so the list is written back before the
 * window is hidden.
 */
#include "engine/BackupRuns.h"

#include "engine/BackupPhases.h"
#include "engine/CopyLoop.h"
#include "engine/EngineTexts.h"
#include "engine/FileTime.h"
#include "engine/RunHost.h"
#include "engine/SourceSelection.h"
#include "engine/TargetStatPrefetch.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <optional>

namespace {

// The caller's list holds the run's final candidates as comma texts when the run ends, also through an error,
// unless the caller drops them.
class CandidatesHandBack {
public:
    // m_records is built from the caller's entries before the body clears them, so only the
    // records hold the paths during the run. A Drop caller gets the list back empty.
    CandidatesHandBack(QStringList& entries, CandidateHandBack mode)
        : m_entries(entries), m_records(candidatesFromEntries(entries)), m_keep(mode == CandidateHandBack::Keep) {
        m_entries.clear();
    }
    // Runs during stack unwinding too, so a Keep caller sees the final candidates even when the
    // copy phase throws.
    ~CandidatesHandBack() {
        if (m_keep)
            m_entries = entriesFromCandidates(std::move(m_records));
    }
    // A copy would write the same caller's list back a second time when destroyed.
    CandidatesHandBack(const CandidatesHandBack&) = delete;
    CandidatesHandBack& operator=(const CandidatesHandBack&) = delete;
    CandidateRecords& records() { return m_records; }

private:
    QStringList& m_entries;
    CandidateRecords m_records;
    bool m_keep;
};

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
                       QStringList& FailedFiles, CandidateHandBack handBackMode) {
    // A cancel left over from an earlier run would otherwise stop this one at its first poll
    // point.
    host.ClearCancelRequested();
    const QString& FromDir = Profile.FromDir;
    const QString& ToDir = Profile.ToDir;
    if (FromDir.isEmpty() || ToDir.isEmpty())
        return 0;

    const QStringList keywords = parseExclusionKeywords(Profile.JOGAI_EXT);
    // Made only after the empty-profile check, so that early return leaves the cursor and the
    // window alone.
    RunEndGuard guard(host);
    CandidatesHandBack handBack(Candidates, handBackMode);
    CandidateRecords& candidates = handBack.records();

    // The copies of the walk's files are looked up on a second thread while the walk and the check phases
    // go on here.
    std::optional<TargetStatPrefetch> prefetch;
    WalkProblems walkProblems;
    // Candidates the caller passed in are used as they are: there is no walk and no prefetch, so
    // plan.prefetch stays null.
    if (candidates.empty()) {
        WalkOptions options;
        options.since = fileTimeFromDateTime(Since);
        // A target inside its source is not backed up into itself.
        options.leaveOut = targetInsideSource(FromDir, ToDir);
        prefetch.emplace(ToDir, FromDir.size());
        collectCandidates(FromDir, candidates, options, &*prefetch, &walkProblems);
        prefetch->endInput();
    }

    const QString caption = FromDir + kTextCaptionArrows + ToDir;
    // Whether the check phases run, and so open the progress window. reportWalkProblems opens the
    // window itself when they did not.
    const bool checked = !candidates.empty();
    // The result is not needed: a cancel leaves candidates empty, and the empty checks below then
    // end the run.
    if (checked)
        runDirectoryExclusionPhase(host, caption, candidates, ExcludedDirs);
    qint64 totalBytes = 0;
    if (candidates.empty())
        host.SetStatusText(kTextNothingToUpdate);
    else
        runKeywordPhase(host, caption, candidates, keywords, totalBytes);
    reportWalkProblems(host, caption, walkProblems, ExcludedDirs, keywords, checked, FailedFiles);
    // For example, every file excluded or cancelled gives 0 once the walk problems have been
    // reported.
    if (candidates.empty())
        return 0;

    // Called only after the check phases, so the copies are looked up while those phases run.
    if (prefetch)
        prefetch->finish();
    LocalCopyPlan plan;
    plan.ToDir = ToDir;
    // The number of characters cut from each source path: FromDir "/data" (5) and "/data/a/b.txt"
    // give ToDir + "/a/b.txt".
    plan.fromLength = FromDir.size();
    plan.TempSize = TempSize;
    plan.prefetch = prefetch ? &*prefetch : nullptr;
    return runLocalCopyPhase(host, plan, candidates, totalBytes, CopiedFiles, FailedFiles);
}

int RunFileListBackup(RunHost& host, qint64 TempSize, TDirBuckupInfo Profile, const QDateTime& Since,
                      QStringList& Candidates, QStringList& CopiedFiles, QStringList& ExcludedDirs,
                      QStringList& FailedFiles, CandidateHandBack handBackMode) {
    host.ClearCancelRequested();
    const QString& FromDir = Profile.FromDir;
    const QString& ToDir = Profile.ToDir;
    if (FromDir.isEmpty() || ToDir.isEmpty())
        return 0;

    const QStringList keywords = parseExclusionKeywords(Profile.JOGAI_EXT);
    RunEndGuard guard(host);
    CandidatesHandBack handBack(Candidates, handBackMode);
    CandidateRecords& candidates = handBack.records();

    WalkProblems walkProblems;
    // ExcludedDirs holds the names read from the profile's list section. It is cleared before and
    // after, so the caller gets it back empty.
    if (candidates.empty() && profileModeOf(Profile) == ProfileMode::FileList) {
        ExcludedDirs.clear();
        ReadNameList(Ini::ProfileLists::filesDirSection(Profile.ActionName), Ini::ProfileLists::ReadLimit,
                     ExcludedDirs);
        collectListedCandidates(ExcludedDirs, candidates, fileTimeFromDateTime(Since), &walkProblems);
        ExcludedDirs.clear();
    }

    qint64 totalBytes = 0;
    const bool checked = !candidates.empty();
    if (!checked)
        host.SetStatusText(kTextNothingToUpdate);
    else
        runKeywordPhase(host, QString(), candidates, keywords, totalBytes);
    // No caption and no excluded directories, because a file list has no directory exclusion
    // phase.
    reportWalkProblems(host, QString(), walkProblems, {}, keywords, checked, FailedFiles);
    if (candidates.empty())
        return 0;

    // Unlike the directory run, fromLength and prefetch are not set here.
    LocalCopyPlan plan;
    plan.ToDir = ToDir;
    plan.TempSize = TempSize;
    return runLocalCopyPhase(host, plan, candidates, totalBytes, CopiedFiles, FailedFiles);
}
