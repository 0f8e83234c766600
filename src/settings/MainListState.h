#pragma once

#include <QList>
#include <QStringList>

// How the main window's profile list starts, as the settings file keeps it. The window and the command
// line both start from this, so a scheduled run sees the same checks and selection as the window.
struct MainListState {
    // Parallel to the names loaded: checked when the name occurs anywhere in SAVE_ALL (a plain substring
    // test, so a name that is part of a saved name is checked too).
    QList<bool> checked;
    // LAST_INDEX, cut to the last item; -1 for none, for a negative index or an empty list.
    int selected = -1;
    // BACKUP_TEMP_SIZE, the abort-recovery threshold in bytes.
    qint32 backupTempSize = 0;
};

// Reads the state for the profile items `names` (in display order).
MainListState loadMainListState(const QStringList& names);

// Stores the names of the profiles to check at the next start (SAVE_ALL).
void saveCheckedProfiles(const QStringList& names);
