/*
 * Turns the service's time texts into QDateTime values in UTC or local time, throwing AppError
 * when the text holds no valid date and time. S3TimeToUtc first tries a fixed-position reader for
 * the exact listing form and turns to the regular expression only when that reader fails, so the
 * common form is read cheaply while looser forms (one-digit fields, spaces, no Z) are still
 * accepted.
 */
#include "cloud/S3Time.h"

#include "settings/AppError.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// The service's own form, 2019-05-01T12:34:56.000Z, read without a regular expression: a run looks up one time
// per file, and a bucket may list a hundred thousand.
bool readServiceForm(const QString& text, QDate& date, QTime& time) {
    const qsizetype n = text.size();
    // Length 20 is the form without a fraction; the limit of 30 leaves at most nine fraction
    // digits, so the fraction's value always fits an int.
    if (n < 20 || n > 30 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') ||
        text.at(10) != QLatin1Char('T') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':') ||
        text.at(n - 1) != QLatin1Char('Z'))
        return false;
    const auto number = [&text](qsizetype from, qsizetype count, int& out) {
        out = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int y, mo, d, h, mi, sec, ms = 0;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi) ||
        !number(17, 2, sec))
        return false;
    if (n > 20) {
        // ".fff…" before the Z: milliseconds from the first three digits
        if (text.at(19) != QLatin1Char('.') || n == 21)
            return false;
        int fraction = 0;
        if (!number(20, n - 21, fraction))
            return false;
        // Only the first three digits count, padded with zeros: ".5" gives 500 ms, ".123456" gives
        // 123.
        const qsizetype digits = n - 21;
        ms = 0;
        for (qsizetype i = 0; i < 3; ++i)
            ms = ms * 10 + (i < digits ? text.at(20 + i).unicode() - u'0' : 0);
    }
    // Out-of-range fields such as month 13 or hour 25 give an invalid QDate or QTime, so the
    // caller goes on to the expression, which rejects them too and throws.
    date = QDate(y, mo, d);
    time = QTime(h, mi, sec, ms);
    return date.isValid() && time.isValid();
}

} // namespace

QDateTime S3TimeToLocal(const QString& text) {
    return S3TimeToUtc(text).toLocalTime();
}

QDateTime S3TimeToUtc(const QString& text) {
    QDate fastDate;
    QTime fastTime;
    if (readServiceForm(text, fastDate, fastTime))
        return QDateTime(fastDate, fastTime, QTimeZone::utc());
    // Date, anything that is not a digit (the T), time, optional fraction, optional zone letter Z.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})[^\d]*?(\d{1,2}):(\d{1,2}):(\d{1,2})(?:\.(\d{1,9}))?\s*Z?\s*$)"));
    const auto m = form.match(text);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // The same rule as the fast reader: a fraction of "7" becomes "700", and "123456" becomes
        // 123.
        const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, QTimeZone::utc());
    }
    throw AppError(QStringLiteral("'%1' は日付または時刻ではありません").arg(text));
}

QDateTime S3AbsentObjectTime() {
    // Built once; with no zone given it is a local time.
    static const QDateTime absent(QDate(1899, 12, 31), QTime(0, 0));
    return absent;
}
