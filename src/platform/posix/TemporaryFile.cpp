#include "platform/TemporaryFile.h"

#include "platform/NativePath.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const mode_t kUmask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
}();

void fillRandomName(char* out, int n) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static quint64 state = [] {
        quint64 seed = 0;
        if (::getrandom(&seed, sizeof seed, 0) != sizeof seed)
            seed = quint64(::getpid()) * 0x9E3779B97F4A7C15ull ^ quint64(::time(nullptr));
        return seed | 1;
    }();
    for (int i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out[i] = kChars[state % (sizeof kChars - 1)];
    }
}

struct timespec timespecOf(FileTimeNs t) {
    qint64 seconds = t / 1000000000;
    qint64 nanoseconds = t % 1000000000;
    if (nanoseconds < 0) {
        --seconds;
        nanoseconds += 1000000000;
    }
    struct timespec ts;
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long(nanoseconds);
    return ts;
}

} // namespace

TemporaryFile::TemporaryFile(const QString& target, std::optional<quint32> permissions)
    : m_target(encodePath(target)), m_permissions(permissions ? *permissions : (0666 & ~kUmask)) {
    const qsizetype slash = m_target.lastIndexOf('/');
    QByteArray name = m_target.mid(slash + 1);
    if (name.size() > 200) // room for the prefix and suffix within the name limit
        name.truncate(200);
    m_path = m_target.left(slash + 1) + '.' + name + ".hozamo-XXXXXX";
    char* suffix = m_path.data() + m_path.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fillRandomName(suffix, 6);
        m_handle = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(m_permissions));
        if (m_handle >= 0 || errno != EEXIST)
            break;
    }
    if (m_handle < 0)
        m_error = errno;
}

TemporaryFile::~TemporaryFile() {
    if (m_handle >= 0)
        ::close(m_handle);
    if (!m_committed && m_error == 0)
        ::unlink(m_path.constData());
}

ErrorCode TemporaryFile::commit(FileTimeNs accessed, FileTimeNs modified, bool refuseReadOnly) {
    if ((m_permissions & ~kUmask) != m_permissions && ::fchmod(m_handle, mode_t(m_permissions)) != 0)
        return errno;
    const struct timespec times[2] = {timespecOf(accessed), timespecOf(modified)};
    if (::futimens(m_handle, times) != 0)
        return errno;
    const int handle = m_handle;
    m_handle = kNoHandle;
    if (::close(handle) != 0)
        return errno; // a delayed write failed
    // Most targets are new: taking the name only when it is free spares a lookup per file.
    if (::renameat2(AT_FDCWD, m_path.constData(), AT_FDCWD, m_target.constData(), RENAME_NOREPLACE) == 0) {
        m_committed = true;
        return 0;
    }
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat existing;
    if (::stat(m_target.constData(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return EISDIR;
        if (refuseReadOnly && S_ISREG(existing.st_mode) && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return EACCES;
    }
    if (::rename(m_path.constData(), m_target.constData()) != 0)
        return errno;
    m_committed = true;
    return 0;
}

} // namespace platform
