#include "engine/CopyLoop.h"

#include "engine/BackupPhases.h"
#include "engine/CopyPrimitives.h"
#include "engine/EngineTexts.h"
#include "engine/RunHost.h"
#include "engine/TargetStatPrefetch.h"
#include "engine/TargetTimePrecision.h"
#include "platform/FileNameCodec.h"
#include "platform/FileStatus.h"
#include "platform/TargetFileSystem.h"

#include <QHash>
#include <QSet>

#include <optional>

void (*SourceCopiedProbe)(const QString& source, int attempt) = nullptr;

namespace {

namespace StatusField = platform::StatusField;
using platform::FileStatus;

constexpr int kCopyTries = 3;

bool IsProtected(qint64 TempSize, qint64 size) {
    return TempSize > 0 && size > TempSize;
}

// The source's size and times: the same before and after a copy, the copy holds the bytes of that moment.
bool SameContentStatus(const FileStatus& a, const FileStatus& b) {
    return a.size == b.size && a.modified == b.modified && a.changed == b.changed;
}

// The nearest folder of path that exists (the target root may not have been made yet).
QString ExistingFolderOf(QString path) {
    FileStatus st;
    while (!path.isEmpty()) {
        if (platform::readStatus(path, st, StatusField::Type) == 0)
            return st.type == platform::FileType::Directory ? path : FolderOfPath(path);
        const QString parent = FolderOfPath(path);
        if (parent == path)
            break;
        path = parent;
    }
    return QStringLiteral(".");
}

// Characters and endings that FAT, exFAT and SMB refuse or silently change.
bool NameKeptOnFoldingTargets(QStringView relative) {
    for (const QStringView part : relative.split(QLatin1Char('/'))) {
        if (part.isEmpty())
            continue;
        if (part.endsWith(QLatin1Char(' ')) || (part.endsWith(QLatin1Char('.')) && part != u"." && part != u".."))
            return false;
        for (const QChar c : part)
            if (c.unicode() < 0x20 || QStringView(u"\"*:<>?\\|").contains(c))
                return false;
    }
    return true;
}

// The statuses of the copies: read ahead by the walk as long as this run has written nothing (a copy might
// reach another entry's copy through a link), read one by one after that.
class CopyStatusReader {
public:
    explicit CopyStatusReader(const TargetStatPrefetch* prefetch) : m_prefetch(prefetch) {}
    CopyStatus read(const Candidate& c, const QString& target) {
        if (m_prefetch && c.walkIndex >= 0 && size_t(c.walkIndex) < m_prefetch->size())
            return m_prefetch->status(size_t(c.walkIndex));
        return ReadCopyStatus(target, &m_cache);
    }
    void written() { m_prefetch = nullptr; }
    platform::FolderStatCache& sourceCache() { return m_sourceCache; }

private:
    const TargetStatPrefetch* m_prefetch;
    platform::FolderStatCache m_cache;
    platform::FolderStatCache m_sourceCache;
};

class LocalCopyLoop {
public:
    LocalCopyLoop(RunHost& host, const LocalCopyPlan& plan, CandidateRecords& candidates, qint64 totalBytes,
                  QStringList& CopiedFiles, QStringList& FailedFiles)
        : m_host(host), m_plan(plan), m_candidates(candidates), m_copied(CopiedFiles), m_failed(FailedFiles),
          m_progress(host, int(candidates.size()), totalBytes), m_statuses(plan.prefetch) {}

    int run() {
        m_progress.begin();
        // Names are compared the way the target's file system compares them, learned once.
        m_foldingTarget = platform::namesIgnoreCase(ExistingFolderOf(m_plan.ToDir));
        for (int E = 0; E < int(m_candidates.size()); ++E)
            if (!entry(E))
                break;
        return m_progress.copied();
    }

private:
    enum class Outcome { Copied, Vanished, Interrupted, Cancelled, KeptChanging };

    // One candidate from its decision to its report. False ends the copy phase.
    bool entry(int E) {
        Candidate& c = m_candidates[size_t(E)];
        c.path.assignTo(m_source); // made once for the entry's many uses
        targetOf(m_source);
        if (const QString refusal = nameRefusal(m_source); !refusal.isEmpty()) {
            m_progress.recordFailed(E, refusal, m_failed);
            return true;
        }
        m_folders.ensure(m_folder);
        CopyStatus copy = m_statuses.read(c, m_target);
        // Two listed files of one name share one target: the later one is judged against the earlier one's copy
        // by time alone, or every run would copy both.
        if (m_plan.fromLength < 0 && !claimFlatTarget())
            copy.size = -1;
        const CopyDecision decision =
            DecideCopy(m_host, c, copy, m_precision.forFolder(m_folder), nullptr, &m_statuses.sourceCache());
        if (decision == CopyDecision::Declined)
            m_progress.recordFailed(E, kTextFileMissingPrefix + platform::displayName(m_source) + kTextDeclinedSuffix,
                                    m_failed);
        const auto step = m_progress.step(E, m_source, decision);
        if (step == CopyPhaseProgress::EntryStep::Stop)
            return false;
        if (step == CopyPhaseProgress::EntryStep::Next)
            return true;

        // A preview decides every file as the run does and copies none.
        if (PreviewScope::active()) {
            m_progress.recordCopied(m_source, c.size, m_copied);
            return true;
        }
        m_statuses.written();
        switch (copyChecked(c)) {
        case Outcome::Copied:
            m_progress.recordCopied(m_source, c.size, m_copied);
            return true;
        case Outcome::Vanished:
            // The source vanished since it was looked at; the previous copy was not touched.
            m_host.ShowMessage(kTextFileMissingPrefix + platform::displayName(m_source) + kTextFileMissingSuffix);
            return true;
        case Outcome::KeptChanging:
            m_progress.recordFailed(
                E, kTextFileMissingPrefix + platform::displayName(m_source) + kTextKeptChangingSuffix, m_failed);
            return true;
        case Outcome::Cancelled:
            m_host.MarkRunIncomplete(); // stopped in the middle of a file: as a cancel between files
            return false;
        case Outcome::Interrupted:
            break;
        }
        // Cancelled in the middle: the previous copy (and its set-aside copy) are as they were.
        m_failed.append(m_source);
        m_host.MarkRunIncomplete();
        const QString question =
            kTextContinueHead + platform::displayName(m_source) + QStringLiteral("\r\n") + kTextInterruptedNote;
        return m_host.AskYesCancelNoToAll(question) != RunHost::Answer::NoToAll;
    }

