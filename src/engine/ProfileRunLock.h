#pragma once

#include "platform/FileLock.h"

#include <QString>

#include <optional>

// Keeps a second run of the same profile (another window or command line, or this one) from starting while
// one is going: two runs copying into one target would each take the other's set-aside copy for stale.
// The lock is a file in the settings folder; the system drops it when the process ends, also when killed.
class ProfileRunLock {
public:
    // Takes the profile's lock. Throws AppError(ProfileRunningText(name)) when another run holds it. A lock
    // file that cannot be created does not stop the run.
    explicit ProfileRunLock(const QString& name);
    ProfileRunLock(const ProfileRunLock&) = delete;
    ProfileRunLock& operator=(const ProfileRunLock&) = delete;

    // The lock file of a profile (its name may hold any character, so it is hashed; names are compared
    // without case, as the settings file does).
    static QString LockFilePath(const QString& name);
    static QString ProfileRunningText(const QString& name);

private:
    std::optional<platform::FileLock> m_lock;
};
