/*
 * Converts between the program's StatusField bits and the kernel's statx and stat records.
 * statxMask turns requested fields into a statx mask, and fromStatx or fromStat fill a FileStatus
 * from the result. statusAt is declared here and defined in FileStatus.cpp.
 */
#pragma once

// Shared by the POSIX files of this folder only.

#include "platform/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform::posix {

// Fields outside these seven add nothing; for example, Type|Size gives STATX_TYPE|STATX_SIZE.
inline unsigned statxMask(unsigned fields) {
    unsigned mask = 0;
    if (fields & StatusField::Type)
        mask |= STATX_TYPE;
    if (fields & StatusField::Size)
        mask |= STATX_SIZE;
    if (fields & StatusField::Modified)
        mask |= STATX_MTIME;
    if (fields & StatusField::Changed)
        mask |= STATX_CTIME;
    if (fields & StatusField::Accessed)
        mask |= STATX_ATIME;
    if (fields & StatusField::Created)
        mask |= STATX_BTIME;
    if (fields & StatusField::Permissions)
        mask |= STATX_MODE;
    return mask;
}

// Sockets, pipes and devices become Other, so the result is never Unknown.
inline FileType typeOfMode(unsigned mode) {
    if (S_ISREG(mode))
        return FileType::Regular;
    if (S_ISDIR(mode))
        return FileType::Directory;
    if (S_ISLNK(mode))
        return FileType::Link;
    return FileType::Other;
}

inline FileTimeNs timeOf(const struct statx_timestamp& t) {
    return fileTimeFromParts(t.tv_sec, t.tv_nsec);
}

inline void fromStatx(const struct statx& sx, FileStatus& out) {
    // known follows stx_mask, the fields the file system actually filled, which can differ from
    // those asked for. The values below are copied regardless and mean something only where known
    // says so; allocated is left untouched.
    out.known = 0;
    if (sx.stx_mask & STATX_TYPE)
        out.known |= StatusField::Type;
    if (sx.stx_mask & STATX_SIZE)
        out.known |= StatusField::Size;
    if (sx.stx_mask & STATX_MTIME)
        out.known |= StatusField::Modified;
    if (sx.stx_mask & STATX_CTIME)
        out.known |= StatusField::Changed;
    if (sx.stx_mask & STATX_ATIME)
        out.known |= StatusField::Accessed;
    if (sx.stx_mask & STATX_BTIME)
        out.known |= StatusField::Created;
    if (sx.stx_mask & STATX_MODE)
        out.known |= StatusField::Permissions;
    out.type = (sx.stx_mask & STATX_TYPE) ? typeOfMode(sx.stx_mode) : FileType::Unknown;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the type bits.
    out.permissions = sx.stx_mode & 07777;
    out.size = qint64(sx.stx_size);
    out.modified = timeOf(sx.stx_mtime);
    out.changed = timeOf(sx.stx_ctime);
    out.accessed = timeOf(sx.stx_atime);
    out.created = timeOf(sx.stx_btime);
    out.device = quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor));
}

inline void fromStat(const struct stat& st, FileStatus& out) {
    // stat has no birth time, so Created is never known and created is 0.
    out.known = StatusField::All & ~StatusField::Created;
    out.type = typeOfMode(st.st_mode);
    out.permissions = st.st_mode & 07777;
    out.size = qint64(st.st_size);
    // st_blocks counts 512-byte units, so 8 blocks give 4096 allocated bytes.
    out.allocated = qint64(st.st_blocks) * 512;
    out.modified = fileTimeFromParts(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    out.changed = fileTimeFromParts(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    out.accessed = fileTimeFromParts(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    out.created = 0;
    out.device = quint64(st.st_dev);
}

// statx of name relative to folder (AT_FDCWD: the working folder). Returns 0 or the errno.
int statusAt(int folder, const char* name, unsigned fields, Links links, FileStatus& out);

} // namespace platform::posix
