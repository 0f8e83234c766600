#pragma once

#include "platform/SystemError.h"

#include <QString>
#include <QtGlobal>

#include <limits>

// File times as the file system keeps them: nanoseconds since 1970-01-01 UTC, compared at full
// precision so that an unchanged file is never taken for a changed one.
using FileTimeNs = qint64;

inline constexpr FileTimeNs kNoFileTime = std::numeric_limits<qint64>::min();

inline FileTimeNs fileTimeFromParts(qint64 seconds, qint64 nanoseconds) {
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000000000 - 1;
    if (seconds > limit)
        return std::numeric_limits<qint64>::max();
    if (seconds < -limit)
        return kNoFileTime + 1;
    return seconds * 1000000000 + nanoseconds;
}

// The whole second a time falls in (rounded down, also before 1970).
inline qint64 fileTimeSeconds(FileTimeNs t) {
    return t >= 0 ? t / 1000000000 : -((-t + 999999999) / 1000000000);
}

namespace platform {

enum class FileType : quint8 {
    Unknown, // not asked for, or (in a directory listing) not told by the file system
    Regular,
    Directory,
    Link, // only when links are not followed
    Other // socket, pipe, device
};

// The parts of a file's status; asking for fewer can be cheaper.
namespace StatusField {
constexpr unsigned Type = 0x01;
constexpr unsigned Size = 0x02;
constexpr unsigned Modified = 0x04;
constexpr unsigned Changed = 0x08; // the status change time (permissions, links, renames)
constexpr unsigned Accessed = 0x10;
constexpr unsigned Created = 0x20;
constexpr unsigned Permissions = 0x40;
constexpr unsigned All = 0x7f;
} // namespace StatusField

struct FileStatus {
    // The StatusField bits the file system filled in. A part it did not fill in reads 0 (times: the epoch),
    // as the system itself reports it.
    unsigned known = 0;
    FileType type = FileType::Unknown;
    quint32 permissions = 0; // rwx bits for owner, group and others, with set-id and sticky bits (07777)
    qint64 size = 0;
    FileTimeNs modified = 0;
    FileTimeNs changed = 0;
    FileTimeNs accessed = 0;
    FileTimeNs created = 0; // many file systems keep no birth time: see known
    quint64 device = 0;     // the file system that holds the file (always filled in)
    qint64 allocated = -1;  // bytes the file takes on disk, where the status tells (an open file's); -1: unknown

    bool has(unsigned fields) const { return (known & fields) == fields; }
    // A regular file that no one may write to.
    bool isReadOnlyFile() const { return type == FileType::Regular && (permissions & 0222) == 0; }
};

enum class Links { Follow, NoFollow };

// The status of path. Returns 0 or the error.
ErrorCode readStatus(const QString& path, FileStatus& out, unsigned fields = StatusField::All,
                     Links links = Links::Follow);

// A name the desktop shows as hidden ("." first here).
inline bool isHiddenName(QStringView name) {
    return name.startsWith(QLatin1Char('.'));
}

} // namespace platform
