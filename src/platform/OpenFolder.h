#pragma once

#include "platform/NativeHandle.h"
#include "platform/SystemError.h"

#include <QByteArray>
#include <QString>

namespace platform {

// A folder held open so that work on many of its files names each by its name alone: the system resolves one
// name instead of the whole path every time.
class OpenFolder {
public:
    OpenFolder() = default;
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    // Returns 0 or the error.
    ErrorCode open(const QString& path);
    bool isOpen() const { return m_handle != kNoHandle; }
    NativeHandle handle() const { return m_handle; }
    // The folder's path in the file system's form.
    const QByteArray& nativePath() const { return m_path; }

private:
    NativeHandle m_handle = kNoHandle;
    QByteArray m_path;
};

} // namespace platform
