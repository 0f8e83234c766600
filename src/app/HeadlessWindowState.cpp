#include "app/HeadlessWindowState.h"

#include "settings/ProfileDefinition.h"
#include "settings/SettingsFile.h"

void HeadlessWindowState::Load(CopyMode mode) {
    m_mode = mode;
    m_items = ProfileNames;
    m_checked = QList<bool>(m_items.size(), false);
    // A plain substring test, as the window does: a name that is part of a saved name is checked too.
    const QString saved = ReadIniString(QStringLiteral("fmFileSave"), QStringLiteral("SAVE_ALL"));
    if (!saved.isEmpty()) {
        for (int i = 0; i < m_items.size(); ++i)
            m_checked[i] = saved.contains(m_items[i]);
    }
    m_selected = -1;
    m_saveCaption.clear();
    int index = ReadIniInt(QStringLiteral("fmFileSave"), QStringLiteral("LAST_INDEX"));
    if (!m_items.isEmpty() && index >= 0) {
        if (index >= m_items.size())
            index = static_cast<int>(m_items.size()) - 1;
        m_selected = index;
        m_saveCaption = m_items[index];
    }
    m_tempSize = ReadIniInt(QStringLiteral("fmFileSave"), QStringLiteral("BACKUP_TEMP_SIZE"));
}
