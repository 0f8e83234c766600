#include "cloud/S3Time.h"

#include "settings/AppError.h"

#include <QRegularExpression>
#include <QTimeZone>

QDateTime S3TimeToLocal(const QString& text) {
    // Date, anything that is not a digit (the T), time, optional fraction, optional zone letter Z.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})[^\d]*?(\d{1,2}):(\d{1,2}):(\d{1,2})(?:\.(\d{1,9}))?\s*Z?\s*$)"));
    const auto m = form.match(text);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, QTimeZone::utc()).toLocalTime();
    }
    throw AppError(QStringLiteral("'%1' は日付または時刻ではありません").arg(text));
}

QDateTime S3AbsentObjectTime() {
    return QDateTime(QDate(1899, 12, 31), QTime(0, 0));
}
