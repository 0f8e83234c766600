#pragma once

#include "engine/FileTime.h"
#include "platform/FolderStatCache.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class RunHost;

// ---- Candidate entries ------------------------------------------------------------------------------
// One source file of a run: the comma text of its full path and its size in bytes.
QString MakeCandidateEntry(const QString& path, qint64 size);
// Splits an entry; a size that does not parse counts as 0.
void ParseCandidateEntry(const QString& entry, QString& path, qint64& size);
QString CandidatePath(const QString& entry);
// The path of an entry without copying it when it is not quoted (scratch holds it otherwise).
QStringView CandidatePathView(const QString& entry, QString& scratch, qint64& size);

// ---- Walks ------------------------------------------------------------------------------------------
// A part of the source a walk could not read. Its files are not in the list, so the run that walked it is
// no complete backup and says so (BackupPhases: ReportWalkProblems).
struct WalkProblem {
    enum class Kind {
        Folder,  // the folder could not be opened or read to its end
        File,    // the file's status could not be read, or its path is longer than the system takes
        Missing, // a listed file that does not exist
        NotAFile // a listed entry that is neither a file nor a folder (a pipe, a device)
    };
    Kind kind;
    QString path;
    platform::ErrorCode error = 0;
};
using WalkProblems = std::vector<WalkProblem>;

// Appends every visible regular file of Dir (and, with Recurse, below it) whose modification time is
// strictly later than Since (invalid = no filter). Depth first, a folder's own files after its
// subfolders, names in byte order. Times, when given, receives the modification time of every entry
// appended, at the same positions as in Out (entries Out held before get kNoFileTime). Entries whose names start with
// "." are hidden and never taken or descended; anything that is neither a regular file nor a directory is never taken;
// a link to a directory is never descended; a link to a file is taken as that file. A file is taken when
// its modification time or its status change time (set by creating, renaming or moving it) is later than
// Since, so a file that arrives with old dates is not missed. Returns 0.
// With Recurse the top folder's subfolders are read on two threads; Out, Times and Sink are only ever touched
// by the calling thread. Sink, when given, is told the files appended, folder by folder, in list order.
// Problems receives every folder or file the walk could not read (Dir itself included); a folder or file that
// vanished while the walk went on is no problem.
class WalkFileSink;
int CollectChangedFiles(const QString& Dir, QStringList& Out, bool Recurse, const QDateTime& Since,
                        std::vector<FileTimeNs>* Times = nullptr, WalkFileSink* Sink = nullptr,
                        WalkProblems* Problems = nullptr);
class WalkFileSink {
public:
    virtual ~WalkFileSink() = default;
    // The entries' paths are folder + name; names holds the names, each followed by "/".
    virtual void filesAdded(const QString& folder, QString&& names) = 0;
};
// Appends each listed file (double quotes removed) that exists and is strictly later than Since (its
// modification or status change time, as in the directory walk). Hidden files are taken; a listed folder is
// taken like a file. Problems receives the listed files that are missing or cannot be read. Returns 0.
int CollectListedFiles(const QStringList& Paths, QStringList& Out, const QDateTime& Since,
                       WalkProblems* Problems = nullptr);

// ---- Exclusions -------------------------------------------------------------------------------------
// Only the ASCII letters change.
QString UpperCaseAscii(QStringView text);
// The keywords of JOGAI_EXT: upper-cased, split as comma text.
QStringList ParseExclusionKeywords(const QString& JOGAI_EXT);
// True when any non-empty excluded directory occurs in the path (case-sensitive substring).
bool IsExcludedByDirectory(QStringView sourcePath, const QStringList& ExcludedDirs);
// True when any non-empty keyword occurs in the upper-cased path.
bool IsExcludedByKeyword(QStringView upperCasedPath, const QStringList& Keywords);

// ---- The per-file decision of the copy phase --------------------------------------------------------
enum class CopyDecision {
    Copy,    // the source is newer than its copy
    Skip,    // up to date, or the user chose to skip it after the date prompt
    Missing, // the source vanished since the walk (its message has been shown)
    Stop     // the user cancelled the date prompt: the copy phase ends
};

struct SourceDates {
    FileTimeNs lastWrite = kNoFileTime;
    QString created, written, accessed; // "不正な日付です" when unreadable
};

// The caches one copy phase keeps for its decisions: the files of one folder cost one path lookup.
struct CopyDecisionCache {
    platform::FolderStatCache source;
    platform::FolderStatCache target;
};

// Decides whether Source must be copied over the existing target file. A copy phase passes one cache
// for all its decisions; without one each call looks the paths up in full.
CopyDecision DecideCopy(RunHost& host, const QString& Source, const QString& Target, SourceDates* dates = nullptr,
                        CopyDecisionCache* cache = nullptr);
// The decision for a source whose time the walk of this run has just read, without reading the source
// again: an unchanged tree costs two lookups per file. Copy or Skip; no value when the copy's time
// cannot be read, which is left to DecideCopy and its question. A source that vanished since the walk
// shows when it is copied (CopyWholeFile returns false).
std::optional<CopyDecision> DecideCopyFromWalk(FileTimeNs sourceTime, const QString& Target, CopyDecisionCache& cache);
// The same against a status of the copy read before (type and modification time, links followed):
// error is 0 or the error of that read.
std::optional<CopyDecision> DecideCopyFromWalkStatus(FileTimeNs sourceTime, platform::ErrorCode error,
                                                     const platform::FileStatus& target);
// The same against a known time of the existing copy (an invalid time counts as no copy).
CopyDecision DecideCopyAgainstTime(RunHost& host, const QString& Source, const QDateTime& TargetTime,
                                   SourceDates* dates = nullptr, CopyDecisionCache* cache = nullptr);
