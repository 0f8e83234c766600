#pragma once

#include "platform/FileStatus.h"
#include "platform/SystemError.h"

#include <QString>

namespace platform {

// Whether the file system of an existing folder takes two names that differ only in letter case for one
// (FAT, exFAT, SMB shares, case-folding folders). Found by a probe file created and removed in the folder; a
// folder that cannot be written to counts as keeping case.
bool namesIgnoreCase(const QString& folder);

// Sets a file's modification time (and its access time to the same). Returns 0 or the error.
ErrorCode setModifiedTime(const QString& path, FileTimeNs time);

} // namespace platform
