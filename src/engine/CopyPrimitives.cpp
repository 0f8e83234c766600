#include "engine/CopyPrimitives.h"

#include "engine/EngineTexts.h"
#include "engine/RunHost.h"
#include "platform/DataMover.h"
#include "platform/FileNameCodec.h"
#include "platform/FileOperations.h"
#include "platform/FileStatus.h"
#include "platform/InputFile.h"
#include "platform/SystemError.h"
#include "platform/TemporaryFile.h"
#include "settings/AppError.h"

#include <QDir>
#include <QElapsedTimer>

#include <charconv>

namespace {

using platform::ErrorCode;
using platform::FileStatus;
using platform::FileType;

constexpr qint64 kProgressThreshold = 10000000;

[[noreturn]] void throwSystemError(ErrorCode error, const QString& path) {
    throw AppError(platform::systemErrorText(error) + QStringLiteral("\r\n") + platform::displayName(path));
}

// A target that could not be written: named, with the system's reason.
[[noreturn]] void throwWriteError(ErrorCode error, const QString& target) {
    throw AppError(writeFailureText(target, error));
}

// A failed move names the side that failed: the source for a read, the target for a write.
[[noreturn]] void throwMoveError(const platform::DataMover& mover, qint64 result, const QString& source,
                                 const QString& target) {
    if (mover.writeFailed())
        throwWriteError(ErrorCode(-result), target);
    throwSystemError(ErrorCode(-result), source);
}

// Puts a complete temporary copy under dest's name. Protected, the previous copy is set aside only now,
// so there is no moment without a whole copy: under dest's name or under the set-aside name.
void placeCopy(platform::TemporaryFile& out, const QString& dest, const FileStatus& source, bool refuseReadOnly,
               bool setAside) {
    if (const ErrorCode error = out.seal(source.accessed, source.modified))
        throwWriteError(error, dest);
    if (setAside) {
        setAsideTarget(dest);
        if (SetAsideCrashProbe)
            SetAsideCrashProbe(dest);
    }
    if (const ErrorCode error = out.place(refuseReadOnly && !setAside)) {
        if (setAside)
            putBackTarget(dest);
        if (error == platform::isDirectoryError() || error == platform::accessDeniedError())
            throwSystemError(error, dest);
        throwWriteError(error, dest);
    }
}

void appendFixed(QString& out, double value, int precision) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    qsizetype n = r.ptr - buffer;
    for (qsizetype pad = n; pad < 3; ++pad) // minimum width 3
        out.append(QLatin1Char(' '));
    out.append(QLatin1StringView(buffer, n));
}

} // namespace

void (*SetAsideCrashProbe)(const QString& target) = nullptr;

