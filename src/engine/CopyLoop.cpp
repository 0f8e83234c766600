#include "engine/CopyLoop.h"

#include "engine/BackupPhases.h"
#include "engine/CopyPrimitives.h"
#include "engine/EngineTexts.h"
#include "engine/ProgressCore.h"
#include "engine/RunHost.h"
#include "engine/TargetStatPrefetch.h"
#include "engine/TargetTimePrecision.h"
#include "platform/FileNameCodec.h"
#include "platform/FileStatus.h"
#include "platform/InterruptSignal.h"
#include "platform/TargetFileSystem.h"

#include <QHash>
#include <QSet>

#include <deque>
#include <optional>

void (*SourceCopiedProbe)(const QString& source, int attempt) = nullptr;

namespace {

namespace StatusField = platform::StatusField;
using platform::FileStatus;

constexpr int kCopyTries = 3;
// How long the loop waits for a transfer to settle before it lets the window paint again.
constexpr int kWaitSliceMs = 20;

bool isProtected(qint64 TempSize, qint64 size) {
    return TempSize > 0 && size > TempSize;
}

// The source's size and times: the same before and after a copy, the copy holds the bytes of that moment.
bool sameContentStatus(const FileStatus& a, const FileStatus& b) {
    return a.size == b.size && a.modified == b.modified && a.changed == b.changed;
}

// The nearest folder of path that exists (the target root may not have been made yet).
QString existingFolderOf(QString path) {
    FileStatus st;
    while (!path.isEmpty()) {
        if (platform::readStatus(path, st, StatusField::Type) == 0)
            return st.type == platform::FileType::Directory ? path : folderOfPath(path);
        const QString parent = folderOfPath(path);
        if (parent == path)
            break;
        path = parent;
    }
    return QStringLiteral(".");
}

// Characters and endings that FAT, exFAT and SMB refuse or silently change.
bool nameKeptOnFoldingTargets(QStringView relative) {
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
        return readCopyStatus(target, &m_cache);
    }
    void written() { m_prefetch = nullptr; }
    platform::FolderStatCache& sourceCache() { return m_sourceCache; }

private:
    const TargetStatPrefetch* m_prefetch;
    platform::FolderStatCache m_cache;
    platform::FolderStatCache m_sourceCache;
};

// The loop shared by every run. Entries from the head of the report to the last one decided are held in a
// window; a transfer runs ahead of the report only while the kind allows more than one at a time.
class CopyLoop {
public:
    CopyLoop(RunHost& host, CopyTransfer& transfer, CandidateRecords& candidates, qint64 totalBytes,
             QStringList& CopiedFiles, QStringList& FailedFiles)
        : m_host(host), m_transfer(transfer), m_candidates(candidates), m_copied(CopiedFiles), m_failed(FailedFiles),
          m_total(int(candidates.size())), m_progress(host, m_total, totalBytes) {}

    int run() {
        m_progress.begin();
        m_throttle.drawn();
        for (;;) {
            reportSettled();
            if (m_transfer.failing())
                m_stopping = true; // an error ends the run once the transfers under way have settled
            if (m_window.empty() && (m_stopping || m_next == m_total) && m_transfer.idle())
                break;
            // A cancel seen while the head is still under way keeps the next transfer from starting.
            pollCancel();
            if (!m_stopping && startOrDecide())
                continue;
            wait();
        }
        if (m_firstError)
            std::rethrow_exception(m_firstError);
        return m_progress.copied();
    }

private:
    using Result = CopyTransfer::Result;
    using State = Result::State;

    struct Entry {
        int E = 0;
        CopyDecision decision = CopyDecision::Skip;
        QString refusal, refusalLine;
        bool started = false;
        bool announced = false;
        bool waitsToStart() const { return decision == CopyDecision::Copy && refusal.isEmpty() && !started; }
    };

    // The cancel flag is cleared by the next showing of the window, so it is read often and kept.
    // A cancel the user has answered with "go on" stands until the next file is looked at (which clears it).
    void pollCancel() {
        if (m_stopping || m_goingOn || !m_host.CancelRequested())
            return;
        m_stopping = true;
        if (m_next < m_total || !m_window.empty())
            m_host.MarkRunIncomplete(); // files are left unchecked
    }

    // The files after this one are not looked at: the run is no complete backup.
    void stop() {
        m_stopping = true;
        m_host.MarkRunIncomplete();
    }

    // Starts the last decided entry when it waits behind the head, else decides the next one. False when nothing
    // can be done until a transfer settles.
    bool startOrDecide() {
        if (!m_window.empty() && m_window.back().waitsToStart()) {
            // The head starts once it has been announced; one behind it starts when the kind lets it.
            Entry& e = m_window.back();
            if (m_window.size() > 1 && m_transfer.canStart() && m_transfer.mayStart(e.E)) {
                start(e);
                return true;
            }
            return false;
        }
        if (m_next >= m_total || !m_transfer.canStart())
            return false;
        decide(m_next++);
        return true;
    }

