#include "engine/CopyPrimitives.h"

#include "engine/EngineTexts.h"
#include "engine/RunHost.h"
#include "engine/SystemError.h"
#include "settings/AppError.h"

#include <QDir>

#include <cerrno>
#include <charconv>
#include <memory>

#include <ctime>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const mode_t kUmask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
}();

constexpr qint64 kProgressThreshold = 10000000;

[[noreturn]] void ThrowSystemError(int error, const QString& path) {
    throw AppError(SystemErrorText(error) + QStringLiteral("\r\n") + path);
}

bool IsReadOnlyFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The new content of a target, written under a hidden temporary name in the target's folder and renamed
// over the target only when complete, so a target is always either the old or the new copy.
class TempFile {
public:
    // mode: the permission bits wanted; given at creation so that the usual case needs no chmod.
    TempFile(const QString& target, mode_t mode) : m_target(NativePath(target)), m_mode(mode) {
        const qsizetype slash = m_target.lastIndexOf('/');
        QByteArray name = m_target.mid(slash + 1);
        if (name.size() > 200) // room for the prefix and suffix within the name limit
            name.truncate(200);
        m_path = m_target.left(slash + 1) + '.' + name + ".hozamo-XXXXXX";
        char* suffix = m_path.data() + m_path.size() - 6;
        for (int attempt = 0; attempt < 100; ++attempt) {
            FillRandomName(suffix, 6);
            m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd >= 0 || errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            m_error = errno;
    }
    ~TempFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed && m_error == 0)
            ::unlink(m_path.constData());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return m_fd; }
    int error() const { return m_error; }

    // Gives the file its time, closes it and renames it over the target. With refuseReadOnly an
    // existing read-only target is kept and EACCES returned. Returns 0 or the errno of the failing step.
    int commit(const struct timespec times[2], bool refuseReadOnly) {
        if ((m_mode & ~kUmask) != m_mode && ::fchmod(m_fd, m_mode) != 0)
            return errno;
        if (::futimens(m_fd, times) != 0)
            return errno;
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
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
            if (refuseReadOnly && IsReadOnlyFile(existing))
                return EACCES;
        }
        if (::rename(m_path.constData(), m_target.constData()) != 0)
            return errno;
        m_committed = true;
        return 0;
    }

private:
    static void FillRandomName(char* out, int n) {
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

    QByteArray m_target;
    QByteArray m_path;
    mode_t m_mode;
    int m_fd = -1;
    int m_error = 0;
    bool m_committed = false;
};

