#pragma once

#include "platform/FileStatus.h"

#include <QDateTime>
#include <QString>

// An invalid date-time means "no filter": every file is later than it.
inline FileTimeNs fileTimeFromDateTime(const QDateTime& t) {
    if (!t.isValid())
        return kNoFileTime;
    const qint64 ms = t.toMSecsSinceEpoch();
    return fileTimeFromParts(ms / 1000, (ms % 1000) * 1000000);
}

inline QDateTime dateTimeFromFileTime(FileTimeNs t) {
    qint64 ms = t / 1000000;
    if (t < 0 && t % 1000000 != 0)
        --ms; // floor, so a time just before the epoch does not round up
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// "yyyy年MM月dd日 hh時mm分" in local time.
QString formatFileDateText(FileTimeNs t);
