#include "platform/DataMover.h"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

DataMover::DataMover() = default;
DataMover::~DataMover() = default;

void DataMover::knowSource(qint64 size, qint64 allocated) {
    if (allocated >= 0 && allocated >= size)
        m_holes = Holes::None; // no room for holes: moved as it comes
}

void DataMover::lookAtSource(NativeHandle in) {
    m_holes = Holes::None;
    // Fewer blocks than the size needs: the file may have holes, and the file system is asked where its data
    // lies. A file without them pays one status read.
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || qint64(st.st_blocks) * 512 >= qint64(st.st_size))
        return;
    const off_t position = ::lseek(in, 0, SEEK_CUR);
    if (position < 0)
        return;
    m_position = position;
    m_dataEnd = position;
    m_holes = Holes::Kept;
}

qint64 DataMover::skipHole(NativeHandle in, NativeHandle out, qint64 want, bool& atEnd) {
    atEnd = false;
    if (m_position < m_dataEnd)
        return 0;
    off_t data = ::lseek(in, m_position, SEEK_DATA);
    if (data < 0) {
        if (errno != ENXIO) {
            // The file system cannot tell: everything counts as data.
            m_holes = Holes::None;
            return ::lseek(in, m_position, SEEK_SET) < 0 ? -errno : 0;
        }
        // No data after the position: a hole up to the end, or the end itself.
        struct stat st;
        if (::fstat(in, &st) != 0)
            return -errno;
        if (m_position >= qint64(st.st_size)) {
            atEnd = true;
            return ::lseek(in, m_position, SEEK_SET) < 0 ? -errno : 0;
        }
        data = st.st_size;
    }
    if (data > m_position) {
        const qint64 skip = qMin(qint64(data) - m_position, want);
        const off_t outEnd = ::lseek(out, skip, SEEK_CUR);
        // The copy gets its length now; a hole at its end would otherwise be lost.
        if (outEnd < 0 || ::ftruncate(out, outEnd) != 0) {
            m_writeFailed = true;
            return -errno;
        }
        m_position += skip;
        if (::lseek(in, m_position, SEEK_SET) < 0)
            return -errno;
        return skip;
    }
    const off_t hole = ::lseek(in, m_position, SEEK_HOLE);
    // Looking moved the source's position: back to where the copy stands.
    if (::lseek(in, m_position, SEEK_SET) < 0)
        return -errno;
    m_dataEnd = hole > m_position ? qint64(hole) : std::numeric_limits<qint64>::max();
    return 0;
}

qint64 DataMover::move(NativeHandle in, NativeHandle out, qint64 want) {
    if (m_holes == Holes::Unknown)
        lookAtSource(in);
    qint64 done = 0;
    bool lookedAgain = false;
    while (done < want) {
        qint64 part = want - done;
        if (m_holes == Holes::Kept) {
            bool atEnd = false;
            const qint64 skipped = skipHole(in, out, part, atEnd);
            if (skipped < 0)
                return skipped;
            if (atEnd)
                break;
            if (skipped > 0) {
                done += skipped;
                continue;
            }
            if (m_holes == Holes::Kept)
                part = qMin(part, m_dataEnd - m_position);
        }
        qint64 n;
        if (m_kernel) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(part), 0);
            // The kernel's copy does not tell which side failed, and moved nothing when it fails: a plain read
            // and write of the same bytes either succeeds or tells.
            if (n < 0 && errno != EINTR) {
                m_kernel = false;
                continue;
            }
        } else {
            n = moveThroughBuffer(in, out, part);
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
        if (n == 0) {
            // The file ended inside what was data when looked at (it shrank): look again.
            if (m_holes == Holes::Kept && !lookedAgain) {
                lookedAgain = true;
                m_dataEnd = m_position;
                continue;
            }
            break;
        }
        done += n;
        m_position += n;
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
