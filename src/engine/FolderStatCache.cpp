/*
 * Answers statx queries through a directory handle on the folder last asked about and resolves
 * only the final name against it. The handle is replaced whenever the folder changes and is closed
 * by the destructor.
 */
#include "engine/FolderStatCache.h"

#include "engine/SystemError.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

FolderStatCache::~FolderStatCache() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int FolderStatCache::status(const QString& path, unsigned int mask, struct statx& sx) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Only a path with both a non-empty folder and a non-empty name, such as "/a/b", goes through
    // the handle. "/b" has its slash at 0 and "a/" ends in its slash, so both fall back to the
    // full path.
    if (slash > 0 && slash + 1 < path.size()) {
        const QStringView folder = QStringView(path).left(slash);
        if (m_fd < 0 || folder != m_folder) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_folder = folder.toString();
            m_fd = ::open(NativePath(m_folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (m_fd >= 0) {
            const char* name = NativePathInto(QStringView(path).mid(slash + 1), m_name);
            return ::statx(m_fd, name, AT_STATX_SYNC_AS_STAT, mask, &sx) == 0 ? 0 : errno;
        }
        // The folder cannot be opened: the full path gives the precise error.
    }
    return ::statx(AT_FDCWD, NativePath(path).constData(), AT_STATX_SYNC_AS_STAT, mask, &sx) == 0 ? 0 : errno;
}
