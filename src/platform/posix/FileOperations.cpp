#include "platform/FileOperations.h"

#include "platform/NativePath.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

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
    if (slash <= 0)
        return error;
    if (const int parent = makeFolders(path.left(slash)))
        return parent;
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

ErrorCode removeFile(const QString& path) {
    return ::unlink(encodePath(path).constData()) == 0 ? 0 : errno;
}

QString desktopNetworkMountFolder() {
    return QStringLiteral("/run/user/%1/gvfs").arg(::getuid());
}

} // namespace platform
