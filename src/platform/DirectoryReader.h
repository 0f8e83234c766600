#pragma once

#include "platform/FileStatus.h"
#include "platform/NativeHandle.h"

#include <QString>

#include <cstddef>

namespace platform {

// Reads the entries of one folder, and the status of each through the open folder (no path lookup).
class DirectoryReader {
public:
    // With Links::NoFollow a link in place of the folder is not opened.
    DirectoryReader(const QString& folder, Links links);
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    bool isOpen() const { return m_stream != nullptr; }
    // Why the folder could not be opened, or why reading it stopped before its end; 0 when neither.
    ErrorCode error() const { return m_error; }

    struct Entry {
        const char* name; // the file system's bytes, NUL-terminated; valid until the next call of next()
        size_t length;
        FileType type; // Unknown where the file system does not tell (the status does)
        bool hidden;
    };
    // The next entry other than "." and ".."; false at the end or on a read error (see error()).
    bool next(Entry& entry);

    // The status of a name of this folder. Returns 0 or the error.
    ErrorCode status(const char* name, unsigned fields, Links links, FileStatus& out) const;

    // Gives the folder's handles back early.
    void close();

private:
    void* m_stream = nullptr;
    NativeHandle m_handle = kNoHandle;
    ErrorCode m_error = 0;
};

} // namespace platform
