/*
 * Reads file status with statx, asking only for the requested fields, either relative to an open
 * folder or from a path.
 */
#include "platform/FileStatus.h"

#include "platform/NativePath.h"
#include "platform/posix/StatusConversion.h"

#include <cerrno>
#include <climits>

// The longest encoded path leaves one byte of PATH_MAX for the terminator.
static_assert(platform::kMaxPathBytes == PATH_MAX - 1);

namespace platform {

namespace posix {

int statusAt(int folder, const char* name, unsigned fields, Links links, FileStatus& out) {
    struct statx sx;
    const int flags = AT_STATX_SYNC_AS_STAT | (links == Links::NoFollow ? AT_SYMLINK_NOFOLLOW : 0);
    if (::statx(folder, name, flags, statxMask(fields), &sx) != 0)
        return errno;
    fromStatx(sx, out);
    return 0;
}

} // namespace posix

ErrorCode readStatus(const QString& path, FileStatus& out, unsigned fields, Links links) {
    PathBuffer buffer;
    // Relative paths resolve from the working folder.
    return posix::statusAt(AT_FDCWD, encodePathInto(path, buffer), fields, links, out);
}

} // namespace platform
