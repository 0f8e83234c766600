#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QVarLengthArray>

// Paths are QStrings in the program and the file system's bytes at the system calls. The two directions are
// written here once, so that how a name that is not valid text travels is decided in one place.
namespace platform {

// A path as the file system takes it.
inline QByteArray encodePath(const QString& path) {
    return QFile::encodeName(path);
}

// A path as the file system takes it, encoded into a reusable buffer (no allocation for usual paths).
// The pointer stays valid until the buffer is used again.
using PathBuffer = QVarLengthArray<char, 1024>;
inline const char* encodePathInto(QStringView path, PathBuffer& buffer) {
    buffer.resize(path.size() * 3 + 1);
    QStringEncoder encoder(QStringEncoder::Utf8);
    char* end = encoder.appendToBuffer(buffer.data(), path);
    *end = '\0';
    return buffer.data();
}

// Appends a name read from the file system as QFile::decodeName reads it; plain ASCII, the usual case,
// needs no decoder.
inline void appendFileName(QString& out, const char* name, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(name[i]) >= 0x80) {
            out.append(QFile::decodeName(QByteArray(name, qsizetype(length))));
            return;
        }
    out.append(QLatin1StringView(name, qsizetype(length)));
}

} // namespace platform
