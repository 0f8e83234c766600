#pragma once

#include "engine/SourceSelection.h"

#include <QString>
#include <QStringList>

#include <vector>

class RunHost;

// The phases every backup run goes through after its walk, shared by the local and the cloud runs.

// Check phase of the excluded directories: removes each candidate whose path contains an excluded
// directory. Returns false when cancelled, with Candidates emptied.
bool runDirectoryExclusionPhase(RunHost& host, const QString& caption, QStringList& Candidates,
                                const QStringList& ExcludedDirs);
bool runDirectoryExclusionPhase(RunHost& host, const QString& caption, CandidateRecords& Candidates,
                                const QStringList& ExcludedDirs);
// Check phase of the keywords: removes each candidate whose upper-cased path contains a keyword and
// adds up the sizes of the others into totalBytes. Returns false when cancelled, with Candidates emptied.
bool runKeywordPhase(RunHost& host, const QString& caption, QStringList& Candidates, const QStringList& Keywords,
                     qint64& totalBytes);
bool runKeywordPhase(RunHost& host, const QString& caption, CandidateRecords& Candidates, const QStringList& Keywords,
                     qint64& totalBytes);

// The line that tells the user about a part of the source a walk could not read.
QString walkProblemText(const WalkProblem& problem);
// Tells the user about every part of the source the walk could not read: a line in the progress log and an
// entry in FailedFiles each, and the run is marked incomplete. What the walk passed over on purpose (links)
// and the host's run notes get a line in the log only. A part the profile leaves out anyway (an excluded
// directory or keyword that covers it) is no loss and is passed over. progressShown: the check phases have
// opened the progress window (else it is opened here, so the lines have a log to go to).
void reportWalkProblems(RunHost& host, const QString& caption, const WalkProblems& problems,
                        const QStringList& ExcludedDirs, const QStringList& Keywords, bool progressShown,
                        QStringList& FailedFiles);

// "%3.1f" with a "." whatever the locale.
QString formatPercent(double value);

// The progress of a copy phase: counters, status texts and log lines, and the poll points.
class CopyPhaseProgress {
public:
    CopyPhaseProgress(RunHost& host, int total, qint64 totalBytes);

    // Status "<total>のファイルを更新中です･･････････".
    void begin();
    // Entry E (0-based) is being looked at: progress and the poll point. False when cancelled.
    bool checkEntry(int E, const QString& source);
    // The file is about to be copied: status, progress and the poll point. False when cancelled.
    bool announceCopy(const QString& source);
    // What the loop does with entry E after its decision: the progress and poll points of the entry are
    // taken here in their fixed order, so every run treats missing, skipped and cancelled entries alike.
    enum class EntryStep { Copy, Next, Stop };
    EntryStep step(int E, const QString& source, CopyDecision decision);
    // The file was not backed up: the line in the log and the entry in FailedFiles.
    void recordFailed(int E, const QString& text, QStringList& FailedFiles) {
        recordFailed(E, text, text, FailedFiles);
    }
    // ... with an entry in FailedFiles other than the line in the log.
    void recordFailed(int E, const QString& entry, const QString& line, QStringList& FailedFiles);
    // The file has been copied: counters, CopiedFiles and the closing texts.
    void recordCopied(const QString& source, qint64 size, QStringList& CopiedFiles);

    int copied() const { return m_copied; }

private:
    const QString& copyDetail(double percent);

    RunHost& m_host;
    int m_total;
    qint64 m_totalBytes;
    int m_copied = 0;
    qint64 m_copiedBytes = 0;
    double m_entryPercent = 0;
    QString m_line, m_detail;
};
