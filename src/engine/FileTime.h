#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <limits>

// File times as the file system keeps them: nanoseconds since 1970-01-01 UTC, compared at full
// precision so that an unchanged file is never taken for a changed one.
using FileTimeNs = qint64;

inline constexpr FileTimeNs kNoFileTime = std::numeric_limits<qint64>::min();

inline FileTimeNs FileTimeFromParts(qint64 seconds, qint64 nanoseconds) {
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000000000 - 1;
    if (seconds > limit)
        return std::numeric_limits<qint64>::max();
    if (seconds < -limit)
        return kNoFileTime + 1;
    return seconds * 1000000000 + nanoseconds;
}

// An invalid date-time means "no filter": every file is later than it.
inline FileTimeNs FileTimeFromDateTime(const QDateTime& t) {
    if (!t.isValid())
        return kNoFileTime;
    const qint64 ms = t.toMSecsSinceEpoch();
    return FileTimeFromParts(ms / 1000, (ms % 1000) * 1000000);
}

inline QDateTime DateTimeFromFileTime(FileTimeNs t) {
    qint64 ms = t / 1000000;
    if (t < 0 && t % 1000000 != 0)
        --ms; // floor, so a time just before the epoch does not round up
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// "yyyy年MM月dd日 hh時mm分" in local time.
QString FormatFileDateText(FileTimeNs t);
