/*
 * Drives the progress side of a backup run's check and copy phases through RunHost. The directory
 * and keyword phases share RunCheckPhase, which visits a candidate list from last to first,
 * updating progress and polling for cancel at each entry, and compacts the list once at the end.
 * They accept either a QStringList of entry texts or CandidateRecords, reading each path through a
 * PathOf overload. reportWalkProblems turns problems from the folder walk into log lines and
 * FailedFiles entries. CopyPhaseProgress carries the counts of the copy loop: begin once, step for
 * each entry, then recordCopied or recordFailed after each attempted copy, with byte totals
 * feeding the percentages.
 */
#include "engine/BackupPhases.h"

#include "engine/EngineTexts.h"
#include "engine/RunHost.h"
#include "engine/SourceSelection.h"
#include "platform/FileNameCodec.h"
#include "platform/SystemError.h"

#include <charconv>
#include <vector>

namespace {

// 24 characters hold any qint64 in decimal, which needs at most 19 digits plus a sign; to_chars
// writes without allocating.
void appendNumber(QString& out, qint64 value) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(QLatin1StringView(buffer, r.ptr - buffer));
}

// One decimal in fixed notation, as %3.1f prints it; for example 33.333 gives 33.3 and 100 gives
// 100.0.
void appendPercent(QString& out, double value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    for (qsizetype pad = r.ptr - buffer; pad < 3; ++pad) // "%3.1f"
        out.append(QLatin1Char(' '));
    out.append(QLatin1StringView(buffer, r.ptr - buffer));
}

// "<head>  %3.1f% [<head> n / total]". The texts of every entry are built into buffers that are reused
// while the host keeps no copy of them, so a long run does not allocate per entry.
void countDetail(QString& s, QStringView head, double percent, qint64 n, qint64 total) {
    // resize(0) empties the buffer for reuse. For example, head 検査済 with 25.0, 3 and 12 gives "検査済
    // 25.0% [検査済 3 / 12]".
    s.resize(0);
    s.append(head);
    s.append(u"  ");
    appendPercent(s, percent);
    s.append(u"% [");
    s.append(head);
    s.append(u' ');
    appendNumber(s, n);
    s.append(u" / ");
    appendNumber(s, total);
    s.append(u']');
}

void CheckDetail(QString& s, double percent, qint64 n, qint64 total) {
    countDetail(s, u"検査済", percent, n, total);
}

// A path as the user sees it, followed by a text.
void Joined(QString& s, QStringView path, QStringView b) {
    s.resize(0);
    platform::appendDisplayName(s, path);
    s.append(b);
}

// Both overloads return the path as a view and set size. A QStringList entry is parsed by
// candidatePathView, while a Candidate copies its path into scratch, so the view lasts only until
// scratch is written again.
QStringView PathOf(const QString& entry, QString& scratch, qint64& size) {
    return candidatePathView(entry, scratch, size);
}
QStringView PathOf(const Candidate& candidate, QString& scratch, qint64& size) {
    size = candidate.size;
    candidate.path.assignTo(scratch);
    return scratch;
}

