#pragma once

#include "platform/FileNameCodec.h"

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>

// Paths are QStrings in the program and the file system's bytes at the system calls. The two directions are
// written here once (FileNameCodec.h), so that a name that is not valid UTF-8 reaches the system with the
// bytes it was read with.
namespace platform {

// The longest path, in bytes, that the system takes whole (PATH_MAX less its NUL).
inline constexpr qsizetype kMaxPathBytes = 4095;

// A path as the file system takes it.
inline QByteArray encodePath(QStringView path) {
    return encodeFileName(path);
}

// A path as the file system takes it, encoded into a reusable buffer (no allocation for usual paths).
// The pointer stays valid until the buffer is used again.
using PathBuffer = QVarLengthArray<char, 1024>;
inline const char* encodePathInto(QStringView path, PathBuffer& buffer) {
    buffer.resize(path.size() * 3 + 1);
    encodeFileNameInto(path, buffer.data());
    return buffer.data();
}

} // namespace platform
