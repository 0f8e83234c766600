#include "platform/FileLock.h"

#include "platform/NativePath.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

FileLock::~FileLock() {
    release();
}

ErrorCode FileLock::acquire(const QString& path, Wait wait) {
    release();
    const int handle = ::open(encodePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0)
        return errno;
    const int operation = LOCK_EX | (wait == Wait::NoWait ? LOCK_NB : 0);
    while (::flock(handle, operation) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno == EWOULDBLOCK ? lockHeldError() : errno;
        ::close(handle);
        return error;
    }
    m_handle = handle;
    return 0;
}

void FileLock::release() {
    if (m_handle == kNoHandle)
        return;
    ::close(m_handle); // closing the only descriptor drops the lock
    m_handle = kNoHandle;
}

ErrorCode FileLock::lockHeldError() {
    return EWOULDBLOCK;
}

} // namespace platform
