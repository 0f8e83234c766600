#include "platform/OpenFolder.h"

#include "platform/NativePath.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

OpenFolder::~OpenFolder() {
    if (m_handle >= 0)
        ::close(m_handle);
}

ErrorCode OpenFolder::open(const QString& path) {
    if (m_handle >= 0)
        ::close(m_handle);
    m_path = encodePath(path);
    // Only names are resolved against it: no need to read it.
    m_handle = ::open(m_path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return m_handle < 0 ? errno : 0;
}

} // namespace platform
