#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QVarLengthArray>

// The system's own message for an errno value, in the user's language where the system has one.
QString SystemErrorText(int error);

// A path as the file system takes it.
inline QByteArray NativePath(const QString& path) {
    return QFile::encodeName(path);
}

// A path as the file system takes it, encoded into a reusable buffer (no allocation for usual paths).
// The pointer stays valid until the buffer is used again.
using NativePathBuffer = QVarLengthArray<char, 1024>;
inline const char* NativePathInto(QStringView path, NativePathBuffer& buffer) {
    buffer.resize(path.size() * 3 + 1);
    QStringEncoder encoder(QStringEncoder::Utf8);
    char* end = encoder.appendToBuffer(buffer.data(), path);
    *end = '\0';
    return buffer.data();
}
