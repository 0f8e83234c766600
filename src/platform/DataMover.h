#pragma once

#include "platform/NativeHandle.h"

#include <QtGlobal>

#include <memory>

namespace platform {

// Moves data from one open file to another: the kernel's copy where the file systems allow it, a plain
// read and write otherwise.
class DataMover {
public:
    DataMover();
    ~DataMover();
    // Copies up to want bytes; fewer only at the end of the source. Returns the count, or -error.
    qint64 move(NativeHandle in, NativeHandle out, qint64 want);
    // After move() failed: whether the error came from writing (a full disk, a quota), not from reading.
    bool writeFailed() const { return m_writeFailed; }

private:
    qint64 moveThroughBuffer(NativeHandle in, NativeHandle out, qint64 want);

    bool m_kernel = true;
    bool m_writeFailed = false;
    std::unique_ptr<char[]> m_buffer;
};

} // namespace platform
