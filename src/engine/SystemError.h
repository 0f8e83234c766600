#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The system's own message for an errno value, in the user's language where the system has one.
QString SystemErrorText(int error);

// A path as the file system takes it.
inline QByteArray NativePath(const QString& path) {
    return QFile::encodeName(path);
}
