#pragma once

#include <QDateTime>
#include <QString>

// A LastModified text of the service (UTC, e.g. 2019-05-01T15:30:00.000Z) as the computer's local time.
// Throws AppError("'<text>' は日付または時刻ではありません") when the text holds no date and time.
QDateTime S3TimeToLocal(const QString& text);
// The same instant left in UTC: as good for comparing, and without the cost of finding the local time.
QDateTime S3TimeToUtc(const QString& text);

// The time that stands for "not in the bucket": 31 December 1899, 00:00, earlier than any file.
QDateTime S3AbsentObjectTime();
