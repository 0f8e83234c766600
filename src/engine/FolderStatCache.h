#pragma once

#include "engine/SystemError.h"

#include <QString>

#include <sys/stat.h>

// Reads file status through a handle on the file's folder, so the files of one folder cost one path
// lookup instead of one per path component. Owned by one run: a folder replaced between runs is
// never seen through an old handle.
class FolderStatCache {
public:
    FolderStatCache() = default;
    ~FolderStatCache();
    FolderStatCache(const FolderStatCache&) = delete;
    FolderStatCache& operator=(const FolderStatCache&) = delete;

    // statx of path, links followed. Returns 0 or the errno.
    int status(const QString& path, unsigned int mask, struct statx& sx);

private:
    QString m_folder;
    int m_fd = -1;
    NativePathBuffer m_name;
};

// The caches one copy phase keeps for its decisions.
struct CopyDecisionCache {
    FolderStatCache source;
    FolderStatCache target;
};
