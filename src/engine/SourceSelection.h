#pragma once

#include "engine/FileTime.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class RunHost;

// ---- Candidate entries ------------------------------------------------------------------------------
// One source file of a run: the comma text of its full path and its size in bytes.
QString MakeCandidateEntry(const QString& path, qint64 size);
// Splits an entry; a size that does not parse counts as 0.
void ParseCandidateEntry(const QString& entry, QString& path, qint64& size);
QString CandidatePath(const QString& entry);

// ---- Walks ------------------------------------------------------------------------------------------
// Appends every visible regular file of Dir (and, with Recurse, below it) whose modification time is
// strictly later than Since (invalid = no filter). Depth first, a folder's own files after its
// subfolders, names in byte order. Entries whose names start with "." are hidden and never taken or
// descended; anything that is neither a regular file nor a directory is never taken; a link to a
// directory is never descended; a link to a file is taken as that file. Returns 0.
int CollectChangedFiles(const QString& Dir, QStringList& Out, bool Recurse, const QDateTime& Since);
// Appends each listed file (double quotes removed) that exists and is strictly later than Since.
// Hidden files are taken; a listed folder is taken like a file. Returns 0.
int CollectListedFiles(const QStringList& Paths, QStringList& Out, const QDateTime& Since);

// ---- Exclusions -------------------------------------------------------------------------------------
// Comma text as the profile texts use it: commas and, outside double quotes, blanks separate items;
// double quotes group, doubled inside.
QStringList SplitCommaTextItems(const QString& text);
// Only the ASCII letters change.
QString UpperCaseAscii(const QString& text);
// The keywords of JOGAI_EXT: upper-cased, split as comma text.
QStringList ParseExclusionKeywords(const QString& JOGAI_EXT);
// True when any non-empty excluded directory occurs in the path (case-sensitive substring).
bool IsExcludedByDirectory(const QString& sourcePath, const QStringList& ExcludedDirs);
// True when any non-empty keyword occurs in the upper-cased path.
bool IsExcludedByKeyword(const QString& upperCasedPath, const QStringList& Keywords);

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

// Decides whether Source must be copied over the existing target file.
CopyDecision DecideCopy(RunHost& host, const QString& Source, const QString& Target, SourceDates* dates = nullptr);
// The same against a known time of the existing copy (an invalid time counts as no copy).
CopyDecision DecideCopyAgainstTime(RunHost& host, const QString& Source, const QDateTime& TargetTime,
                                   SourceDates* dates = nullptr);
