#pragma once

#include "platform/FileStatus.h"

#include <QHash>
#include <QString>

// Compares a source's modification time with its copy's at the precision the copy's file system keeps: on
// FAT (2 s), exFAT and shares that keep whole seconds a copy carries the source's time rounded, and an exact
// comparison would take every unchanged file for changed. Learned once per file system in a run.
class TargetTimePrecision {
public:
    // Whether a copy of time copyTime, on the file system device with the copy in folder, carries the source
    // time sourceTime as well as that file system can keep it.
    bool carriesTime(FileTimeNs sourceTime, FileTimeNs copyTime, quint64 device, const QString& folder);

private:
    QHash<quint64, FileTimeNs> m_granularity;
};
