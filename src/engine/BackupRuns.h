#pragma once

#include "settings/ProfileDefinition.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class RunHost;

// Whether Candidates holds the run's final candidates as comma texts when it ends (a caller that reads
// them), or is left empty (building them costs a second copy of every path).
enum class CandidateHandBack { Keep, Drop };

// One backup of an on-premises profile whose source is a directory tree: walks FromDir (unless
// Candidates already holds entries), drops excluded directories and keywords, and copies every file
// newer than its copy to ToDir + (the path after FromDir). Since: invalid = every file. TempSize: files
// larger than it keep their previous copy as ".~TMP". Returns the number of files copied.
// Folders and files the walk could not read are listed in FailedFiles. Errors of the file system in the copy
// end the run as AppError, after the progress window is hidden.
int RunDirectoryBackup(RunHost& host, qint64 TempSize, TDirBuckupInfo Profile, const QDateTime& Since,
                       QStringList& Candidates, QStringList& CopiedFiles, QStringList& ExcludedDirs,
                       QStringList& FailedFiles, CandidateHandBack handBack = CandidateHandBack::Keep);

// One backup of an on-premises profile whose source is its file list (FromDir "FROM_FILE", the list in
// the settings section ActionName + _FILESDIR): every file goes flat into ToDir. A copy larger than
// 10,000,000 bytes can be cancelled in the middle; the file is then listed in FailedFiles and the user
// asked whether to go on. ExcludedDirs serves as scratch and is left empty.
int RunFileListBackup(RunHost& host, qint64 TempSize, TDirBuckupInfo Profile, const QDateTime& Since,
                      QStringList& Candidates, QStringList& CopiedFiles, QStringList& ExcludedDirs,
                      QStringList& FailedFiles, CandidateHandBack handBack = CandidateHandBack::Keep);

// Restores the cursor and hides the progress window when a run ends, also through an error.
class RunEndGuard {
public:
    explicit RunEndGuard(RunHost& host);
    ~RunEndGuard();
    RunEndGuard(const RunEndGuard&) = delete;
    RunEndGuard& operator=(const RunEndGuard&) = delete;

private:
    RunHost& m_host;
};
