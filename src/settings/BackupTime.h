#pragma once

#include <QDateTime>
#include <QString>

// LAST_UpDateTime text, independent of the locale: "yyyy/MM/dd hh:mm:ss", the time left out at exactly
// midnight. Second precision; local time.
QString formatBackupTime(const QDateTime& time);
// Throws AppError("'<text>' は日付または時刻ではありません") for text that is not a date and time.
QDateTime parseBackupTime(const QString& text);
