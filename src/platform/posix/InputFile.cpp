/*
 * Owns a read-only handle to one file. open or openAt replace any handle already held, status
 * reads it through fstat, and read retries interrupted calls.
 */
#include "platform/InputFile.h"

#include "platform/NativePath.h"
#include "platform/posix/StatusConversion.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

InputFile::~InputFile() {
    if (m_handle >= 0)
        ::close(m_handle);
}

ErrorCode InputFile::open(const QString& path) {
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = ::open(encodePath(path).constData(), O_RDONLY | O_CLOEXEC);
    return m_handle < 0 ? errno : 0;
}

ErrorCode InputFile::openAt(NativeHandle folder, const char* name) {
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
    return m_handle < 0 ? errno : 0;
}

ErrorCode InputFile::status(FileStatus& out) const {
    struct stat st;
    if (::fstat(m_handle, &st) != 0)
        return errno;
    // fromStat marks every field but Created as known.
    posix::fromStat(st, out);
    return 0;
}

// Returns the bytes read, or 0 at the end of the file. On failure it returns -1 and sets error,
// which is left untouched otherwise.
qint64 InputFile::read(char* buffer, qint64 size, ErrorCode& error) const {
    for (;;) {
        const ssize_t n = ::read(m_handle, buffer, size_t(size));
        if (n >= 0)
            return qint64(n);
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

} // namespace platform
