#pragma once

// Small helpers for engine tests: real files with chosen contents and exact modification times.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fixture {

// Seconds and nanoseconds since 1970 for a file's modification time.
struct Stamp {
    qint64 sec = 1700000000;
    long nsec = 0;
};

inline void setTime(const QString& path, Stamp t) {
    const struct timespec times[2] = {{time_t(t.sec), t.nsec}, {time_t(t.sec), t.nsec}};
    QVERIFY2(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0,
             qPrintable(path));
}

inline Stamp timeOf(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {-1, -1};
    return {qint64(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

inline bool operator==(Stamp a, Stamp b) {
    return a.sec == b.sec && a.nsec == b.nsec;
}

// Writes content to path, creating its folders, and gives it the time t.
inline void write(const QString& path, const QByteArray& content, Stamp t = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(content), content.size());
    f.close();
    setTime(path, t);
}

// A file of the given size (sparse: fast to make, reads as zeros).
inline void writeSized(const QString& path, qint64 size, Stamp t = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QVERIFY(f.resize(size));
    // a few non-zero bytes so a copy that drops data shows
    if (size > 0) {
        f.seek(0);
        f.write("A", 1);
        f.seek(size - 1);
        f.write("Z", 1);
    }
    f.close();
    setTime(path, t);
}

inline QByteArray read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

inline bool exists(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Every name below dir, hidden ones included, relative and sorted.
inline QStringList listAll(const QString& dir) {
    QStringList out;
    QDir d(dir);
    const auto infos =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : infos) {
        out << fi.fileName();
        if (fi.isDir() && !fi.isSymLink())
            for (const QString& sub : listAll(fi.absoluteFilePath()))
                out << fi.fileName() + QLatin1Char('/') + sub;
    }
    return out;
}

// Names of temporary copies left behind anywhere below dir.
inline QStringList leftoverTemps(const QString& dir) {
    QStringList out;
    for (const QString& name : listAll(dir))
        if (name.contains(QStringLiteral(".hozamo-")))
            out << name;
    return out;
}

// The date text the program shows for a time, "yyyy年MM月dd日 hh時mm分" in the local zone, worked out by the C
// library, so the tests hold in any zone.
inline QString localDateText(time_t seconds) {
    struct tm local {};
    localtime_r(&seconds, &local);
    return QString::asprintf("%04d年%02d月%02d日 %02d時%02d分", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                             local.tm_hour, local.tm_min);
}

} // namespace fixture