    void decide(int E) {
        Candidate& c = m_candidates[size_t(E)];
        Entry e;
        e.E = E;
        CopyTransfer::Target target = m_transfer.target(E, c);
        if (!target.refusal.isEmpty()) {
            e.refusal = std::move(target.refusal);
            e.refusalLine = std::move(target.refusalLine);
        } else {
            e.decision = DecideCopy(m_host, c, target.copy, target.kept, nullptr, target.sourceCache);
            if (e.decision == CopyDecision::Stop) {
                stop();
                return;
            }
        }
        m_window.push_back(std::move(e));
    }

    void start(Entry& e) {
        e.started = true;
        m_transfer.start(e.E, m_candidates[size_t(e.E)]);
    }

    // Reports the entries at the head whose transfers have settled, in list order.
    void reportSettled() {
        while (!m_window.empty()) {
            Entry& e = m_window.front();
            const Candidate& c = m_candidates[size_t(e.E)];
            if (!e.refusal.isEmpty()) {
                m_progress.recordFailed(e.E, e.refusal, e.refusalLine.isEmpty() ? e.refusal : e.refusalLine, m_failed);
                m_window.pop_front();
                continue;
            }
            if (e.decision != CopyDecision::Copy) {
                if (e.decision == CopyDecision::Declined)
                    failed(e.E, c.path, kTextDeclinedSuffix);
                if (e.decision != CopyDecision::Missing && !checkEntry(e.E, c.path))
                    stop();
                m_window.pop_front();
                continue;
            }
            if (!e.started && m_stopping) {
                m_window.pop_front(); // decided, but the run ends before it
                continue;
            }
            if (!e.announced) {
                e.announced = true;
                if (!checkEntry(e.E, c.path) || !m_progress.announceCopy(c.path))
                    stop();
            }
            if (!e.started) {
                if (m_stopping) {
                    m_window.pop_front(); // not reached
                    continue;
                }
                if (!m_transfer.canStart() || !m_transfer.mayStart(e.E))
                    return;
                start(e);
            }
            const Result r = m_transfer.result(e.E);
            if (r.state == State::InFlight)
                return;
            settle(e.E, c, r);
            pollCancel();
            m_window.pop_front();
        }
    }

    bool checkEntry(int E, const QString& source) {
        m_goingOn = false;
        return m_progress.checkEntry(E, source);
    }

    void failed(int E, const QString& source, const QString& suffix) {
        m_progress.recordFailed(E, kTextFileMissingPrefix + platform::displayName(source) + suffix, m_failed);
    }

    void settle(int E, const Candidate& c, const Result& r) {
        switch (r.state) {
        case State::InFlight:
            break;
        case State::Copied:
            m_progress.recordCopied(c.path, c.size, m_copied);
            break;
        case State::Vanished:
            // The source vanished since it was looked at; the previous copy was not touched.
            m_host.ShowMessage(kTextFileMissingPrefix + platform::displayName(c.path) + kTextFileMissingSuffix);
            break;
        case State::KeptChanging:
            failed(E, c.path, kTextKeptChangingSuffix);
            break;
        case State::Failed:
            m_progress.recordFailed(E, r.failedEntry, r.line, m_failed);
            if (r.error && !m_firstError)
                m_firstError = r.error;
            break;
        case State::Cancelled:
            stop(); // stopped in the middle of a file: as a cancel between files
            break;
        case State::Interrupted: {
            // Cancelled in the middle: the previous copy (and its set-aside copy) are as they were.
            m_failed.append(c.path);
            m_host.MarkRunIncomplete();
            const QString question =
                kTextContinueHead + platform::displayName(c.path) + QStringLiteral("\r\n") + kTextInterruptedNote;
            if (m_host.AskYesCancelNoToAll(question) == RunHost::Answer::NoToAll)
                stop();
            else
                m_goingOn = true;
            break;
        }
        }
    }

    void wait() {
        m_transfer.wait(kWaitSliceMs);
        if (platform::urgentInterrupt()) {
            m_transfer.stopNow();
            // What is stored is still told, in list order, before the process ends.
            for (const Entry& e : m_window)
                if (e.started && m_transfer.result(e.E).state == State::Copied)
                    m_copied.append(m_candidates[size_t(e.E)].path);
            m_host.HideProgress();
            platform::exitAfterInterrupt();
        }
        if (m_throttle.due()) {
            m_throttle.drawn();
            if (!m_window.empty() && m_window.front().announced && m_window.front().started &&
                !m_host.CancelRequested())
                m_transfer.showProgress(m_window.front().E, m_candidates[size_t(m_window.front().E)]);
            m_host.ProcessEvents();
            pollCancel();
        }
    }

    RunHost& m_host;
    CopyTransfer& m_transfer;
    CandidateRecords& m_candidates;
    QStringList& m_copied;
    QStringList& m_failed;
    const int m_total;
    CopyPhaseProgress m_progress;
    RedrawThrottle m_throttle;
    std::deque<Entry> m_window;
    int m_next = 0; // the next candidate to decide
    bool m_stopping = false;
    bool m_goingOn = false;
    std::exception_ptr m_firstError;
};

