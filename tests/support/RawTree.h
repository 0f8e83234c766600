#pragma once

// Trees of files by their raw name bytes, for tests that must see names that are not UTF-8.

#include <QByteArray>
#include <QMap>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace rawtree {

struct Entry {
    QByteArray content;
    qint64 modifiedNs = 0;
    bool operator==(const Entry&) const = default;
};

inline QByteArray readFile(const QByteArray& path) {
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(fd);
    return out;
}

// Every file below root (relative path -> content and time); hidden names too when asked.
inline void collect(const QByteArray& root, const QByteArray& relative, QMap<QByteArray, Entry>& out, bool hidden) {
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + relative;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == ".." || (!hidden && name.startsWith('.')))
            continue;
        const QByteArray rel = relative.isEmpty() ? name : relative + '/' + name;
        struct stat st;
        if (::lstat((root + '/' + rel).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            collect(root, rel, out, hidden);
        else
            out.insert(rel, {readFile(root + '/' + rel), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    ::closedir(dir);
}

inline QMap<QByteArray, Entry> snapshot(const QByteArray& root, bool hidden = false) {
    QMap<QByteArray, Entry> out;
    collect(root, {}, out, hidden);
    return out;
}

// Writes a file under raw name bytes with the given time (nanoseconds since the epoch); folders made.
inline bool writeFile(const QByteArray& path, const QByteArray& content, qint64 modifiedNs) {
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    const timespec times[2] = {{modifiedNs / 1000000000, modifiedNs % 1000000000},
                               {modifiedNs / 1000000000, modifiedNs % 1000000000}};
    const bool timed = ::futimens(fd, times) == 0;
    return ::close(fd) == 0 && written && timed;
}

} // namespace rawtree