// Moves data from one descriptor to the other: the kernel's copy where the file systems allow it,
// a plain read and write otherwise.
class DataMover {
public:
    // Copies up to want bytes; fewer only at the end of the source. Returns the count, or -errno.
    qint64 move(int in, int out, qint64 want) {
        qint64 done = 0;
        while (done < want) {
            qint64 n;
            if (m_kernel) {
                n = ::copy_file_range(in, nullptr, out, nullptr, size_t(want - done), 0);
                if (n < 0 &&
                    (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
                    m_kernel = false;
                    continue;
                }
            } else {
                n = moveThroughBuffer(in, out, want - done);
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return -errno;
            }
            if (n == 0 && m_kernel) {
                // Some file systems report 0 instead of an error: only a plain read tells the end.
                m_kernel = false;
                continue;
            }
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }

private:
    qint64 moveThroughBuffer(int in, int out, qint64 want) {
        constexpr qint64 kBufferSize = 4 * 1024 * 1024;
        if (!m_buffer)
            m_buffer.reset(new char[kBufferSize]);
        const ssize_t got = ::read(in, m_buffer.get(), size_t(qMin(want, kBufferSize)));
        if (got <= 0)
            return got;
        ssize_t written = 0;
        while (written < got) {
            const ssize_t w = ::write(out, m_buffer.get() + written, size_t(got - written));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            written += w;
        }
        return got;
    }

    bool m_kernel = true;
    std::unique_ptr<char[]> m_buffer;
};

void AppendFixed(QString& out, double value, int precision) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    qsizetype n = r.ptr - buffer;
    for (qsizetype pad = n; pad < 3; ++pad) // minimum width 3
        out.append(QLatin1Char(' '));
    out.append(QLatin1StringView(buffer, n));
}

// Creates path and its missing parents; 0 or the errno.
int MakeFolder(const QByteArray& path) {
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
    if (const int parent = MakeFolder(path.left(slash)))
        return parent;
    if (::mkdir(path.constData(), 0777) == 0)
        return 0;
    error = errno;
    if (error == EEXIST && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    return error;
}

} // namespace

bool FileHasAttributes(const QString& Path, quint16 Attributes) {
    struct stat st;
    if (::stat(NativePath(Path).constData(), &st) != 0)
        return true; // all bits set
    quint16 attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FileAttribute::Directory;
    else if (!S_ISREG(st.st_mode))
        attributes |= FileAttribute::System;
    if (IsReadOnlyFile(st))
        attributes |= FileAttribute::ReadOnly;
    if (FileNameOfPath(Path).startsWith(QLatin1Char('.')))
        attributes |= FileAttribute::Hidden;
    if (attributes == 0)
        attributes = FileAttribute::Normal;
    return (attributes & Attributes) == Attributes;
}

QString SetAsideFile(const QString& P) {
    const qsizetype slash = P.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = P.lastIndexOf(QLatin1Char('.'));
    const QString extension = QStringLiteral(".~TMP");
    return dot > slash ? P.left(dot) + extension : P + extension;
}

void SetAsideTarget(const QString& P) {
    const QString aside = SetAsideFile(P);
    const QByteArray nativeAside = NativePath(aside);
    ::unlink(nativeAside.constData()); // an older set-aside copy; a failure shows at the rename
    const QByteArray native = NativePath(P);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return;
    if (::rename(native.constData(), nativeAside.constData()) != 0)
        throw AppError(P + QStringLiteral("を\r\n") + aside + kTextRenameFailed);
}

void PutBackTarget(const QString& P) {
    const QString aside = SetAsideFile(P);
    const QByteArray native = NativePath(P);
    const QByteArray nativeAside = NativePath(aside);
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        ::unlink(native.constData());
    if (::lstat(nativeAside.constData(), &st) != 0)
        return;
    if (::rename(nativeAside.constData(), native.constData()) != 0)
        throw AppError(aside + QStringLiteral("を\r\n") + P + kTextPutBackFailed);
}

qint64 CopyBufferSize(qint64 Size) {
    static constexpr struct {
        qint64 above, buffer;
    } kTable[] = {
        {2000000000, 64000000}, {1000000000, 32000000}, {500000000, 16000000}, {100000000, 3200000},
        {50000000, 1600000},    {10000000, 320000},     {5000000, 160000},     {1000000, 64000},
        {500000, 32000},        {100000, 16000},
    };
    for (const auto& row : kTable)
        if (Size > row.above)
            return row.buffer;
    return 8192;
}

bool CopyFileBuffered(RunHost& host, const QString& Source, const QString& Dest, qint64 Size) {
    QString dest = ExpandFullPath(Dest);
    if (FileHasAttributes(dest, FileAttribute::Directory)) {
        if (!dest.endsWith(QLatin1Char('/')))
            dest += QLatin1Char('/');
        dest += FileNameOfPath(Source);
    }
    const qint64 chunk = CopyBufferSize(Size);

    const int in = ::open(NativePath(Source).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || ::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (in >= 0)
            ::close(in);
        throw AppError(QStringLiteral("Cannot open file %1").arg(Source));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeSource{in};

    struct stat existing;
    const bool refused =
        ::stat(NativePath(dest).constData(), &existing) == 0 && (S_ISDIR(existing.st_mode) || IsReadOnlyFile(existing));
    TempFile out(dest, 0666 & ~kUmask);
    if (refused || out.fd() < 0)
        throw AppError(QStringLiteral("Cannot create file %1").arg(dest));

    DataMover mover;
    const bool showProgress = Size > kProgressThreshold;
    const QString line = showProgress ? Source + QStringLiteral("をコピー中･････ ") : QString();
    qint64 count = 0;
    for (;;) {
        const qint64 n = mover.move(in, out.fd(), chunk);
        if (n < 0)
            ThrowSystemError(int(-n), Source);
        count += n;
        if (showProgress && count > 0) {
            QString detail = QStringLiteral("コピー済  ");
            AppendFixed(detail, double(count) / 1000, 2);
            detail += QStringLiteral(" Kバイト/");
            AppendFixed(detail, double(Size) / 1000, 2);
            detail += QStringLiteral(" Kバイト  ");
            AppendFixed(detail, double(count) / double(Size) * 100, 1);
            detail += QLatin1Char('%');
            host.UpdateProgress(int(count / (Size / 100)), line, detail);
            host.ProcessEvents();
            if (host.CancelRequested())
                return false; // the temporary file goes, the previous target stays
        }
        if (n < chunk)
            break;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (const int error = out.commit(times, false))
        ThrowSystemError(error, dest);
    return true;
}

bool CopyWholeFile(const QString& Source, const QString& Dest) {
    const int in = ::open(NativePath(Source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        ThrowSystemError(errno, Source);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeSource{in};
    struct stat st;
    if (::fstat(in, &st) != 0)
        ThrowSystemError(errno, Source);
    if (S_ISDIR(st.st_mode))
        ThrowSystemError(EISDIR, Source);

    TempFile out(Dest, st.st_mode & 01777);
    if (out.fd() < 0)
        ThrowSystemError(out.error(), Dest);

    // Up to the size the source had when opened: a file still growing is copied as it was then, and
    // its newer time brings the rest next run. Small files take a single call.
    DataMover mover;
    constexpr qint64 kChunk = qint64(1) << 30;
    qint64 left = st.st_size;
    while (left > 0) {
        const qint64 want = qMin(left, kChunk);
        const qint64 n = mover.move(in, out.fd(), want);
        if (n < 0)
            ThrowSystemError(int(-n), Source);
        if (n < want)
            break; // the file shrank
        left -= n;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // A read-only copy is the user's way of keeping it: it is not replaced.
    if (const int error = out.commit(times, true))
        ThrowSystemError(error, Dest);
    return true;
}

QString ExpandFullPath(const QString& path) {
    if (path.startsWith(QLatin1Char('/')))
        return path;
    const QString current = QDir::currentPath();
    if (path.isEmpty())
        return current;
    return current.endsWith(QLatin1Char('/')) ? current + path : current + QLatin1Char('/') + path;
}

QString FileNameOfPath(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FolderOfPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

void TargetFolderMaker::ensure(QStringView folder) {
    if (m_haveLast && folder == m_last)
        return;
    const QString full = ExpandFullPath(folder.toString());
    if (const int error = MakeFolder(NativePath(full)))
        ThrowSystemError(error, full);
    m_last = folder.toString();
    m_haveLast = true;
}
