#pragma once

#include "platform/FileStatus.h"
#include "settings/ProfileDefinition.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class RunHost;

// One way a backup differs from its source.
struct BackupDifference {
    enum class Kind {
        Missing,   // the source file has no copy
        Older,     // the copy is older than the source
        Size,      // the copy has another size
        Content,   // same size, other bytes (only with the content check)
        Unreadable // the source or the copy could not be read, so it could not be checked
    };
    Kind kind;
    QString source;
    QString detail; // the copy's side, or the reason it could not be read
};

// The text shown for a kind, on the line of each difference.
QString backupDifferenceText(BackupDifference::Kind kind);

// A file a run of the profile would take, with its size and modification time.
struct BackupSourceFile {
    QString path;
    qint64 size = 0;
    FileTimeNs modified = kNoFileTime;
};

// The files a run of the profile takes when it copies everything: the walk of the source (recursive for an
// on-premises directory profile, the top level for a cloud one) or the file list, without the excluded
// folders and keywords. What cannot be read is appended to differences as Unreadable.
std::vector<BackupSourceFile> collectBackupSources(const TDirBuckupInfo& profile, const QStringList& exclusions,
                                                   std::vector<BackupDifference>& differences);

// The MD5 of a file's content, streamed; empty when it cannot be read (error receives the reason).
QByteArray fileMd5(const QString& path, QString* error = nullptr);

// Compares the source of an on-premises profile with its target folder: for each file the copy a run would
// have made must exist, be at least as new (at the time precision the target keeps) and of the same size;
// with content, also have the same bytes. Returns the number of files checked; differences are appended in
// the walk's order. The host's cancel stops it (Cancelled then).
struct CheckProgress {
    int checked = 0;
    bool cancelled = false;
};
// Between two files of a check: serves the window, stops on the host's cancel (false, Cancelled set) and
// otherwise shows the file as the one looked at and counts it.
bool checkNextFile(RunHost& host, CheckProgress& progress, size_t index, size_t total, const QString& path);
CheckProgress checkFolderBackup(RunHost& host, const TDirBuckupInfo& profile, const QStringList& exclusions,
                                bool content, std::vector<BackupDifference>& differences);