// The local runs: one file at a time, copied on this thread.
class LocalTransfer final : public CopyTransfer {
public:
    LocalTransfer(RunHost& host, const LocalCopyPlan& plan)
        : m_host(host), m_plan(plan), m_statuses(plan.prefetch),
          // Names are compared the way the target's file system compares them, learned once.
          m_foldingTarget(platform::namesIgnoreCase(existingFolderOf(plan.ToDir))) {}

    Target target(int, Candidate& c) override {
        Target t;
        c.path.assignTo(m_source); // made once for the target and the copy
        targetOf(m_source);
        t.refusal = nameRefusal(m_source);
        if (!t.refusal.isEmpty())
            return t;
        m_folders.ensure(m_folder);
        t.copy = m_statuses.read(c, m_target);
        // Two listed files of one name share one target: the later one is judged against the earlier one's copy
        // by time alone, or every run would copy both.
        if (m_plan.fromLength < 0 && !claimFlatTarget())
            t.copy.size = -1;
        t.kept = m_precision.forFolder(m_folder);
        t.sourceCache = &m_statuses.sourceCache();
        return t;
    }

    // Each copy has settled before the next file is decided, so the target worked out last is the file's.
    bool canStart() override { return true; }

    void start(int, const Candidate& c) override {
        // A preview decides every file as the run does and copies none.
        if (PreviewScope::active()) {
            m_last.state = Result::State::Copied;
            return;
        }
        m_statuses.written();
        m_last.state = copyChecked(c);
    }

    Result result(int) override { return m_last; }

private:
    using State = Result::State;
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
            m_target.append(fileNameOfPath(source));
            m_folder = m_plan.ToDir;
        }
    }

    // Why the target cannot hold this file under its name, or nothing.
    QString nameRefusal(const QString& source) {
        if (!m_foldingTarget)
            return QString();
        const QStringView relative = QStringView(m_target).mid(m_plan.ToDir.size());
        if (!nameKeptOnFoldingTargets(relative))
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

    State copyChecked(const Candidate& c) {
        const bool protect = isProtected(m_plan.TempSize, c.size);
        QString dest = expandFullPath(m_folder);
        if (!dest.endsWith(QLatin1Char('/')))
            dest += QLatin1Char('/');
        dest += fileNameOfPath(m_target);
        constexpr unsigned kWanted = StatusField::Size | StatusField::Modified | StatusField::Changed;
        for (int attempt = 1; attempt <= kCopyTries; ++attempt) {
            FileStatus before, after;
            const platform::ErrorCode error = m_statuses.sourceCache().status(m_source, kWanted, before);
            if (error != 0 && platform::isMissingError(error))
                return State::Vanished;
            // Any other error is the copy's to raise.
            if (m_plan.fromLength >= 0) {
                switch (copyWholeFile(m_source, dest, protect, &m_host)) {
                case CopyOutcome::Copied:
                    break;
                case CopyOutcome::SourceMissing:
                    return State::Vanished;
                case CopyOutcome::Cancelled:
                    return State::Cancelled;
                }
            } else if (!CopyFileBuffered(m_host, m_source, m_plan.ToDir, c.size, protect)) {
                return State::Interrupted;
            }
            if (SourceCopiedProbe)
                SourceCopiedProbe(m_source, attempt);
            // A status the system would not give (though the file could be read) leaves nothing to compare.
            if (error != 0)
                return State::Copied;
            if (m_statuses.sourceCache().status(m_source, kWanted, after) == 0 && sameContentStatus(before, after))
                return State::Copied;
        }
        // The copy holds bytes of no one moment: its time must not let the next run take it for up to date.
        platform::setModifiedTime(dest, 0);
        return State::KeptChanging;
    }

    RunHost& m_host;
    const LocalCopyPlan& m_plan;
    CopyStatusReader m_statuses;
    TargetFolderMaker m_folders;
    TargetTimePrecision m_precision;
    const bool m_foldingTarget;
    QHash<QString, std::pair<QString, QString>> m_foldedTargets; // folded target: its target and source
    QSet<QString> m_flatTargets;
    QString m_source, m_target, m_folder; // of the file whose target was worked out last
    Result m_last;
};

} // namespace

int runCopyLoop(RunHost& host, CopyTransfer& transfer, CandidateRecords& candidates, qint64 totalBytes,
                QStringList& CopiedFiles, QStringList& FailedFiles) {
    return CopyLoop(host, transfer, candidates, totalBytes, CopiedFiles, FailedFiles).run();
}

int runLocalCopyPhase(RunHost& host, const LocalCopyPlan& plan, CandidateRecords& candidates, qint64 totalBytes,
                      QStringList& CopiedFiles, QStringList& FailedFiles) {
    LocalTransfer transfer(host, plan);
    return runCopyLoop(host, transfer, candidates, totalBytes, CopiedFiles, FailedFiles);
}