    // The copy's path and folder. The directory run joins by plain concatenation: a FromDir ending in "/"
    // joins the rest straight onto ToDir.
    void targetOf(const QString& source) {
        m_target.resize(0);
        m_target.append(m_plan.ToDir);
        if (m_plan.fromLength >= 0) {
            m_target.append(QStringView(source).mid(m_plan.fromLength));
            const qsizetype slash = m_target.lastIndexOf(QLatin1Char('/'));
            m_folder = slash > 0 ? m_target.left(slash) : (slash == 0 ? QStringLiteral("/") : QString());
        } else {
            m_target.append(QLatin1Char('/'));
            m_target.append(FileNameOfPath(source));
            m_folder = m_plan.ToDir;
        }
    }

    // Why the target cannot hold this file under its name, or nothing.
    QString nameRefusal(const QString& source) {
        if (!m_foldingTarget)
            return QString();
        const QStringView relative = QStringView(m_target).mid(m_plan.ToDir.size());
        if (!NameKeptOnFoldingTargets(relative))
            return kTextFileMissingPrefix + platform::displayName(source) + kTextNameNotKeptSuffix;
        // Two names that differ only in letter case would be one file there: the first one keeps it. The
        // same name twice (two listed files of one name) is the described replacement, no clash.
        const QString folded = m_target.toCaseFolded();
        const auto known = m_foldedTargets.constFind(folded);
        if (known == m_foldedTargets.cend()) {
            m_foldedTargets.insert(folded, {m_target, source});
            return QString();
        }
        if (known->first == m_target)
            return QString();
        return kTextFileMissingPrefix + platform::displayName(source) + kTextCaseClashMiddle +
               platform::displayName(known->second) + kTextCaseClashSuffix;
    }

    // False when an earlier entry of this run has the same target.
    bool claimFlatTarget() {
        const qsizetype before = m_flatTargets.size();
        m_flatTargets.insert(m_target);
        return m_flatTargets.size() != before;
    }

    Outcome copyChecked(const Candidate& c) {
        const bool protect = IsProtected(m_plan.TempSize, c.size);
        QString dest = ExpandFullPath(m_folder);
        if (!dest.endsWith(QLatin1Char('/')))
            dest += QLatin1Char('/');
        dest += FileNameOfPath(m_target);
        constexpr unsigned kWanted = StatusField::Size | StatusField::Modified | StatusField::Changed;
        for (int attempt = 1; attempt <= kCopyTries; ++attempt) {
            FileStatus before, after;
            const platform::ErrorCode error = m_statuses.sourceCache().status(m_source, kWanted, before);
            if (error != 0 && platform::isMissingError(error))
                return Outcome::Vanished;
            // Any other error is the copy's to raise.
            if (m_plan.fromLength >= 0) {
                switch (CopyWholeFile(m_source, dest, protect, &m_host)) {
                case CopyOutcome::Copied:
                    break;
                case CopyOutcome::SourceMissing:
                    return Outcome::Vanished;
                case CopyOutcome::Cancelled:
                    return Outcome::Cancelled;
                }
            } else if (!CopyFileBuffered(m_host, m_source, m_plan.ToDir, c.size, protect)) {
                return Outcome::Interrupted;
            }
            if (SourceCopiedProbe)
                SourceCopiedProbe(m_source, attempt);
            // A status the system would not give (though the file could be read) leaves nothing to compare.
            if (error != 0)
                return Outcome::Copied;
            if (m_statuses.sourceCache().status(m_source, kWanted, after) == 0 && SameContentStatus(before, after))
                return Outcome::Copied;
        }
        // The copy holds bytes of no one moment: its time must not let the next run take it for up to date.
        platform::setModifiedTime(dest, 0);
        return Outcome::KeptChanging;
    }

    RunHost& m_host;
    const LocalCopyPlan& m_plan;
    CandidateRecords& m_candidates;
    QStringList& m_copied;
    QStringList& m_failed;
    CopyPhaseProgress m_progress;
    CopyStatusReader m_statuses;
    TargetFolderMaker m_folders;
    TargetTimePrecision m_precision;
    bool m_foldingTarget = false;
    QHash<QString, std::pair<QString, QString>> m_foldedTargets; // folded target: its target and source
    QSet<QString> m_flatTargets;
    QString m_source, m_target, m_folder;
};

} // namespace

int RunLocalCopyPhase(RunHost& host, const LocalCopyPlan& plan, CandidateRecords& candidates, qint64 totalBytes,
                      QStringList& CopiedFiles, QStringList& FailedFiles) {
    return LocalCopyLoop(host, plan, candidates, totalBytes, CopiedFiles, FailedFiles).run();
}
