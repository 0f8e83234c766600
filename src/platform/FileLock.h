#pragma once

#include "platform/NativeHandle.h"
#include "platform/SystemError.h"

#include <QByteArray>
#include <QString>

namespace platform {

// An exclusive advisory lock on a lock file, held until unlock() or destruction. It keeps program copies
// from stepping on each other's work (a settings write, a profile's run); it stops nobody who does not ask
// for it. The lock file is created when missing and left in place, since removing it would let a third
// copy lock a new file while a second still waits on the old one.
class FileLock {
public:
    explicit FileLock(const QString& lockFilePath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock if nobody holds it. False when another holder has it (error() is 0) or when the lock
    // file cannot be opened (error() says why).
    bool tryLock();
    // Waits until the lock is free and takes it. False only when the lock file cannot be opened or locked.
    bool lock();
    void unlock();

    bool isLocked() const { return m_locked; }
    ErrorCode error() const { return m_error; }
    const QString& path() const { return m_path; }

private:
    bool open();
    bool acquire(bool wait);

    QString m_path;
    NativeHandle m_handle = kNoHandle;
    ErrorCode m_error = 0;
    bool m_locked = false;
};

} // namespace platform
