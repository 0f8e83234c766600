#pragma once

#include "platform/FileStatus.h"
#include "platform/NativeHandle.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The new content of a target, written under a hidden temporary name in the target's folder and renamed
// over the target only when complete, so a target is always either the old or the new copy. Removed
// again unless committed.
class TemporaryFile {
public:
    // permissions: the bits wanted (given at creation, so the usual case needs no change afterwards);
    // none: a new file's default.
    TemporaryFile(const QString& target, std::optional<quint32> permissions);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool isOpen() const { return m_handle != kNoHandle; }
    NativeHandle handle() const { return m_handle; }
    // Why the file could not be created (0 when it is open).
    ErrorCode error() const { return m_error; }

    // Gives the file its times, closes it and renames it over the target. With refuseReadOnly an existing
    // read-only target is kept (accessDeniedError()); a folder under the target's name is never replaced
    // (isDirectoryError()). Returns 0 or the error of the failing step.
    ErrorCode commit(FileTimeNs accessed, FileTimeNs modified, bool refuseReadOnly);

private:
    QByteArray m_target;
    QByteArray m_path;
    quint32 m_permissions;
    NativeHandle m_handle = kNoHandle;
    ErrorCode m_error = 0;
    bool m_committed = false;
};

} // namespace platform
