#pragma once

#include <QString>

namespace platform {

// What a failed system call reported: 0 for success, else the system's own code (errno here).
using ErrorCode = int;

// The path, or one of the folders on its way, does not exist.
bool isMissingError(ErrorCode error);
// The path, or a name in it, is longer than the system takes.
bool isNameTooLongError(ErrorCode error);
// Too many links on the way (a link that leads to itself).
bool isLinkLoopError(ErrorCode error);
// Why a write failed, where the user can do something about it.
bool isDiskFullError(ErrorCode error);
bool isQuotaExceededError(ErrorCode error);
bool isFileTooLargeError(ErrorCode error);
bool isReadOnlyFileSystemError(ErrorCode error);
bool isDeviceIoError(ErrorCode error);
// The codes this program gives itself for a refused step, so they read as the system's own message.
ErrorCode isDirectoryError();
ErrorCode accessDeniedError();
ErrorCode nameTooLongError();

// The system's own message for an error, in the user's language where the system has one.
QString systemErrorText(ErrorCode error);

} // namespace platform
