#pragma once

#include "platform/NativeHandle.h"

#include <QtGlobal>

#include <memory>

namespace platform {

// Moves data from one open file to another: the kernel's copy where the file systems allow it, a plain
// read and write otherwise. The holes of a sparse source stay holes in the copy (they are skipped, not
// written), so a mostly empty disk image costs what its data costs.
class DataMover {
public:
    DataMover();
    ~DataMover();
    // Copies up to want bytes from the current positions; fewer only at the end of the source. A hole counts
    // as moved. Returns the count, or -error.
    qint64 move(NativeHandle in, NativeHandle out, qint64 want);
    // What the caller has read of the source before the first move() (its size and the room it takes), so
    // the mover need not read it again.
    void knowSource(qint64 size, qint64 allocated);
    // After move() failed: whether the error came from writing (a full disk, a quota), not from reading.
    bool writeFailed() const { return m_writeFailed; }

private:
    enum class Holes { Unknown, None, Kept };

    void lookAtSource(NativeHandle in);
    // Sparse source: the bytes of the hole skipped at the current position (0 when data follows, with
    // m_dataEnd set), or -error. atEnd tells the source ended.
    qint64 skipHole(NativeHandle in, NativeHandle out, qint64 want, bool& atEnd);
    qint64 moveThroughBuffer(NativeHandle in, NativeHandle out, qint64 want);

    bool m_kernel = true;
    bool m_writeFailed = false;
    Holes m_holes = Holes::Unknown;
    qint64 m_position = 0; // the source's, while holes are kept
    qint64 m_dataEnd = 0;  // the end of the data region the position lies in
    std::unique_ptr<char[]> m_buffer;
};

} // namespace platform
