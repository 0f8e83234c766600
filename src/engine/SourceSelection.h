#pragma once

#include "engine/FileTime.h"
#include "platform/FileNameCodec.h"
#include "platform/FolderStatCache.h"
#include "platform/TemporaryFile.h"

#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringList>

#include <concepts>
#include <deque>
#include <optional>
#include <vector>

class RunHost;

// ---- Candidates -------------------------------------------------------------------------------------
// The path of a candidate, made when asked. The walk's files of one folder share the folder's text and one
// buffer of their names, so a tree of many files costs a few bytes a file instead of a whole path each; a path
// handed in whole is kept whole.
class CompactPath {
public:
    CompactPath() = default;
    CompactPath(const QString& path);
    // The name at names[offset, offset + length) below folder (its path and "/").
    struct Parts : QSharedData {
        QString folder;
        QString names;
    };
    CompactPath(const QExplicitlySharedDataPointer<Parts>& parts, qsizetype offset, qsizetype length)
        : m_parts(parts), m_offset(quint32(offset)), m_length(quint32(length)) {}

    QString toString() const;
    operator QString() const { return toString(); }
    // Replaces out's text with the path, in out's own buffer.
    void assignTo(QString& out) const;
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    friend bool operator==(const CompactPath& a, const CompactPath& b) { return a.toString() == b.toString(); }

private:
    QExplicitlySharedDataPointer<Parts> m_parts;
    quint32 m_offset = 0;
    quint32 m_length = 0;
};

// One source file of a run, carried from the walk to the copy.
struct Candidate {
    CompactPath path;
    qint64 size = 0;
    // As the walk read them; kNoFileTime when it did not (entries handed in as comma text): the decision reads them.
    FileTimeNs mtime = kNoFileTime;
    FileTimeNs ctime = kNoFileTime;
    // Its place in the walk's order, where a status of its copy read ahead is kept (-1: none).
    qint32 walkIndex = -1;
};
namespace platform {
// As the user sees the path.
template <typename Path>
requires std::same_as<Path, CompactPath> QString displayName(const Path& path) {
    return displayName(QStringView(path.toString()));
}
} // namespace platform

// A deque: the list of a large tree lives to the end of the run, and it grows without a moment when it is held
// twice and without room that stands empty.
using CandidateRecords = std::deque<Candidate>;

// The comma text of a candidate: its full path and its size in bytes.
QString makeCandidateEntry(const QString& path, qint64 size);
// Splits an entry; a size that does not parse counts as 0.
void parseCandidateEntry(const QString& entry, QString& path, qint64& size);
QString candidatePath(const QString& entry);
// The path of an entry without copying it when it is not quoted (scratch holds it otherwise).
QStringView candidatePathView(const QString& entry, QString& scratch, qint64& size);
// Candidates from comma texts (their times unknown) and back.
CandidateRecords candidatesFromEntries(const QStringList& entries);
QStringList entriesFromCandidates(CandidateRecords&& candidates);

// ---- Walks ------------------------------------------------------------------------------------------
// A part of the source a walk could not read, or passed over on purpose. What it could not read is not in the
// list, so the run that walked it is no complete backup and says so (BackupPhases: reportWalkProblems).
struct WalkProblem {
    enum class Kind {
        Folder,       // the folder could not be opened or read to its end
        File,         // the file's status could not be read, or its path is longer than the system takes
        Missing,      // a listed file that does not exist
        NotAFile,     // a listed entry that is neither a file nor a folder (a pipe, a device)
        LinkToFolder, // passed over: a link to a folder is never followed
        DanglingLink  // passed over: a link that leads nowhere
    };
    Kind kind;
    QString path;
    platform::ErrorCode error = 0;
    // Shown in the log, but no failure: there is nothing the run could have backed up.
    bool passedOver() const { return kind == Kind::LinkToFolder || kind == Kind::DanglingLink; }
};
using WalkProblems = std::vector<WalkProblem>;

class WalkFileSink {
public:
    virtual ~WalkFileSink() = default;
    // The entries' paths are folder + name; names holds the names, each followed by "/".
    virtual void filesAdded(const QString& folder, QString&& names) = 0;
};

struct WalkOptions {
    bool recurse = true;
    // Files whose modification and status change times are both no later than this are left out (kNoFileTime:
    // none). A subfolder whose status change time is later (moved in, renamed) is taken whole.
    FileTimeNs since = kNoFileTime;
    // The text that begins the walk's paths of a target inside its own source: those files and folders are the
    // backup itself and are left out.
    QString leaveOut;
};

