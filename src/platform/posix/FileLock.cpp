/*
 * Holds an exclusive advisory flock on a lock file. The file is created on first use and its
 * handle stays open until destruction, so the lock can be taken and released repeatedly. tryLock
 * and lock share acquire and differ only in whether flock waits.
 */
#include "platform/FileLock.h"

#include "platform/NativePath.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

FileLock::FileLock(const QString& lockFilePath) : m_path(lockFilePath) {}

FileLock::~FileLock() {
    unlock();
    if (m_handle != kNoHandle)
        ::close(m_handle);
}

bool FileLock::open() {
    if (m_handle != kNoHandle)
        return true;
    int fd;
    do
        fd = ::open(encodePath(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    m_handle = fd;
    return true;
}

bool FileLock::acquire(bool wait) {
    m_error = 0;
    if (m_locked)
        return true;
    if (!open())
        return false;
    int rc;
    do
        rc = ::flock(m_handle, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (rc != 0 && errno == EINTR);
    // A lock held elsewhere leaves m_error at 0, so callers can tell contention from a real
    // failure.
    if (rc != 0) {
        if (errno != EWOULDBLOCK)
            m_error = errno;
        return false;
    }
    m_locked = true;
    return true;
}

bool FileLock::tryLock() {
    return acquire(false);
}

bool FileLock::lock() {
    return acquire(true);
}

void FileLock::unlock() {
    if (!m_locked)
        return;
    ::flock(m_handle, LOCK_UN);
    m_locked = false;
}

} // namespace platform
