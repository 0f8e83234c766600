#include "platform/TargetFileSystem.h"

#include "platform/NativePath.h"

#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool namesIgnoreCase(const QString& folder) {
    const QByteArray base = encodePath(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QByteArray name =
        QByteArrayLiteral("/.hozamo-case-") + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    const QByteArray lower = base + name + QByteArrayLiteral("-x");
    const QByteArray upper = base + name.toUpper() + QByteArrayLiteral("-X");
    const int fd = ::open(lower.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    struct stat st;
    const bool folded = ::stat(upper.constData(), &st) == 0;
    ::unlink(lower.constData());
    return folded;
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