// Appends every visible regular file of Dir (and, with recurse, below it) that options.since lets through.
// Depth first, a folder's own files after its subfolders, names in byte order. Entries whose names start
// with "." are hidden and never taken or descended; anything that is neither a regular file nor a directory
// is never taken; a link to a directory is never descended; a link to a file is taken as that file. A file is
// taken when its modification time or its status change time (set by creating, renaming or moving it) is
// later than the since-time, so a file that arrives with old dates is not missed.
// With recurse the top folder's subfolders are read on two threads; Out and Sink are only ever touched
// by the calling thread. Sink, when given, is told the files appended, folder by folder, in list order, and
// each candidate's walkIndex is its place in that order. Problems receives every folder or file the walk
// could not read (Dir itself included; a folder or file that vanished meanwhile is no problem) and the links
// it passed over.
void collectCandidates(const QString& Dir, CandidateRecords& Out, const WalkOptions& options,
                       WalkFileSink* Sink = nullptr, WalkProblems* Problems = nullptr);
// The same as comma texts; Since invalid = no filter. Returns 0.
int CollectChangedFiles(const QString& Dir, QStringList& Out, bool Recurse, const QDateTime& Since,
                        WalkFileSink* Sink = nullptr, WalkProblems* Problems = nullptr);
// Appends each listed file (double quotes removed) that exists and is later than since (its modification or
// status change time, as in the directory walk). Hidden files are taken; a listed folder is taken like a
// file. Problems receives the listed files that are missing or cannot be read.
void collectListedCandidates(const QStringList& Paths, CandidateRecords& Out, FileTimeNs since,
                             WalkProblems* Problems = nullptr);
// The same as comma texts. Returns 0.
int CollectListedFiles(const QStringList& Paths, QStringList& Out, const QDateTime& Since,
                       WalkProblems* Problems = nullptr);

// For a target that lies inside its source, the text that begins the walk's paths of everything below the target
// (the copies are ToDir joined to the path after FromDir); empty when the target is elsewhere. Paths are
// compared with links resolved.
QString targetInsideSource(const QString& FromDir, const QString& ToDir);

// ---- Exclusions -------------------------------------------------------------------------------------
// Only the ASCII letters change.
QString upperCaseAscii(QStringView text);
// The keywords of JOGAI_EXT: upper-cased, split as comma text.
QStringList parseExclusionKeywords(const QString& JOGAI_EXT);
// True when any non-empty excluded directory occurs in the path (case-sensitive substring).
bool isExcludedByDirectory(QStringView sourcePath, const QStringList& ExcludedDirs);
// True when any non-empty keyword occurs in the upper-cased path.
bool isExcludedByKeyword(QStringView upperCasedPath, const QStringList& Keywords);

// ---- The per-file decision of the copy phase --------------------------------------------------------
enum class CopyDecision {
    Copy,     // the source is newer than its copy, or its size differs
    Skip,     // up to date
    Declined, // the user chose to skip it after the date prompt: it is not backed up
    Missing,  // the source vanished since the walk (its message has been shown)
    Stop      // the user cancelled the date prompt: the copy phase ends
};

struct SourceDates {
    FileTimeNs lastWrite = kNoFileTime;
    QString created, written, accessed; // "不正な日付です" when unreadable
};

// What the decision knows of the existing copy (a file, or an object in a bucket).
struct CopyStatus {
    enum class State { Absent, Present, Unreadable };
    State state = State::Absent;
    qint64 size = -1; // -1: not known
    FileTimeNs modified = kNoFileTime;

    // From a status read of the copy (links followed): error is 0 or the error of that read.
    static CopyStatus fromFile(platform::ErrorCode error, const platform::FileStatus& status);
    // An object's time; an invalid time means there is no object.
    static CopyStatus fromTime(const QDateTime& time);
};
// Reads the status of the copy at target.
CopyStatus readCopyStatus(const QString& target, platform::FolderStatCache* cache = nullptr);

// How the copy's file system keeps times (exact where it keeps them to the nanosecond).
using StoredTime = platform::TemporaryFile::StoredTime;

// The one decision of every run: is the candidate's copy out of date? A copy is when its size differs from
// the source's, or when the source's modification time is later than the copy's as the copy's file system
// keeps times. A candidate whose times the walk did not read is looked up here (a missing source shows its
// message; unreadable times raise the date prompt), and its times are kept in it. An unreadable copy raises
// the date prompt. dates, when given, receives the source's date texts.
CopyDecision DecideCopy(RunHost& host, Candidate& candidate, const CopyStatus& copy, const StoredTime& kept = {},
                        SourceDates* dates = nullptr, platform::FolderStatCache* sourceCache = nullptr);