// The visit shared by both check phases: last to first, one poll point, progress line and detail per
// entry; excluded(entry, path) decides. Removal is applied at the end so a long list is not shifted
// once per removed entry.
template <typename List, typename Excluded>
bool RunCheckPhase(RunHost& host, const QString& caption, List& Candidates, Excluded excluded) {
    // An empty list returns true at once, without showing the progress window.
    const qsizetype total = qsizetype(Candidates.size());
    if (total == 0)
        return true;
    host.ShowProgress(caption, int(RunHost::ProgressClip::CopyFiles));
    host.UpdateProgress(1, kTextCollating, QString());
    host.SetStatusText(QString::number(total) + kTextCheckingStatus);

    // One flag per entry, set during the backward pass and applied in the forward compaction
    // below.
    std::vector<char> removed(size_t(total), 0);
    const bool withDetail = host.ShowsProgressDetail();
    QString scratch, line, detail;
    // n counts visited entries from 1 while i runs backwards, so the percent reaches 100 at the
    // first entry. With total 4, i runs 3, 2, 1, 0 and shows 25, 50, 75 and 100.
    qsizetype n = 1;
    for (qsizetype i = total - 1; i >= 0; --i, ++n) {
        host.ProcessEvents();
        // On cancel the whole list is cleared rather than left partly filtered, the run is marked
        // incomplete, and false is returned.
        if (host.CancelRequested()) {
            host.MarkRunIncomplete();
            Candidates.clear();
            return false;
        }
        const double percent = double(n) * 100.0 / double(total);
        const int position = int(n * 100 / total);
        host.SetProgressBar(position);
        qint64 size = 0;
        const QStringView path = PathOf(Candidates[i], scratch, size);
        Joined(line, path, kTextCheckingLine);
        if (withDetail)
            CheckDetail(detail, percent, n, total);
        host.UpdateProgress(position, line, detail);
        // The view from PathOf may point into scratch, so it is tested here, before the next entry
        // overwrites it.
        if (excluded(path, size))
            removed[size_t(i)] = 1;
    }
    // Stable in-place compaction: kept entries move down in their original order. Flags 0,1,0 move
    // entry 2 into slot 1 and resize the list to 2.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < total; ++i)
        if (!removed[size_t(i)]) {
            if (kept != i)
                Candidates[kept] = std::move(Candidates[i]);
            ++kept;
        }
    Candidates.resize(kept);
    return true;
}

template <typename List>
bool DirectoryExclusion(RunHost& host, const QString& caption, List& Candidates, const QStringList& ExcludedDirs) {
    return RunCheckPhase(host, caption, Candidates,
                         [&](QStringView path, qint64) { return isExcludedByDirectory(path, ExcludedDirs); });
}

template <typename List>
bool KeywordExclusion(RunHost& host, const QString& caption, List& Candidates, const QStringList& Keywords,
                      qint64& totalBytes) {
    // totalBytes is zeroed first, so a cancelled phase reports no bytes.
    totalBytes = 0;
    qint64 sum = 0;
    const bool done = RunCheckPhase(host, caption, Candidates, [&](QStringView path, qint64 size) {
        if (!Keywords.isEmpty() && isExcludedByKeyword(upperCaseAscii(path), Keywords))
            return true;
        // Only entries that survive the keyword test are summed, so the total covers just the kept
        // entries.
        sum += size;
        return false;
    });
    totalBytes = done ? sum : 0;
    return done;
}

} // namespace

// Missing, NotAFile, LinkToFolder and DanglingLink get fixed suffixes. Folder and File fall
// through to either a too-long-path text or the system error in full-width brackets, and only
// Folder gets the folder prefix.
QString walkProblemText(const WalkProblem& problem) {
    const QString shown = platform::displayName(problem.path);
    const QString& prefix = problem.kind == WalkProblem::Kind::Folder ? kTextFolderPrefix : kTextFileMissingPrefix;
    switch (problem.kind) {
    case WalkProblem::Kind::Missing:
        return kTextFileMissingPrefix + shown + kTextFileMissingSuffix;
    case WalkProblem::Kind::NotAFile:
        return kTextFileMissingPrefix + shown + kTextNotAFileSuffix;
    case WalkProblem::Kind::LinkToFolder:
        return kTextLinkPrefix + shown + kTextLinkToFolderSuffix;
    case WalkProblem::Kind::DanglingLink:
        return kTextLinkPrefix + shown + kTextDanglingLinkSuffix;
    case WalkProblem::Kind::Folder:
    case WalkProblem::Kind::File:
        break;
    }
    if (platform::isNameTooLongError(problem.error))
        return prefix + shown + kTextPathTooLongSuffix;
    return prefix + shown + kTextUnreadableSuffix + QStringLiteral("（") + platform::systemErrorText(problem.error) +
           QStringLiteral("）");
}

