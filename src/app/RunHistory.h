#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

// One profile run as kept in the run history.
struct RunRecord {
    QString profile;
    QString kind;    // RunKind::Window, CommandLine or Schedule
    QDateTime start; // UTC
    QDateTime end;   // UTC
    qint64 copied = 0;
    qint64 failed = 0;
    qint64 bytes = 0;
    int status = 0; // as the command line's exit status: 0 ok, 1 failed files, 2 error, 3 cancelled
    QString error;  // the first error's text, empty when none
};

namespace RunKind {
inline const QString Window = QStringLiteral("window");
inline const QString CommandLine = QStringLiteral("command-line");
inline const QString Schedule = QStringLiteral("schedule");
} // namespace RunKind

// The run history: one JSON object a line in $XDG_STATE_HOME/hozamo/history.jsonl, newest last, at most
// kMaxLines lines. Written like the settings file (lock file, temporary name, rename), so two programs
// finishing at once both keep their line and a crash never leaves half a file.
namespace RunHistory {

inline constexpr int kMaxLines = 10000;

// $XDG_STATE_HOME/hozamo when set to an absolute path, else ~/.local/state/hozamo.
QString StateFolder();
QString HistoryFile();

// Appends the record, dropping the oldest lines past kMaxLines. False when it could not be written (the
// run it describes has ended either way; the caller may say so).
bool Append(const RunRecord& record);

// The records in file order (oldest first); lines that cannot be read are skipped. An empty profile takes
// every profile; profiles are compared without case, as the settings file does.
QList<RunRecord> Read(const QString& profile = QString());

// The last record of every profile, keyed by the profile's name in lower case.
QHash<QString, RunRecord> LastRuns();
// The main window's tool tip of a profile item: when it last ran, how, and how it ended.
QString LastRunText(const RunRecord& record);
// The kind as the user reads it.
QString KindText(const QString& kind);

QByteArray ToJsonLine(const RunRecord& record);
bool FromJsonLine(const QByteArray& line, RunRecord& out);

// "正常終了", "失敗 3 件" and the like, for tables and tool tips.
QString ResultText(const RunRecord& record);

} // namespace RunHistory
