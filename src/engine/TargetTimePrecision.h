#pragma once

#include "platform/FileStatus.h"
#include "platform/TemporaryFile.h"

#include <QHash>
#include <QString>

// How the copy's file system keeps times, for comparing a source's modification time with its copy's: on FAT
// (2 s), exFAT and shares that keep whole seconds a copy carries the source's time rounded, and some FAT
// drivers move it by the time zone; an exact comparison would take every unchanged file for changed, or a
// changed one for unchanged. Learned once per file system in a run.
class TargetTimePrecision {
public:
    // How the file system of an existing target folder keeps times; the last folder is remembered.
    const platform::TemporaryFile::StoredTime& forFolder(QStringView folder);

private:
    QHash<quint64, platform::TemporaryFile::StoredTime> m_byDevice;
    QString m_folder;
    platform::TemporaryFile::StoredTime m_folderTime;
    bool m_haveFolder = false;
};
