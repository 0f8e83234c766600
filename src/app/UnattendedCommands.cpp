/*
 * Prints the run history as an aligned table and installs, removes or lists schedules, returning 0
 * when done and 2 when the command could not be carried out. Results go to stdout, while notices
 * and errors go to stderr, one UTF-8 write per message. Column widths are counted in terminal
 * cells so Japanese headers line up. Names taken from settings or records pass through Field, so
 * their control characters are escaped. ScheduleCommand parses the schedule words first, then
 * checks that the target exists, and only then installs.
 */
#include "app/UnattendedCommands.h"

#include "app/ErrorStream.h"
#include "app/RunHistory.h"
#include "platform/Terminal.h"
#include "settings/ProfileDefinition.h"

#include <QDateTime>
#include <QLocale>

#include <cstdio>

namespace {

// How many runs --history shows.
constexpr qsizetype kHistoryRows = 20;

void Write(FILE* stream, const QString& text) {
    // Each write adds the newline and flushes at once, so messages on stdout and stderr keep their
    // order on a shared terminal.
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Columns on a terminal: East Asian letters take two cells.
int DisplayWidth(const QString& text) {
    // Code units from U+1100 count as two cells, except U+FF61–U+FFDC, which count as one. For
    // example, "開始" is 4 cells and "ab" is 2.
    int width = 0;
    for (const QChar c : text)
        width += (c.unicode() >= 0x1100 && !(c.unicode() >= 0xFF61 && c.unicode() <= 0xFFDC)) ? 2 : 1;
    return width;
}

QString Pad(const QString& text, int width) {
    // Text already as wide as the width or wider gets no padding, since qMax clamps the count to
    // 0.
    return text + QString(qMax(0, width - DisplayWidth(text)), u' ');
}

QString Field(const QString& text) {
    return escapeControlCharacters(text, LineBreaks::Escape);
}

// Our line breaks kept, any in the names shown escaped.
QString Message(const QString& text) {
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = Field(line);
    return lines.join(u'\n');
}

QString SizeText(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString DurationText(const RunRecord& record) {
    // An end before the start shows as 0秒. For example, 125 s gives 2分5秒, and 3725 s gives 1時間2分,
    // dropping the seconds.
    const qint64 seconds = qMax<qint64>(0, record.start.secsTo(record.end));
    if (seconds < 60)
        return QStringLiteral("%1秒").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1分%2秒").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1時間%2分").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

bool TargetExists(Schedule::Target target, const QString& name) {
    // A group counts if it is in GroupNames or if any profile whose definition parses names it;
    // profiles that fail to parse are skipped.
    if (target == Schedule::Target::Profile)
        return indexOfProfile(name) >= 0;
    for (const QString& group : GroupNames) {
        if (group == name)
            return true;
    }
    for (const QString& profileName : ProfileNames) {
        TDirBuckupInfo profile;
        if (parseProfileDefinition(profileName, ProfileNames, ProfileDefinitions, profile) &&
            profile.GROUP_NAME == name)
            return true;
    }
    return false;
}

} // namespace

int PrintRunHistory(const QString& profile) {
    const QList<RunRecord> records = RunHistory::Read(profile);
    // An empty history is not an error: it gives a notice on stderr and exit status 0.
    if (records.isEmpty()) {
        Write(stderr, profile.isEmpty()
                          ? QStringLiteral("実行の記録はありません")
                          : QStringLiteral("プロファイル「%1」の実行の記録はありません").arg(Field(profile)));
        return 0;
    }
    const QStringList headers{QStringLiteral("開始"), QStringLiteral("所要時間"),    QStringLiteral("実行元"),
                              QStringLiteral("更新"), QStringLiteral("失敗"),        QStringLiteral("容量"),
                              QStringLiteral("結果"), QStringLiteral("プロファイル")};
    QList<QStringList> rows;
    // Only the last kHistoryRows records are shown. For example, 25 records show indices 5 to 24,
    // and 12 records show all of them.
    for (qsizetype i = qMax<qsizetype>(0, records.size() - kHistoryRows); i < records.size(); ++i) {
        const RunRecord& r = records[i];
        rows.append({r.start.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), DurationText(r),
                     RunHistory::KindText(r.kind), QString::number(r.copied), QString::number(r.failed),
                     SizeText(r.bytes), RunHistory::ResultText(r), Field(r.profile)});
        // The error becomes a ninth cell, which is printed later on its own indented line rather
        // than as a column.
        if (!r.error.isEmpty())
            rows.last().append(Field(r.error));
    }
    QList<int> widths;
    for (const QString& header : headers)
        widths.append(DisplayWidth(header));
    for (const QStringList& row : rows) {
        // Only the columns before the last are measured and padded, so a long profile name never
        // widens the others.
        for (qsizetype c = 0; c + 1 < headers.size(); ++c)
            widths[c] = qMax(widths[c], DisplayWidth(row[c]));
    }
    const auto line = [&](const QStringList& cells) {
        QString text;
        for (qsizetype c = 0; c + 1 < headers.size(); ++c)
            text += Pad(cells[c], widths[c]) + QStringLiteral("  ");
        return text + cells[headers.size() - 1];
    };
    QString out = line(headers);
    for (const QStringList& row : rows) {
        out += u'\n' + line(row);
        // Only rows that carry an error cell have more cells than there are headers.
        if (row.size() > headers.size())
            out += QStringLiteral("\n    ") + row.last();
    }
    Write(stdout, out);
    return 0;
}

int ScheduleCommand(Schedule::Target target, const QString& typed, const QStringList& words) {
    // The profile as the settings file spells it, which the run looks up again.
    const int index = target == Schedule::Target::Profile ? indexOfProfile(typed) : -1;
    const QString name = index >= 0 ? ProfileNames[index] : typed;
    QString error;
    // Parsing comes first, so a malformed schedule is reported even when the target does not
    // exist.
    const auto schedule = Schedules::Parse(target, name, words, &error);
    if (!schedule) {
        Write(stderr, error);
        return 2;
    }
    if (!TargetExists(target, name)) {
        Write(stderr, target == Schedule::Target::Group
                          ? QStringLiteral("グループ「%1」のプロファイルはありません").arg(Field(name))
                          : QStringLiteral("プロファイル「%1」は登録されていません").arg(Field(name)));
        return 2;
    }
    const Schedules::Outcome outcome = Schedules::Install(*schedule, Schedules::CommandLineProgram());
    // The outcome's message may contain names, so each of its lines is escaped while its own line
    // breaks are kept.
    Write(outcome.ok ? stdout : stderr, Message(outcome.message));
    return outcome.ok ? 0 : 2;
}

int UnscheduleCommand(Schedule::Target target, const QString& name) {
    const Schedules::Outcome outcome = Schedules::Remove(target, name);
    Write(outcome.ok ? stdout : stderr, Message(outcome.message));
    return outcome.ok ? 0 : 2;
}

int ListSchedules() {
    const QList<Schedule> schedules = Schedules::List();
    if (schedules.isEmpty()) {
        Write(stderr, QStringLiteral("スケジュールはありません"));
        return 0;
    }
    QString out;
    // One instant is used for every schedule, so all next-run times are computed against the same
    // moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const Schedule& schedule : schedules) {
        const QString kind =
            schedule.target == Schedule::Target::Group ? QStringLiteral("group") : QStringLiteral("profile");
        out += Field(schedule.name) + u'\t' + kind + u'\t' + schedule.words() + u'\t' +
               schedule.nextRun(now).toString(QStringLiteral("yyyy/MM/dd HH:mm")) + u'\n';
    }
    // The trailing newline is dropped because Write adds one.
    out.chop(1);
    Write(stdout, out);
    return 0;
}
