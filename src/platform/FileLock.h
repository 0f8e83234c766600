#pragma once

#include "platform/NativeHandle.h"
#include "platform/SystemError.h"

#include <QString>

namespace platform {

// An advisory lock on a lock file, held until release() or destruction. The system drops it when the
// process ends in any way, so a killed program never leaves a lock behind.
class FileLock {
public:
    enum class Wait { Block, NoWait };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (creating it when missing) the lock file at path and takes an exclusive lock on it. Returns 0,
    // lockHeldError() when another holder has it and wait is NoWait, or the error of the open.
    ErrorCode acquire(const QString& path, Wait wait);
    bool isHeld() const { return m_handle != kNoHandle; }
    void release();

    // The code acquire() returns when the lock is held elsewhere.
    static ErrorCode lockHeldError();

private:
    NativeHandle m_handle = kNoHandle;
};

} // namespace platform