bool FileHasAttributes(const QString& Path, quint16 Attributes) {
    FileStatus st;
    if (platform::readStatus(Path, st, platform::StatusField::Type | platform::StatusField::Permissions) != 0)
        return true; // all bits set
    quint16 attributes = 0;
    if (st.type == FileType::Directory)
        attributes |= FileAttribute::Directory;
    else if (st.type != FileType::Regular)
        attributes |= FileAttribute::System;
    if (st.isReadOnlyFile())
        attributes |= FileAttribute::ReadOnly;
    if (platform::isHiddenName(fileNameOfPath(Path)))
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

void setAsideTarget(const QString& P) {
    const QString aside = SetAsideFile(P);
    // Only a present copy is set aside, replacing an older set-aside copy in one step: while P is missing
    // the set-aside copy may be the only one (a run ended between the two renames).
    FileStatus st;
    if (platform::readStatus(P, st, platform::StatusField::Type, platform::Links::NoFollow) != 0 ||
        st.type == FileType::Directory)
        return;
    if (platform::renameFile(P, aside) != 0)
        throw AppError(P + QStringLiteral("を\r\n") + aside + kTextRenameFailed);
}

void putBackTarget(const QString& P) {
    const QString aside = SetAsideFile(P);
    FileStatus st;
    // A copy under P is whole (copies are renamed into place complete) and stays.
    const ErrorCode present = platform::readStatus(P, st, platform::StatusField::Type, platform::Links::NoFollow);
    if (present == 0 && st.type != FileType::Directory)
        return;
    if (platform::readStatus(aside, st, platform::StatusField::Type, platform::Links::NoFollow) != 0)
        return;
    if (platform::renameFile(aside, P) != 0)
        throw AppError(aside + QStringLiteral("を\r\n") + P + kTextPutBackFailed);
}

qint64 copyBufferSize(qint64 Size) {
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

namespace {
thread_local int previewDepth = 0;
}

PreviewScope::PreviewScope() {
    ++previewDepth;
}

PreviewScope::~PreviewScope() {
    --previewDepth;
}

bool PreviewScope::active() {
    return previewDepth > 0;
}

bool CopyFileBuffered(RunHost& host, const QString& Source, const QString& Dest, qint64 Size, bool SetAside) {
    QString dest = expandFullPath(Dest);
    if (FileHasAttributes(dest, FileAttribute::Directory)) {
        if (!dest.endsWith(QLatin1Char('/')))
            dest += QLatin1Char('/');
        dest += fileNameOfPath(Source);
    }
    const qint64 chunk = copyBufferSize(Size);

    platform::InputFile in;
    FileStatus st;
    if (in.open(Source) != 0 || in.status(st) != 0 || st.type == FileType::Directory)
        throw AppError(QStringLiteral("Cannot open file %1").arg(Source));
    if (PreviewScope::active())
        return true;

    FileStatus existing;
    // A read-only copy is kept unless it is set aside.
    const bool refused =
        platform::readStatus(dest, existing, platform::StatusField::Type | platform::StatusField::Permissions) == 0 &&
        (existing.type == FileType::Directory || (existing.isReadOnlyFile() && !SetAside));
    platform::TemporaryFile out(dest, std::nullopt);
    if (refused || !out.isOpen())
        throw AppError(QStringLiteral("Cannot create file %1").arg(dest));

    platform::DataMover mover;
    const bool showProgress = Size > kProgressThreshold;
    const QString line = showProgress ? Source + QStringLiteral("をコピー中･････ ") : QString();
    qint64 count = 0;
    for (;;) {
        const qint64 n = mover.move(in.handle(), out.handle(), chunk);
        if (n < 0)
            throwMoveError(mover, n, Source, dest);
        count += n;
        if (showProgress && count > 0) {
            QString detail = QStringLiteral("コピー済  ");
            appendFixed(detail, double(count) / 1000, 2);
            detail += QStringLiteral(" Kバイト/");
            appendFixed(detail, double(Size) / 1000, 2);
            detail += QStringLiteral(" Kバイト  ");
            appendFixed(detail, double(count) / double(Size) * 100, 1);
            detail += QLatin1Char('%');
            host.UpdateProgress(int(count / (Size / 100)), line, detail);
            host.ProcessEvents();
            if (host.CancelRequested())
                return false; // the temporary file goes, the previous target stays
        }
        if (n < chunk)
            break;
    }
    placeCopy(out, dest, st, false, SetAside);
    return true;
}

CopyOutcome copyWholeFile(const QString& Source, const QString& Dest, bool SetAside, RunHost* host, bool OwnFolder) {
    platform::InputFile in;
    if (const ErrorCode error = in.open(Source)) {
        if (platform::isMissingError(error))
            return CopyOutcome::SourceMissing;
        throwSystemError(error, Source);
    }
    FileStatus st;
    if (const ErrorCode error = in.status(st))
        throwSystemError(error, Source);
    if (st.type == FileType::Directory)
        throwSystemError(platform::isDirectoryError(), Source);
    if (PreviewScope::active())
        return CopyOutcome::Copied;

    platform::TemporaryFile out(Dest, st.permissions & 01777,
                                OwnFolder ? platform::TemporaryFile::Ownership::Unlocked
                                          : platform::TemporaryFile::Ownership::Locked);
    if (!out.isOpen())
        throwSystemError(out.error(), Dest);

    // Up to the size the source had when opened: a file still growing is copied as it was then, and
    // its newer time brings the rest next run. Small files take a single call. Chunks are sized to take
    // a few hundredths of a second whatever the disk's speed, so the poll point between them comes often
    // enough for the window and seldom enough to cost nothing.
    constexpr qint64 kMinChunk = qint64(1) << 20, kMaxChunk = qint64(32) << 20;
    constexpr qint64 kFastNs = 15000000, kSlowNs = 50000000;
    platform::DataMover mover;
    mover.knowSource(st);
    qint64 chunk = qint64(8) << 20;
    qint64 left = st.size;
    QElapsedTimer clock;
    while (left > 0) {
        const qint64 want = qMin(left, chunk);
        clock.start();
        const qint64 n = mover.move(in.handle(), out.handle(), want);
        if (n < 0)
            throwMoveError(mover, n, Source, Dest);
        if (n < want)
            break; // the file shrank
        left -= n;
        if (host && left > 0) {
            host->ProcessEvents();
            if (host->CancelRequested())
                return CopyOutcome::Cancelled; // the temporary file goes, the previous copy stays
        }
        const qint64 took = clock.nsecsElapsed();
        if (took < kFastNs)
            chunk = qMin(chunk * 2, kMaxChunk);
        else if (took > kSlowNs)
            chunk = qMax(chunk / 2, kMinChunk);
    }
    // A read-only copy is the user's way of keeping it: it is not replaced, unless it is set aside.
    placeCopy(out, Dest, st, true, SetAside);
    return CopyOutcome::Copied;
}

QString writeFailureText(const QString& target, platform::ErrorCode error) {
    QString reason;
    if (platform::isDiskFullError(error))
        reason = QStringLiteral("ディスクの空き容量が不足しています");
    else if (platform::isQuotaExceededError(error))
        reason = QStringLiteral("ディスクの使用量の上限を超えました");
    else if (platform::isFileTooLargeError(error))
        reason = QStringLiteral("保存先に置けるファイルの大きさを超えています");
    else if (platform::isReadOnlyFileSystemError(error))
        reason = QStringLiteral("保存先は読み取り専用です");
    else if (platform::isDeviceIoError(error))
        reason = QStringLiteral("保存先の装置で入出力エラーが起きました");
    const QString system = platform::systemErrorText(error);
    return platform::displayName(target) + QStringLiteral("に書き込めません\r\n") +
           (reason.isEmpty() ? system : reason + QStringLiteral("（") + system + QStringLiteral("）"));
}

QString expandFullPath(const QString& path) {
    if (path.startsWith(QLatin1Char('/')))
        return path;
    const QString current = QDir::currentPath();
    if (path.isEmpty())
        return current;
    return current.endsWith(QLatin1Char('/')) ? current + path : current + QLatin1Char('/') + path;
}

QString fileNameOfPath(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderOfPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

void TargetFolderMaker::ensure(QStringView folder) {
    if (PreviewScope::active())
        return;
    if (m_haveLast && folder == m_last)
        return;
    const QString full = expandFullPath(folder.toString());
    if (const ErrorCode error = platform::makeFolders(full))
        throwSystemError(error, full);
    m_last = folder.toString();
    m_haveLast = true;
    // Temporaries left in this folder by a run that was killed: each folder is looked through once a run.
    if (!m_swept.contains(full)) {
        m_swept.insert(full);
        platform::TemporaryFile::removeStaleTemporaries(full);
    }
}
