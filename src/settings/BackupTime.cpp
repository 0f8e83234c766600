/*
 * Turns backup times into locale-independent text and back. Formatting uses the C locale on local
 * time. Parsing tries fixed formats in turn and throws AppError when none fits.
 */
#include "settings/BackupTime.h"

#include "settings/AppError.h"

#include <QLocale>

namespace {
const QString kDateFormat = QStringLiteral("yyyy/MM/dd");
const QString kDateTimeFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");
} // namespace

QString formatBackupTime(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QTime t = local.time();
    const QLocale c = QLocale::c();
    // A time of exactly midnight is written as yyyy/MM/dd alone, and parseBackupTime reads that
    // back as midnight through its date-only formats.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return c.toString(local.date(), kDateFormat);
    return c.toString(local, kDateTimeFormat);
}

QDateTime parseBackupTime(const QString& text) {
    const QString t = text.simplified();
    // Our own form first; the others are what a Japanese locale wrote before (short date, long time).
    static const QStringList dateTimeFormats = {kDateTimeFormat, QStringLiteral("yyyy/M/d H:mm:ss"),
                                                QStringLiteral("yyyy/M/d H:mm"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                                                QStringLiteral("yyyy-MM-dd HH:mm:ss")};
    static const QStringList dateFormats = {kDateFormat, QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy-MM-dd")};
    // The first format giving a valid value wins. The text has had its ends trimmed and inner
    // whitespace runs collapsed to one space.
    for (const QString& format : dateTimeFormats) {
        const QDateTime dt = QDateTime::fromString(t, format);
        if (dt.isValid())
            return dt;
    }
    for (const QString& format : dateFormats) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    // The message quotes the text as it was passed in, not the simplified form.
    throw AppError(u'\'' + text + QStringLiteral("' は日付または時刻ではありません"));
}
