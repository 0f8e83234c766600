/*
 * Keeps the run history as a JSON-lines file under the user's state folder. Append reads the whole
 * file under a lock file, adds one compact line, drops the oldest lines beyond kMaxLines and
 * writes the result through QSaveFile. Read parses every line back and skips any that fail to
 * parse. LastRuns and the text helpers build the main window's tool tips from what Read returns.
 */
#include "app/RunHistory.h"

#include "platform/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace RunHistory {

namespace {

QString Utc(const QDateTime& time) {
    // Times are stored in UTC with milliseconds, so FromJsonLine's ISODateWithMs parse restores
    // the same instant.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as empty, so the first Append starts a new file and Read
    // finds no records.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QString StateFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules require.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/hozamo");
}

QString HistoryFile() {
    return StateFolder() + QStringLiteral("/history.jsonl");
}

QByteArray ToJsonLine(const RunRecord& record) {
    QJsonObject object{
        {QStringLiteral("profile"), record.profile},  {QStringLiteral("kind"), record.kind},
        {QStringLiteral("start"), Utc(record.start)}, {QStringLiteral("end"), Utc(record.end)},
        {QStringLiteral("copied"), record.copied},    {QStringLiteral("failed"), record.failed},
        {QStringLiteral("bytes"), record.bytes},      {QStringLiteral("status"), record.status},
        {QStringLiteral("error"), record.error},
    };
    // Compact output keeps a record on one line, and the trailing newline ends it.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool FromJsonLine(const QByteArray& line, RunRecord& out) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    out.profile = object.value(QStringLiteral("profile")).toString();
    // A record without a profile name counts as unreadable and is skipped by Read.
    if (out.profile.isEmpty())
        return false;
    out.kind = object.value(QStringLiteral("kind")).toString();
    out.start = QDateTime::fromString(object.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs);
    out.end = QDateTime::fromString(object.value(QStringLiteral("end")).toString(), Qt::ISODateWithMs);
    // A missing or non-numeric field reads as 0, so such a record shows as a successful run with
    // no files.
    out.copied = object.value(QStringLiteral("copied")).toInteger();
    out.failed = object.value(QStringLiteral("failed")).toInteger();
    out.bytes = object.value(QStringLiteral("bytes")).toInteger();
    out.status = object.value(QStringLiteral("status")).toInt();
    out.error = object.value(QStringLiteral("error")).toString();
    return true;
}

bool Append(const RunRecord& record) {
    const QString path = HistoryFile();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // Holding the lock across read, trim and write stops two appends from each writing back a file
    // that lacks the other's line; if the lock cannot be taken, the record is abandoned.
    platform::FileLock lock(path + QStringLiteral(".lock"));
    if (!lock.lock())
        return false;
    QByteArray data = ReadAll(path);
    // A last line left without its newline is closed first, so the new record does not join it.
    if (!data.isEmpty() && !data.endsWith('\n'))
        data += '\n';
    data += ToJsonLine(record);
    // Drop the oldest lines past the bound.
    qsizetype lines = data.count('\n');
    qsizetype from = 0;
    while (lines > kMaxLines) {
        from = data.indexOf('\n', from) + 1;
        --lines;
    }
    QSaveFile file(path);
    // With no direct-write fallback, a folder where the temporary file cannot be created fails the
    // write instead of overwriting the history in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 size = data.size() - from;
    // Only the bytes from from onward are written. A short write or a failed commit returns false
    // and leaves the old file in place.
    return file.write(data.constData() + from, size) == size && file.commit();
}

QList<RunRecord> Read(const QString& profile) {
    QList<RunRecord> records;
    const QByteArray data = ReadAll(HistoryFile());
    for (const QByteArray& line : data.split('\n')) {
        RunRecord record;
        // Blank lines are skipped, including the empty piece after the final newline.
        if (line.trimmed().isEmpty() || !FromJsonLine(line, record))
            continue;
        if (!profile.isEmpty() && record.profile.compare(profile, Qt::CaseInsensitive) != 0)
            continue;
        records.append(record);
    }
    return records;
}

QHash<QString, RunRecord> LastRuns() {
    QHash<QString, RunRecord> last;
    // Read returns records oldest first, so a profile's later record replaces its earlier one in
    // the hash.
    for (const RunRecord& record : Read())
        last.insert(record.profile.toLower(), record);
    return last;
}

QString KindText(const QString& kind) {
    if (kind == RunKind::Window)
        return QStringLiteral("ウィンドウ");
    if (kind == RunKind::Schedule)
        return QStringLiteral("スケジュール");
    // Any other kind, including an empty one, shows as the command line.
    return QStringLiteral("コマンドライン");
}

QString LastRunText(const RunRecord& record) {
    QString text = QStringLiteral("前回の実行: %1 (%2)\n結果: %3、%4 ファイルを更新")
                       .arg(record.start.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")),
                            KindText(record.kind), ResultText(record), QString::number(record.copied));
    if (!record.error.isEmpty())
        text += QStringLiteral("\n") + record.error;
    return text;
}

QString ResultText(const RunRecord& record) {
    switch (record.status) {
    case 0:
        return QStringLiteral("正常終了");
    case 1:
        // Status 1 with no failed files means the run stopped before every file was checked.
        return record.failed > 0 ? QStringLiteral("失敗 %1 件").arg(record.failed) : QStringLiteral("一部未完了");
    case 3:
        return QStringLiteral("中止");
    // Status 2 and any unrecognized status show as an error.
    default:
        return QStringLiteral("エラー");
    }
}

} // namespace RunHistory
