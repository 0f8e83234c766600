#include "engine/TargetTimePrecision.h"

const platform::TemporaryFile::StoredTime& TargetTimePrecision::forFolder(QStringView folder) {
    if (m_haveFolder && folder == m_folder)
        return m_folderTime;
    m_folder = folder.toString();
    m_haveFolder = true;
    // The probe's temporary file needs the folder itself, not the empty text of the working folder.
    const QString path = folder.isEmpty() ? QStringLiteral(".") : m_folder;
    platform::FileStatus st;
    if (platform::readStatus(path, st, platform::StatusField::Type) != 0) {
        m_folderTime = {};
        return m_folderTime;
    }
    auto it = m_byDevice.find(st.device);
    if (it == m_byDevice.end())
        it = m_byDevice.insert(st.device, platform::TemporaryFile::storedTimeIn(path));
    m_folderTime = *it;
    return m_folderTime;
}
