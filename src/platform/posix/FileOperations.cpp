/*
 * Wraps a few path-based file calls and returns errno values as ErrorCode, with 0 for success.
 */
#include "platform/FileOperations.h"

#include "platform/NativePath.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Creates path and any missing parents. On ENOENT it strips the last component, creates that
// recursively, then tries again. For "a//b" the slash loop steps back over the doubled slash, so
// the parent is "a". An existing entry counts as success only if it is a folder.
int makeFolders(const QByteArray& path) {
    if (::mkdir(path.constData(), 0777) == 0)
        return 0;
    int error = errno;
    struct stat st;
    if (error == EEXIST)
        return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : EEXIST;
    if (error != ENOENT)
        return error;
    qsizetype slash = path.lastIndexOf('/');
    while (slash > 0 && path.at(slash - 1) == '/')
        --slash;
    // A name with no parent, or one directly under the root, keeps the first error.
    if (slash <= 0)
        return error;
    if (const int parent = makeFolders(path.left(slash)))
        return parent;
    // A second try, with EEXIST accepted again, covers the folder appearing in between.
    if (::mkdir(path.constData(), 0777) == 0)
        return 0;
    error = errno;
    if (error == EEXIST && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    return error;
}

} // namespace

ErrorCode makeFolders(const QString& path) {
    return makeFolders(encodePath(path));
}

ErrorCode renameFile(const QString& from, const QString& to) {
    return ::rename(encodePath(from).constData(), encodePath(to).constData()) == 0 ? 0 : errno;
}

ErrorCode readWholeFile(const QString& path, QByteArray& out) {
    out.clear();
    int fd;
    do
        fd = ::open(encodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a FIFO must not hang
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    ErrorCode error = 0;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    char buffer[65536];
    while (error == 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, qsizetype(n));
        else if (n == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }
    ::close(fd);
    // Partial data is dropped on any error, so out is either whole or empty.
    if (error != 0)
        out.clear();
    return error;
}

QString desktopNetworkMountFolder() {
    return QStringLiteral("/run/user/%1/gvfs").arg(::getuid());
}

} // namespace platform
