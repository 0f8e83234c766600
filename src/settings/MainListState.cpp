/*
 * Reads the main window's starting checks, selection and recovery threshold from the settings
 * file, and writes the checked profile names back; each read opens the settings file anew.
 */
#include "settings/MainListState.h"

#include "settings/CommaText.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <algorithm>

MainListState loadMainListState(const QStringList& names) {
    MainListState state;
    state.checked = QList<bool>(names.size(), false);
    const QString saved = readIniString(Ini::fmFileSave::Section, Ini::fmFileSave::SAVE_ALL);
    if (!saved.isEmpty()) {
        for (qsizetype i = 0; i < names.size(); ++i)
            state.checked[i] = saved.contains(names.at(i));
    }
    const int index = readIniInt(Ini::fmFileSave::Section, Ini::fmFileSave::LAST_INDEX);
    // With LAST_INDEX 7 and three names, selected becomes 2; an empty list or a negative index
    // keeps -1.
    if (!names.isEmpty() && index >= 0)
        state.selected = std::min(index, static_cast<int>(names.size()) - 1);
    state.backupTempSize = readIniInt(Ini::fmFileSave::Section, Ini::fmFileSave::BACKUP_TEMP_SIZE);
    return state;
}

void saveCheckedProfiles(const QStringList& names) {
    WriteIniString(Ini::fmFileSave::Section, Ini::fmFileSave::SAVE_ALL, unquotedCommaText(names));
}
