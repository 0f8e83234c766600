#pragma once

#include "platform/FileStatus.h"
#include "platform/NativeHandle.h"
#include "platform/OpenFolder.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The new content of a target, written under a hidden temporary name ".<name>.hozamo-XXXXXX" in the
// target's folder and renamed over the target only when complete, so a target is always either the old or
// the new copy. Removed again unless committed. The file carries an advisory lock for as long as this object
// owns it, so a clean-up by another run (removeStaleTemporaries) never takes a file still being written.
class TemporaryFile {
public:
    // permissions: the bits wanted (given at creation, so the usual case needs no change afterwards);
    // none: a new file's default. Unlocked: for a folder no other run cleans up (a new folder a restore fills),
    // which spares the lock's calls on every file.
    enum class Ownership { Locked, Unlocked };
    TemporaryFile(const QString& target, std::optional<quint32> permissions, Ownership ownership = Ownership::Locked);
    // The target by its name (the file system's bytes) in an open folder, which must stay open as long as this
    // object: every step resolves that one name, not the whole path.
    TemporaryFile(const OpenFolder& folder, const char* name, std::optional<quint32> permissions,
                  Ownership ownership = Ownership::Locked);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool isOpen() const { return m_handle != kNoHandle; }
    NativeHandle handle() const { return m_handle; }
    // Why the file could not be created (0 when it is open).
    ErrorCode error() const { return m_error; }

    // seal() and place() in one.
    ErrorCode commit(FileTimeNs accessed, FileTimeNs modified, bool refuseReadOnly);
    // Gives the complete file its permissions and times and closes it (a delayed write failure shows here).
    // Returns 0 or the error of the failing step.
    ErrorCode seal(FileTimeNs accessed, FileTimeNs modified);
    // Renames the sealed file over the target. With refuseReadOnly an existing read-only target is kept
    // (accessDeniedError()); a folder under the target's name is never replaced (isDirectoryError()).
    // Returns 0 or the error of the failing step.
    ErrorCode place(bool refuseReadOnly);

    // Whether a file name has the form of this class's temporary files.
    static bool isTemporaryName(QByteArrayView name);
    // Removes, in folder, the temporary files that no live copy owns (left by a run that was killed).
    // Returns how many were removed.
    static int removeStaleTemporaries(const QString& folder);

    // How the file system holding folder keeps a modification time it is given: rounded to steps of step
    // nanoseconds (1: exact; 2 s on FAT, whole seconds on some shares) and moved by offset (a FAT driver that
    // takes the time zone into account one way only). Known exact file systems are named by their type; others
    // are asked by setting a time with a fraction on a temporary file there and reading it back. Exact when it
    // cannot be told (a folder that cannot be written to).
    struct StoredTime {
        FileTimeNs step = 1;
        FileTimeNs offset = 0;
        bool exact() const { return step == 1 && offset == 0; }
    };
    static StoredTime storedTimeIn(const QString& folder);

private:
    void create(Ownership ownership, const QByteArray& folderPath);

    NativeHandle m_folder; // what m_target and m_path are relative to: an open folder, or the working folder
    QByteArray m_target;
    QByteArray m_path;
    quint32 m_permissions;
    NativeHandle m_handle = kNoHandle;
    NativeHandle m_lockHandle = kNoHandle; // the lock outlives the write handle until the rename
    int m_abortSlot = -1;
    ErrorCode m_error = 0;
    bool m_committed = false;
};

} // namespace platform
