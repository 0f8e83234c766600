#include "platform/TargetFileSystem.h"

#include "platform/NativePath.h"

#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray swapAsciiCase(QByteArray name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return name;
}

bool hasAsciiLetter(const char* name) {
    for (; *name; ++name)
        if ((*name >= 'a' && *name <= 'z') || (*name >= 'A' && *name <= 'Z'))
            return true;
    return false;
}

// An entry of the folder looked up under its name with the letter case swapped: found, though no entry of that
// name is listed, means the file system folds case (inode numbers cannot tell: some FUSE drivers number each
// lookup anew). -1 when the folder holds no entry to tell by.
int caseFoldedByEntry(int folder) {
    const int listing = ::dup(folder);
    if (listing < 0)
        return -1;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return -1;
    }
    QSet<QByteArray> names;
    while (const struct dirent* entry = ::readdir(dir))
        names.insert(QByteArray(entry->d_name));
    ::closedir(dir);
    for (const QByteArray& name : std::as_const(names)) {
        if (name == "." || name == ".." || !hasAsciiLetter(name.constData()))
            continue;
        const QByteArray other = swapAsciiCase(name);
        if (names.contains(other))
            continue;
        struct stat st;
        return ::fstatat(folder, other.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 1 : 0;
    }
    return -1;
}

} // namespace

bool namesIgnoreCase(const QString& folder) {
    const int handle = ::open(encodePath(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return false;
    int folded = caseFoldedByEntry(handle);
    if (folded < 0) {
        // An empty folder: a probe file, there only for the moment of two calls.
        QByteArray name = QByteArrayLiteral(".hozamo~case~");
        const QByteArray letters = QByteArrayLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
        for (int i = 0; i < 6; ++i)
            name.append(letters.at(int(QRandomGenerator::global()->bounded(letters.size()))));
        const int probe = ::openat(handle, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        folded = 0;
        if (probe >= 0) {
            struct stat swapped;
            folded = ::fstatat(handle, swapAsciiCase(name).constData(), &swapped, AT_SYMLINK_NOFOLLOW) == 0;
            ::unlinkat(handle, name.constData(), 0);
            ::close(probe);
        }
    }
    ::close(handle);
    return folded > 0;
}

ErrorCode setModifiedTime(const QString& path, FileTimeNs time) {
    const qint64 seconds = time / 1000000000;
    qint64 nanoseconds = time % 1000000000;
    struct timespec times[2];
    times[0].tv_sec = time_t(nanoseconds < 0 ? seconds - 1 : seconds);
    if (nanoseconds < 0)
        nanoseconds += 1000000000;
    times[0].tv_nsec = long(nanoseconds);
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, encodePath(path).constData(), times, 0) == 0 ? 0 : errno;
}

} // namespace platform
