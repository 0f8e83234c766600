/*
 * Reads the status of many paths while keeping one O_PATH handle to the folder used last.
 * Successive files in the same folder are then looked up by name alone.
 */
#include "platform/FolderStatCache.h"

#include "platform/posix/StatusConversion.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

FolderStatCache::~FolderStatCache() {
    if (m_folderHandle >= 0)
        ::close(m_folderHandle);
}

ErrorCode FolderStatCache::status(const QString& path, unsigned fields, FileStatus& out) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Paths directly under the root, paths without a slash and paths ending in one go by their
    // full path.
    if (slash > 0 && slash + 1 < path.size()) {
        const QStringView folder = QStringView(path).left(slash);
        if (m_folderHandle < 0 || folder != m_folder) {
            if (m_folderHandle >= 0)
                ::close(m_folderHandle);
            m_folder = folder.toString();
            // A failed open leaves the handle negative, so the next call tries again.
            m_folderHandle = ::open(encodePath(m_folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (m_folderHandle >= 0)
            return posix::statusAt(m_folderHandle, encodePathInto(QStringView(path).mid(slash + 1), m_name), fields,
                                   Links::Follow, out);
        // The folder cannot be opened: the full path gives the precise error.
    }
    return posix::statusAt(AT_FDCWD, encodePathInto(path, m_name), fields, Links::Follow, out);
}

} // namespace platform
