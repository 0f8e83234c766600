#pragma once

#include "platform/FileStatus.h"
#include "platform/NativeHandle.h"

#include <QString>

namespace platform {

// A file opened for reading its contents.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Returns 0 or the error.
    ErrorCode open(const QString& path);
    // name (the file system's bytes) in the open folder: one name resolved, not a whole path.
    ErrorCode openAt(NativeHandle folder, const char* name);
    // The status of the open file (every part). Returns 0 or the error.
    ErrorCode status(FileStatus& out) const;
    // Reads up to size bytes into buffer (an interrupted read is tried again). Returns the count read, 0 at the
    // end, or -1 with error set.
    qint64 read(char* buffer, qint64 size, ErrorCode& error) const;
    NativeHandle handle() const { return m_handle; }

private:
    NativeHandle m_handle = kNoHandle;
};

} // namespace platform
