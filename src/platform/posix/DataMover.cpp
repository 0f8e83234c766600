#include "platform/DataMover.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

DataMover::DataMover() = default;
DataMover::~DataMover() = default;

qint64 DataMover::move(NativeHandle in, NativeHandle out, qint64 want) {
    qint64 done = 0;
    while (done < want) {
        qint64 n;
        if (m_kernel) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(want - done), 0);
            // The kernel's copy does not tell which side failed, and moved nothing when it fails: a plain read
            // and write of the same bytes either succeeds or tells.
            if (n < 0 && errno != EINTR) {
                m_kernel = false;
                continue;
            }
        } else {
            n = moveThroughBuffer(in, out, want - done);
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (n == 0 && m_kernel) {
            // Some file systems report 0 instead of an error: only a plain read tells the end.
            m_kernel = false;
            continue;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

qint64 DataMover::moveThroughBuffer(NativeHandle in, NativeHandle out, qint64 want) {
    constexpr qint64 kBufferSize = 4 * 1024 * 1024;
    if (!m_buffer)
        m_buffer.reset(new char[kBufferSize]);
    ssize_t got;
    do
        got = ::read(in, m_buffer.get(), size_t(qMin(want, kBufferSize)));
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        m_writeFailed = false;
        return got;
    }
    ssize_t written = 0;
    while (written < got) {
        const ssize_t w = ::write(out, m_buffer.get() + written, size_t(got - written));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            m_writeFailed = true;
            return -1;
        }
        written += w;
    }
    return got;
}

} // namespace platform
