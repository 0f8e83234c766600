/*
 * Lists a folder's entries through a directory stream and answers status queries for names inside
 * it. The constructor opens the folder and hands the handle to fdopendir, which then owns it.
 * next() reads entries until the stream ends, and status() resolves names against that same
 * handle. Failures are kept in m_error, and the reader then yields nothing.
 */
#include "platform/DirectoryReader.h"

#include "platform/NativePath.h"
#include "platform/posix/StatusConversion.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

DirectoryReader::DirectoryReader(const QString& folder, Links links) {
    // With NoFollow the open fails when the last path component is a symbolic link.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == Links::NoFollow ? O_NOFOLLOW : 0);
    m_handle = ::open(encodePath(folder).constData(), flags);
    if (m_handle < 0) {
        m_error = errno;
        return;
    }
    m_stream = ::fdopendir(m_handle);
    // fdopendir did not take the handle, so it is closed here.
    if (!m_stream) {
        m_error = errno;
        ::close(m_handle);
        m_handle = kNoHandle;
    }
}

DirectoryReader::~DirectoryReader() {
    close();
}

void DirectoryReader::close() {
    if (m_stream)
        ::closedir(static_cast<DIR*>(m_stream)); // closes the handle too
    m_stream = nullptr;
    m_handle = kNoHandle;
}

bool DirectoryReader::next(Entry& entry) {
    if (!m_stream)
        return false;
    for (;;) {
        errno = 0; // readdir tells its end from an error only through errno
        const dirent* e = ::readdir(static_cast<DIR*>(m_stream));
        if (!e) {
            m_error = errno;
            return false;
        }
        const char* name = e->d_name;
        // Only . and .. are skipped; other dot names are returned and marked hidden.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        // The name points into the stream's own storage, so it holds only until the next call or
        // close.
        entry.name = name;
        entry.length = std::strlen(name);
        entry.hidden = name[0] == '.';
        switch (e->d_type) {
        case DT_REG:
            entry.type = FileType::Regular;
            break;
        case DT_DIR:
            entry.type = FileType::Directory;
            break;
        case DT_LNK:
            entry.type = FileType::Link;
            break;
        case DT_UNKNOWN:
            entry.type = FileType::Unknown;
            break;
        default:
            entry.type = FileType::Other;
            break;
        }
        return true;
    }
}

ErrorCode DirectoryReader::status(const char* name, unsigned fields, Links links, FileStatus& out) const {
    return posix::statusAt(m_handle, name, fields, links, out);
}

} // namespace platform
