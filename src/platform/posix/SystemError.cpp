/*
 * Classifies errno values for the rest of the program and supplies the codes and message text it
 * reports.
 */
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace platform {

bool isMissingError(ErrorCode error) {
    // ENOTDIR counts as missing: a path such as "a.txt/b" runs through a file, so nothing lies
    // there.
    return error == ENOENT || error == ENOTDIR;
}

bool isNameTooLongError(ErrorCode error) {
    return error == ENAMETOOLONG;
}

bool isLinkLoopError(ErrorCode error) {
    return error == ELOOP;
}

bool isDiskFullError(ErrorCode error) {
    return error == ENOSPC;
}

bool isQuotaExceededError(ErrorCode error) {
    return error == EDQUOT;
}

bool isFileTooLargeError(ErrorCode error) {
    return error == EFBIG;
}

bool isReadOnlyFileSystemError(ErrorCode error) {
    return error == EROFS;
}

bool isDeviceIoError(ErrorCode error) {
    return error == EIO;
}

// Unlike the predicates above, this returns the code itself rather than testing one.
ErrorCode isDirectoryError() {
    return EISDIR;
}

ErrorCode accessDeniedError() {
    return EACCES;
}

ErrorCode nameTooLongError() {
    return ENAMETOOLONG;
}

QString systemErrorText(ErrorCode error) {
    char buffer[256];
    // GNU strerror_r: returns the message, which may or may not live in buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    // The text is converted at once, since it may live in the local buffer.
    return QString::fromLocal8Bit(text);
}

} // namespace platform
