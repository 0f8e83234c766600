#pragma once

#include "engine/SourceSelection.h"

#include <QString>
#include <QStringList>

class RunHost;
class TargetStatPrefetch;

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

// The copy phase of the local runs: decides each candidate in list order, copies it, and reports it in the
// same order. A source that changes while it is copied is copied again (three tries in all); one that keeps
// changing, a name the target cannot hold or cannot keep apart from another, and a file passed over at the
// date prompt go to FailedFiles with the reason. Returns the number of files copied.
int RunLocalCopyPhase(RunHost& host, const LocalCopyPlan& plan, CandidateRecords& candidates, qint64 totalBytes,
                      QStringList& CopiedFiles, QStringList& FailedFiles);

// Tests only: called after each try at copying source (1, 2, 3), before the source is looked at again.
extern void (*SourceCopiedProbe)(const QString& source, int attempt);
