#include "platform/TemporaryFile.h"

#include "platform/InterruptSignal.h"
#include "platform/NativePath.h"

#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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
    static thread_local quint64 state = [] {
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

constexpr char kInfix[] = ".hozamo-";
constexpr int kInfixLength = sizeof kInfix - 1;
constexpr int kSuffixLength = 6;

bool isSuffixChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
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

TemporaryFile::TemporaryFile(const QString& target, std::optional<quint32> permissions, Ownership ownership)
    : m_folder(AT_FDCWD), m_target(encodePath(target)), m_permissions(permissions ? *permissions : (0666 & ~kUmask)) {
    create(ownership, QByteArray());
}

TemporaryFile::TemporaryFile(const OpenFolder& folder, const char* name, std::optional<quint32> permissions,
                             Ownership ownership)
    : m_folder(folder.handle()), m_target(name), m_permissions(permissions ? *permissions : (0666 & ~kUmask)) {
    create(ownership, folder.nativePath());
}

void TemporaryFile::create(Ownership ownership, const QByteArray& folderPath) {
    const qsizetype slash = m_target.lastIndexOf('/');
    QByteArray name = m_target.mid(slash + 1);
    if (name.size() > 200) // room for the prefix and suffix within the name limit
        name.truncate(200);
    m_path = m_target.left(slash + 1) + '.' + name + kInfix + QByteArray(kSuffixLength, 'X');
    char* suffix = m_path.data() + m_path.size() - kSuffixLength;
    // The abort's clean-up needs the whole path.
    const auto inFlight = [&] {
        return registerFileInFlight(folderPath.isEmpty() ? m_path.constData()
                                                         : (folderPath + '/' + m_path).constData());
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        fillRandomName(suffix, kSuffixLength);
        const int handle =
            ::openat(m_folder, m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(m_permissions));
        if (handle < 0) {
            if (errno == EEXIST)
                continue;
            m_error = errno;
            return;
        }
        if (ownership == Ownership::Unlocked) {
            m_handle = handle;
            m_abortSlot = inFlight();
            return;
        }
        // The lock marks the file as owned. A clean-up that locked it first (between the creation and here)
        // removes it: the file is left to it and another name taken.
        struct stat st;
        if (::flock(handle, LOCK_EX | LOCK_NB) != 0 || ::fstat(handle, &st) != 0 || st.st_nlink == 0) {
            ::close(handle);
            continue;
        }
        m_lockHandle = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
        if (m_lockHandle < 0) {
            m_error = errno;
            ::close(handle);
            ::unlinkat(m_folder, m_path.constData(), 0);
            return;
        }
        m_handle = handle;
        m_abortSlot = inFlight();
        return;
    }
    m_error = EEXIST;
}

TemporaryFile::~TemporaryFile() {
    if (m_handle >= 0)
        ::close(m_handle);
    if (!m_committed && m_error == 0)
        ::unlinkat(m_folder, m_path.constData(), 0);
    unregisterFileInFlight(m_abortSlot);
    if (m_lockHandle >= 0)
        ::close(m_lockHandle);
}

ErrorCode TemporaryFile::commit(FileTimeNs accessed, FileTimeNs modified, bool refuseReadOnly) {
    if (const ErrorCode error = seal(accessed, modified))
        return error;
    return place(refuseReadOnly);
}

ErrorCode TemporaryFile::seal(FileTimeNs accessed, FileTimeNs modified) {
    if ((m_permissions & ~kUmask) != m_permissions && ::fchmod(m_handle, mode_t(m_permissions)) != 0)
        return errno;
    const struct timespec times[2] = {timespecOf(accessed), timespecOf(modified)};
    if (::futimens(m_handle, times) != 0)
        return errno;
    const int handle = m_handle;
    m_handle = kNoHandle;
    if (::close(handle) != 0)
        return errno; // a delayed write failed
    return 0;
}

ErrorCode TemporaryFile::place(bool refuseReadOnly) {
    // Most targets are new: taking the name only when it is free spares a lookup per file.
    if (::renameat2(m_folder, m_path.constData(), m_folder, m_target.constData(), RENAME_NOREPLACE) == 0) {
        m_committed = true;
        return 0;
    }
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat existing;
    if (::fstatat(m_folder, m_target.constData(), &existing, 0) == 0) {
        if (S_ISDIR(existing.st_mode))
            return EISDIR;
        if (refuseReadOnly && S_ISREG(existing.st_mode) && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return EACCES;
    }
    if (::renameat(m_folder, m_path.constData(), m_folder, m_target.constData()) != 0)
        return errno;
    m_committed = true;
    return 0;
}

bool TemporaryFile::isTemporaryName(QByteArrayView name) {
    // "." + at least one byte of the target's name + ".hozamo-" + six letters or digits
    if (name.size() < 2 + kInfixLength + kSuffixLength || name.front() != '.')
        return false;
    const QByteArrayView tail = name.last(kInfixLength + kSuffixLength);
    if (!tail.startsWith(QByteArrayView(kInfix, kInfixLength)))
        return false;
    for (const char c : tail.last(kSuffixLength))
        if (!isSuffixChar(c))
            return false;
    return true;
}

int TemporaryFile::removeStaleTemporaries(const QString& folder) {
    const int folderHandle = ::open(encodePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderHandle < 0)
        return 0;
    DIR* dir = ::fdopendir(folderHandle);
    if (!dir) {
        ::close(folderHandle);
        return 0;
    }
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        if (!isTemporaryName(QByteArrayView(entry->d_name)))
            continue;
        const int handle = ::openat(folderHandle, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (handle < 0)
            continue;
        // Locked: a live copy is writing it. The name is checked again under the lock, so only the very file
        // that was found unowned goes.
        struct stat opened, named;
        if (::fstat(handle, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(handle, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderHandle, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino && ::unlinkat(folderHandle, entry->d_name, 0) == 0)
            ++removed;
        ::close(handle);
    }
    ::closedir(dir);
    return removed;
}

TemporaryFile::StoredTime TemporaryFile::storedTimeIn(const QString& folder) {
    struct statfs fs;
    if (::statfs(encodePath(folder).constData(), &fs) == 0) {
        switch (quint32(fs.f_type)) {
        case 0xEF53:     // ext2, ext3, ext4
        case 0x58465342: // xfs
        case 0x9123683E: // btrfs
        case 0x01021994: // tmpfs
        case 0xF2F52010: // f2fs
        case 0x2FC12FC1: // zfs
            return {};
        default:
            break;
        }
    }
    // An odd second with a fraction that no coarser step keeps, read back as the file system stored it.
    constexpr FileTimeNs kProbe = FileTimeNs(1600000001) * 1000000000 + 123456789;
    TemporaryFile probe(folder + QStringLiteral("/time"), std::nullopt);
    if (!probe.isOpen() || probe.seal(kProbe, kProbe) != 0)
        return {};
    struct stat st;
    if (::stat(probe.m_path.constData(), &st) != 0)
        return {};
    const FileTimeNs kept = fileTimeFromParts(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    // A shift is a whole number of quarter hours (time zones); what is left is the rounding.
    constexpr FileTimeNs kQuarterHour = FileTimeNs(900) * 1000000000;
    const FileTimeNs difference = kept - kProbe;
    const FileTimeNs offset =
        (difference >= 0 ? difference + kQuarterHour / 2 : difference - kQuarterHour / 2) / kQuarterHour * kQuarterHour;
    const FileTimeNs rounded = kept - offset;
    const FileTimeNs error = rounded > kProbe ? rounded - kProbe : kProbe - rounded;
    // The finest usual step that explains the time read back.
    for (const FileTimeNs step : {FileTimeNs(1), FileTimeNs(100), FileTimeNs(1000), FileTimeNs(10000000),
                                  FileTimeNs(1000000000), FileTimeNs(2000000000)})
        if (error < step && rounded % step == 0)
            return {step, offset};
    return {}; // a time not kept at all: the exact comparison stands
}

} // namespace platform