void reportWalkProblems(RunHost& host, const QString& caption, const WalkProblems& problems,
                        const QStringList& ExcludedDirs, const QStringList& Keywords, bool progressShown,
                        QStringList& FailedFiles) {
    // Notes the host collected earlier are taken over and logged here together with the
    // passed-over problems.
    QStringList notes = host.TakeRunNotes();
    std::vector<const WalkProblem*> lost;
    for (const WalkProblem& problem : problems) {
        // Every path below a folder begins with the folder and "/": what covers that covers them all.
        const QString path = problem.kind == WalkProblem::Kind::Folder && !problem.path.endsWith(QLatin1Char('/'))
                                 ? problem.path + QLatin1Char('/')
                                 : problem.path;
        // A problem under an excluded folder or matching a keyword is dropped. With the trailing
        // slash added above, a folder problem is matched the way the files below it would be.
        if (isExcludedByDirectory(path, ExcludedDirs) || isExcludedByKeyword(upperCaseAscii(path), Keywords))
            continue;
        // Problems marked passedOver become notes only. The rest are lost files that mark the run
        // incomplete and go into FailedFiles.
        if (problem.passedOver())
            notes.append(walkProblemText(problem));
        else
            lost.push_back(&problem);
    }
    if (lost.empty() && notes.isEmpty())
        return;
    if (!lost.empty())
        host.MarkRunIncomplete();
    // After a cancel the window stays closed (an update would show it again); the list still says it all.
    const bool toLog = !host.CancelRequested();
    // The window is opened here only when the caller has not shown it, so the lines have somewhere
    // to appear.
    if (toLog && !progressShown)
        host.ShowProgress(caption, int(RunHost::ProgressClip::CopyFiles));
    if (toLog)
        for (const QString& note : notes)
            host.UpdateProgress(0, note, QString());
    for (const WalkProblem* problem : lost) {
        const QString text = walkProblemText(*problem);
        if (toLog)
            host.UpdateProgress(0, text, QString());
        // FailedFiles receives every lost problem, even after a cancel when nothing is logged.
        FailedFiles.append(text);
    }
}

QString formatPercent(double value) {
    QString out;
    appendPercent(out, value);
    return out;
}

bool runDirectoryExclusionPhase(RunHost& host, const QString& caption, QStringList& Candidates,
                                const QStringList& ExcludedDirs) {
    return DirectoryExclusion(host, caption, Candidates, ExcludedDirs);
}

bool runDirectoryExclusionPhase(RunHost& host, const QString& caption, CandidateRecords& Candidates,
                                const QStringList& ExcludedDirs) {
    return DirectoryExclusion(host, caption, Candidates, ExcludedDirs);
}

bool runKeywordPhase(RunHost& host, const QString& caption, QStringList& Candidates, const QStringList& Keywords,
                     qint64& totalBytes) {
    return KeywordExclusion(host, caption, Candidates, Keywords, totalBytes);
}

bool runKeywordPhase(RunHost& host, const QString& caption, CandidateRecords& Candidates, const QStringList& Keywords,
                     qint64& totalBytes) {
    return KeywordExclusion(host, caption, Candidates, Keywords, totalBytes);
}

CopyPhaseProgress::CopyPhaseProgress(RunHost& host, int total, qint64 totalBytes)
    : m_host(host), m_total(total), m_totalBytes(totalBytes) {}

void CopyPhaseProgress::begin() {
    m_host.SetStatusText(QString::number(m_total) + kTextUpdatingStatus);
}

// E is zero-based, so entry E shows as E+1 of the total; E 9 of 40 puts the bar at 25. The
// division needs m_total above zero.
bool CopyPhaseProgress::checkEntry(int E, const QString& source) {
    const qint64 n = qint64(E) + 1;
    m_entryPercent = double(n) * 100.0 / double(m_total);
    const int position = int(n * 100 / m_total);
    m_host.SetProgressBar(position);
    Joined(m_line, source, kTextCheckingLine);
    if (m_host.ShowsProgressDetail())
        CheckDetail(m_detail, m_entryPercent, n, m_total);
    else
        m_detail.resize(0);
    m_host.UpdateProgress(position, m_line, m_detail);
    m_host.ProcessEvents();
    return !m_host.CancelRequested();
}

