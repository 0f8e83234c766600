#pragma once

#include <QString>
#include <QStringList>

// Helpers on the settings file (SettingsFile). Each call reads or writes the file on disk at once.
// A refused write throws AppError("<file> に書き込めません").

QString readIniString(const QString& section, const QString& key);
bool WriteIniString(const QString& section, const QString& key, const QString& value);
// 0 when the key is missing or its value is not an integer; "0x" hexadecimal is accepted.
int readIniInt(const QString& section, const QString& key);
bool writeIniInt(const QString& section, const QString& key, int value);
QString ReadIniFileString(const QString& file, const QString& section, const QString& key);

void ReadNameList(const QString& section, int limit, QStringList& list);
void WriteNameList(const QString& section, int limit, const QStringList& list);
void readIdNameList(const QString& section, int limit, QStringList& ids, QStringList& names);
void WriteIdNameList(const QString& section, int limit, const QStringList& ids, const QStringList& names);

// Keeps the digits and a leading minus sign, drops everything else; 0 when nothing usable is left.
int digitsToInt(const QString& text);
