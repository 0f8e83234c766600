#pragma once

#include "platform/SystemError.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Creates a folder with its missing parents; an existing folder is fine. Returns 0 or the error.
ErrorCode makeFolders(const QString& path);
// Renames, replacing an existing file of the new name. Returns 0 or the error.
ErrorCode renameFile(const QString& from, const QString& to);
// The whole content of a small file (a settings file). A folder under the name is isDirectoryError().
// Returns 0 or the error of the failing step; out is empty then.
ErrorCode readWholeFile(const QString& path, QByteArray& out);

// The folder below which the desktop mounts the user's network places (may not exist).
QString desktopNetworkMountFolder();

} // namespace platform