// The detail counts copied files, while the percent comes from the caller; in this file the
// callers pass a byte share.
const QString& CopyPhaseProgress::copyDetail(double percent) {
    if (m_host.ShowsProgressDetail())
        countDetail(m_detail, u"コピー済", percent, m_copied, m_total);
    else
        m_detail.resize(0);
    return m_detail;
}

// Missing entries pass without any progress update. Skip and Declined entries are shown and polled
// but not copied, and every other decision is announced and then copied. Any Stop, whether decided
// or from a cancel, marks the run incomplete.
CopyPhaseProgress::EntryStep CopyPhaseProgress::step(int E, const QString& source, CopyDecision decision) {
    const EntryStep next = [&] {
        if (decision == CopyDecision::Stop)
            return EntryStep::Stop;
        if (decision == CopyDecision::Missing)
            return EntryStep::Next;
        if (!checkEntry(E, source))
            return EntryStep::Stop;
        if (decision == CopyDecision::Skip || decision == CopyDecision::Declined)
            return EntryStep::Next;
        if (!announceCopy(source))
            return EntryStep::Stop;
        return EntryStep::Copy;
    }();
    // The files after this one are not looked at: the run is no complete backup.
    if (next == EntryStep::Stop)
        m_host.MarkRunIncomplete();
    return next;
}

bool CopyPhaseProgress::announceCopy(const QString& source) {
    if (m_host.ShowsStatusText())
        m_host.SetStatusText(platform::displayName(source) + QStringLiteral(" をコピー中. [コピー済 ") +
                             QString::number(m_copied) + QStringLiteral(" / ") + QString::number(m_total) +
                             QLatin1Char(']'));
    // The byte-based detail needs at least one copied byte and a known total. Before that, the
    // line is shown at position 1 with no detail.
    if (m_copiedBytes > 0 && m_totalBytes > 0) {
        const double bytePercent = double(m_copiedBytes) / double(m_totalBytes) * 100.0;
        Joined(m_line, source, kTextCopyingLine);
        m_host.UpdateProgress(int(qint64(m_copied) * 100 / m_total), m_line, copyDetail(bytePercent));
    } else {
        Joined(m_line, source, kTextCopyingLine);
        m_host.UpdateProgress(1, m_line, QString());
    }
    m_host.ProcessEvents();
    return !m_host.CancelRequested();
}

// Copied bytes are counted both here and on the host. The shown percent is the larger of the byte
// share and the entry share: with 10 of 40 entries checked (25) and 60% of the bytes copied, it
// shows 60.
void CopyPhaseProgress::recordCopied(const QString& source, qint64 size, QStringList& CopiedFiles) {
    m_copiedBytes += size;
    m_host.CountCopiedBytes(size);
    ++m_copied;
    CopiedFiles.append(source);
    if (m_copiedBytes > 0 && m_totalBytes > 0) {
        const double bytePercent = double(m_copiedBytes) / double(m_totalBytes) * 100.0;
        const double shown = qMax(bytePercent, m_entryPercent);
        const QString detail = copyDetail(shown);
        Joined(m_line, source, kTextCopiedLine);
        if (m_host.ShowsStatusText())
            m_host.SetStatusText(platform::displayName(source) + QStringLiteral(" をコピーしました  ") +
                                 formatPercent(shown) + QStringLiteral("% [コピー済 ") + QString::number(m_copied) +
                                 QStringLiteral(" / ") + QString::number(m_total) + QLatin1Char(']'));
        m_host.UpdateProgress(int(shown), m_line, detail);
    }
}

// The bar shows this entry as reached even though it failed. The log gets the caller's line, while
// FailedFiles keeps the raw entry.
void CopyPhaseProgress::recordFailed(int E, const QString& entry, const QString& line, QStringList& FailedFiles) {
    m_host.MarkRunIncomplete();
    FailedFiles.append(entry);
    m_host.UpdateProgress(int((qint64(E) + 1) * 100 / m_total), line, QString());
}
