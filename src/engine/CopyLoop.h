#pragma once

#include "engine/SourceSelection.h"

#include <QString>
#include <QStringList>

#include <exception>

class RunHost;
class TargetStatPrefetch;

// What one kind of run adds to the shared copy loop: where a candidate's copy is and what it is now, and how the
// file is copied or uploaded. The loop decides the candidates in list order, keeps transfers going while
// canStart() allows (one at a time, or several side by side), and reports each candidate in list order once its
// transfer has settled.
class CopyTransfer {
public:
    virtual ~CopyTransfer() = default;

    // What the decision needs of candidate E's copy, or why the file cannot be backed up under its name.
    struct Target {
        QString refusal;     // not empty: the file is not decided but fails, with this entry in FailedFiles
        QString refusalLine; // ... and this line in the log (empty: the entry)
        CopyStatus copy;
        StoredTime kept; // the copy's time precision
        platform::FolderStatCache* sourceCache = nullptr;
    };
    virtual Target target(int E, Candidate& c) = 0;

    // A new transfer can start now.
    virtual bool canStart() = 0;
    // Candidate E, to be copied, may start now (false while a transfer to the same copy is under way).
    virtual bool mayStart(int E) {
        (void)E;
        return true;
    }
    // Starts copying candidate E; a transfer that runs on this thread has settled when it returns.
    virtual void start(int E, const Candidate& c) = 0;

    struct Result {
        enum class State {
            InFlight,
            Copied,
            Vanished,     // the source is gone; its earlier copy is as it was
            KeptChanging, // the source changed each time it was copied
            Failed,       // not backed up: failedEntry goes to FailedFiles, line is shown
            Interrupted,  // cancelled in the middle of the file: the user is asked whether to go on
            Cancelled     // cancelled in the middle of the file: the run ends
        };
        State state = State::InFlight;
        QString failedEntry, line;
        std::exception_ptr error; // Failed: an error that ends the run once the transfers under way have settled
    };
    virtual Result result(int E) = 0;

    // An error of any transfer under way: nothing new starts.
    virtual bool failing() { return false; }
    // Nothing under way, not even the cleaning up of a transfer that has settled.
    virtual bool idle() { return true; }
    // Waits up to timeoutMs for a transfer to settle.
    virtual void wait(int timeoutMs) { (void)timeoutMs; }
    // The file at the head of the report is still under way: its own progress.
    virtual void showProgress(int E, const Candidate& c) {
        (void)E;
        (void)c;
    }
    // A second Ctrl-C: stop every transfer at once.
    virtual void stopNow() {}
};

// The copy loop of every run. A file passed over at the date prompt, a refused name and a source that kept
// changing go to FailedFiles with their reasons. An error of a transfer is raised once the transfers under way
// have settled and been reported. Returns the number of files copied.
int runCopyLoop(RunHost& host, CopyTransfer& transfer, CandidateRecords& candidates, qint64 totalBytes,
                QStringList& CopiedFiles, QStringList& FailedFiles);

// What sets the directory run's copy phase apart from the file-list run's.
struct LocalCopyPlan {
    QString ToDir;
    // The directory run: the copy of S is ToDir + S.mid(fromLength), the source's folders mirrored. The
    // file-list run (-1): ToDir + "/" + S's name, copied with the buffered copy that can be cancelled.
    qsizetype fromLength = -1;
    qint64 TempSize = 0;
    // The statuses of the copies that the walk had read ahead (directory run), else none.
    const TargetStatPrefetch* prefetch = nullptr;
};

// The copy phase of the local runs, one file at a time. A source that changes while it is copied is copied again
// (three tries in all); one that keeps changing, a name the target cannot hold or cannot keep apart from another,
// and a file passed over at the date prompt go to FailedFiles with the reason. Returns the number of files copied.
int runLocalCopyPhase(RunHost& host, const LocalCopyPlan& plan, CandidateRecords& candidates, qint64 totalBytes,
                      QStringList& CopiedFiles, QStringList& FailedFiles);

// Tests only: called after each try at copying or uploading source (1, 2, 3), before the source is looked at
// again. Uploads call it on a thread of their own.
extern void (*SourceCopiedProbe)(const QString& source, int attempt);
