#pragma once

#include <QString>

// Resolved by resolveSettingsPaths(); empty before.
extern QString ExeBaseName;
extern QString SettingsFolder; // ($XDG_CONFIG_HOME or ~/.config)/Mirudo/<ExeBaseName>
extern QString SettingsFile;   // SettingsFolder/<ExeBaseName>.ini
extern QString DicFolder;      // SettingsFolder/DIC
extern QString TempFolder;     // SettingsFolder/TEMP

// Resolves the paths and creates the folders. False when the settings folder cannot be created; the
// caller then shows settingsFolderErrorText() and ends the program.
bool resolveSettingsPaths();
QString settingsFolderErrorText();
// The settings file exists but cannot be read (reason: the system's); said instead of showing no profiles.
QString settingsFileReadErrorText(const QString& reason);

// The roaming configuration folder: $XDG_CONFIG_HOME when set to an absolute path, else ~/.config.
QString roamingConfigFolder();
