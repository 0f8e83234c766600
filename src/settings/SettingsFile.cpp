/*
 * Thin wrappers that open an IniFile on SettingsFile, or on a given file, for each call, so every
 * read reloads the file and every write replaces it with nothing kept between calls. The write
 * helpers return true only after IniFile's write has returned, since a refused write throws
 * instead.
 */
#include "settings/SettingsFile.h"

#include "settings/IniFile.h"
#include "settings/SettingsPaths.h"

QString readIniString(const QString& section, const QString& key) {
    return IniFile(SettingsFile).readString(section, key);
}

bool WriteIniString(const QString& section, const QString& key, const QString& value) {
    IniFile(SettingsFile).writeString(section, key, value);
    return true;
}

int readIniInt(const QString& section, const QString& key) {
    return IniFile(SettingsFile).readInt(section, key, 0);
}

bool writeIniInt(const QString& section, const QString& key, int value) {
    IniFile(SettingsFile).writeInt(section, key, value);
    return true;
}

QString ReadIniFileString(const QString& file, const QString& section, const QString& key) {
    return IniFile(file).readString(section, key);
}

void ReadNameList(const QString& section, int limit, QStringList& list) {
    list = IniFile(SettingsFile).readNameList(section, limit);
}

void WriteNameList(const QString& section, int limit, const QStringList& list) {
    IniFile(SettingsFile).writeNameList(section, limit, list);
}

void readIdNameList(const QString& section, int limit, QStringList& ids, QStringList& names) {
    IniFile(SettingsFile).readIdNameList(section, limit, ids, names);
}

void WriteIdNameList(const QString& section, int limit, const QStringList& ids, const QStringList& names) {
    IniFile(SettingsFile).writeIdNameList(section, limit, ids, names);
}

// "-12abc3" keeps "-123" and gives -123; "1-2" drops the inner minus and gives 12; "abc", "-" or a
// digit run beyond int range leaves nothing toInt accepts, giving 0.
int digitsToInt(const QString& text) {
    QString kept;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c >= u'0' && c <= u'9') || (c == u'-' && i == 0))
            kept += c;
    }
    bool ok = false;
    const int value = kept.toInt(&ok, 10);
    return ok ? value : 0;
}
