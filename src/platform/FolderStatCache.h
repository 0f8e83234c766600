#pragma once

#include "platform/FileStatus.h"
#include "platform/NativeHandle.h"
#include "platform/NativePath.h"

#include <QString>

namespace platform {

// Reads file status through a handle on the file's folder, so the files of one folder cost one path
// lookup instead of one per path component. Owned by one run: a folder replaced between runs is
// never seen through an old handle.
class FolderStatCache {
public:
    FolderStatCache() = default;
    ~FolderStatCache();
    FolderStatCache(const FolderStatCache&) = delete;
    FolderStatCache& operator=(const FolderStatCache&) = delete;

    // The status of path, links followed. Returns 0 or the error.
    ErrorCode status(const QString& path, unsigned fields, FileStatus& out);

private:
    QString m_folder;
    NativeHandle m_folderHandle = kNoHandle;
    PathBuffer m_name;
};

} // namespace platform
