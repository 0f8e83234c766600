#include "engine/TargetTimePrecision.h"

#include "platform/TemporaryFile.h"

bool TargetTimePrecision::carriesTime(FileTimeNs sourceTime, FileTimeNs copyTime, quint64 device,
                                      const QString& folder) {
    if (sourceTime <= copyTime)
        return true;
    auto it = m_granularity.find(device);
    if (it == m_granularity.end())
        it = m_granularity.insert(device, platform::TemporaryFile::modifiedTimeGranularity(folder));
    // Rounding to the file system's step moves a time by less than one step, whichever way it rounds; a
    // change within one step after the copy cannot be told from the copy's time alone.
    return sourceTime - copyTime < *it;
}
