/*
 * Turns a Schedule into two systemd user units, a oneshot service that runs the command-line
 * program on one profile or group and a calendar timer for it, and installs, removes, lists and
 * finds them in the user unit folder. Unit names come from a hash of the lower-cased name. The
 * timer also keeps the percent-encoded name and the schedule words in its own X- keys. List reads
 * only those keys and parses the words again with Parse, so what words() writes must stay a form
 * Parse takes. Install writes both files, links the timer into timers.target.wants, and reloads
 * and restarts it when a user manager runs; Remove undoes those steps.
 */
#include "app/Schedules.h"

#include "settings/SettingsPaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

namespace {

// Index + 1 is the weekday number 1..7 from Monday, the numbering that QDate::dayOfWeek uses in
// nextRun. These names go into OnCalendar as they are, and in upper case into words().
const QString kWeekdays[] = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
                             QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")};

// systemd ignores keys that start with X-, and List learns a timer's target, name and schedule
// only from these.
const QString kProfileKey = QStringLiteral("X-HozamoProfile=");
const QString kGroupKey = QStringLiteral("X-HozamoGroup=");
const QString kScheduleKey = QStringLiteral("X-HozamoSchedule=");

// A value inside double quotes, as systemd reads it: C escapes, and % for specifiers (and $ for variables
// in command lines) doubled.
QString QuoteValue(const QString& value, bool command) {
    // For example, a"b%c becomes "a\"b%%c", and a tab becomes \x09, so the quoted value stays on
    // one line of the unit.
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'"') {
            out += u'\\';
            out += c;
        } else if (u == u'%') {
            out += QStringLiteral("%%");
        } else if (u == u'$' && command) {
            out += QStringLiteral("$$");
        } else if (u < 0x20 || u == 0x7f) {
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + u'"';
}

// Free text for Description=: one line, specifiers kept literal.
QString DescriptionText(const QString& text) {
    // For example, a name with a line break in it and 50% becomes a single line with a space and
    // 50%%.
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += u' ';
        else if (c == u'%')
            out += QStringLiteral("%%");
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}

QString TargetText(const Schedule& schedule) {
    return schedule.target == Schedule::Target::Group ? QStringLiteral("グループ「%1」").arg(schedule.name)
                                                      : QStringLiteral("プロファイル「%1」").arg(schedule.name);
}

QString NameLines(const Schedule& schedule) {
    const QString key = schedule.target == Schedule::Target::Group ? kGroupKey : kProfileKey;
    // Percent-encoding puts any name, including = and line breaks, on one ASCII line; List decodes
    // the part after the first =.
    return key + QString::fromLatin1(QUrl::toPercentEncoding(schedule.name)) + u'\n';
}

bool WriteUnit(const QString& path, const QString& text) {
    QSaveFile file(path);
    // The unit is replaced only by committing a complete temporary file. With the fallback off,
    // open fails instead of writing the target in place, so a failed write leaves the old unit
    // whole.
    file.setDirectWriteFallback(false);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// systemctl --user with the arguments; true when it ran and succeeded.
bool Systemctl(const QStringList& arguments) {
    QProcess process;
    // Errors from systemctl go to this process's own error output. A run longer than 30 seconds
    // counts as a failure.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The symlink that enabling the timer under timers.target creates.
QString WantsLink(const QString& base) {
    return Schedules::UnitFolder() + QStringLiteral("/timers.target.wants/") + base + QStringLiteral(".timer");
}

} // namespace

// The text stored under kScheduleKey and shown to the user, such as weekly MON 03:00, daily 03:00
// or hourly. For Week, weekday must be 1..7.
QString Schedule::words() const {
    const QString hhmm = time.toString(QStringLiteral("HH:mm"));
    switch (every) {
    case Every::Hour:
        return QStringLiteral("hourly");
    case Every::Week:
        return QStringLiteral("weekly ") + kWeekdays[weekday - 1].toUpper() + u' ' + hhmm;
    case Every::Day:
        break;
    }
    return QStringLiteral("daily ") + hhmm;
}

// For example, weekly Wed 14:30 gives Wed *-*-* 14:30:00, daily 14:30 gives *-*-* 14:30:00, and
// hourly fires at minute 0 of each hour.
QString Schedule::calendar() const {
    const QString hhmm = time.toString(QStringLiteral("HH:mm:00"));
    switch (every) {
    case Every::Hour:
        return QStringLiteral("*-*-* *:00:00");
    case Every::Week:
        return kWeekdays[weekday - 1] + QStringLiteral(" *-*-* ") + hhmm;
    case Every::Day:
        break;
    }
    return QStringLiteral("*-*-* ") + hhmm;
}

// The result is on the local clock, like the calendar expression, which names no zone. Weekly Mon
// 03:00 seen on a Wednesday at 10:00 starts at Wednesday 03:00, which is already past, and steps a
// day at a time to the next Monday 03:00. A time equal to now also moves on. Hourly ignores time,
// so 10:20 gives 11:00.
QDateTime Schedule::nextRun(const QDateTime& now) const {
    const QDateTime local = now.toLocalTime();
    if (every == Every::Hour) {
        const QDateTime hour(local.date(), QTime(local.time().hour(), 0));
        return hour.addSecs(3600);
    }
    QDateTime next(local.date(), time);
    while (next <= local || (every == Every::Week && next.date().dayOfWeek() != weekday))
        next = QDateTime(next.date().addDays(1), time);
    return next;
}

namespace Schedules {

QString UnitFolder() {
    return roamingConfigFolder() + QStringLiteral("/systemd/user");
}

QString UnitBaseName(Schedule::Target target, const QString& name) {
    // Names are compared without case, as the settings file does.
    const QByteArray hash = QCryptographicHash::hash(name.toLower().toUtf8(), QCryptographicHash::Sha256).toHex();
    return (target == Schedule::Target::Group ? QStringLiteral("hozamo-group-") : QStringLiteral("hozamo-profile-")) +
           QString::fromLatin1(hash.left(16));
}

// The keyword is compared without case: hourly, daily TIME, or weekly DAY TIME. For example
// {weekly, fri, 7:05} gives Week, weekday 5 and 07:05. Any other word count fails with the usage
// message, and the message goes to error only when it is given.
std::optional<Schedule> Parse(Schedule::Target target, const QString& name, const QStringList& words, QString* error) {
    Schedule schedule;
    schedule.target = target;
    schedule.name = name;
    const auto fail = [&](const QString& text) -> std::optional<Schedule> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    const auto parseTime = [&](const QString& word) {
        const QTime time = QTime::fromString(word, QStringLiteral("H:mm"));
        schedule.time = time;
        return time.isValid();
    };
    const QString kind = words.value(0).toLower();
    const QString badTime = QStringLiteral("時刻は 03:00 のように 24 時間制で指定してください: ");
    if (kind == QStringLiteral("hourly") && words.size() == 1) {
        schedule.every = Schedule::Every::Hour;
        schedule.time = QTime(0, 0);
    } else if (kind == QStringLiteral("daily") && words.size() == 2) {
        schedule.every = Schedule::Every::Day;
        if (!parseTime(words[1]))
            return fail(badTime + words[1]);
    } else if (kind == QStringLiteral("weekly") && words.size() == 3) {
        schedule.every = Schedule::Every::Week;
        // Zero means no name matched; a match without case sets 1..7.
        schedule.weekday = 0;
        for (int i = 0; i < 7; ++i) {
            if (words[1].compare(kWeekdays[i], Qt::CaseInsensitive) == 0)
                schedule.weekday = i + 1;
        }
        if (schedule.weekday == 0)
            return fail(QStringLiteral("曜日は MON TUE WED THU FRI SAT SUN のどれかで指定してください: ") + words[1]);
        if (!parseTime(words[2]))
            return fail(badTime + words[2]);
    } else {
        return fail(QStringLiteral("予定は daily 時刻、hourly、weekly 曜日 時刻 のどれかで指定してください"));
    }
    return schedule;
}

// $ is doubled as well, because ExecStart= expands $ variables.
QString QuoteExecArgument(const QString& argument) {
    return QuoteValue(argument, true);
}

QString ServiceUnitText(const Schedule& schedule, const QString& program) {
    QString text = QStringLiteral("[Unit]\nDescription=") +
                   DescriptionText(QStringLiteral("Hozamo: %1のバックアップ").arg(TargetText(schedule))) + u'\n' +
                   NameLines(schedule) + QStringLiteral("\n[Service]\nType=oneshot\n");
    // The scheduled run reads the same settings and keeps its history where the one who scheduled it does.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
        const QString value = qEnvironmentVariable(variable);
        // Only variables that are set and not empty here are written into the unit.
        if (!value.isEmpty())
            text += QStringLiteral("Environment=") + QuoteValue(QString::fromLatin1(variable) + u'=' + value, false) +
                    u'\n';
    }
    const QString option =
        schedule.target == Schedule::Target::Group ? QStringLiteral("--run-group=") : QStringLiteral("--run=");
    // Program and option are each quoted as one argument, so a profile My Data gives "--run=My
    // Data" after --scheduled.
    text += QStringLiteral("ExecStart=") + QuoteExecArgument(program) + QStringLiteral(" --scheduled ") +
            QuoteExecArgument(option + schedule.name) + u'\n';
    // A backup yields to what the user is doing.
    text += QStringLiteral("Nice=10\nIOSchedulingClass=idle\n");
    return text;
}

// Persistent=true makes systemd start, at the next boot, a run that was missed while the machine
// was off. This is the promise the dialog shows.
QString TimerUnitText(const Schedule& schedule) {
    return QStringLiteral("[Unit]\nDescription=") +
           DescriptionText(QStringLiteral("Hozamo: %1の予定 (%2)").arg(TargetText(schedule), schedule.words())) +
           u'\n' + NameLines(schedule) + kScheduleKey + schedule.words() + QStringLiteral("\n\n[Timer]\nOnCalendar=") +
           schedule.calendar() + QStringLiteral("\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n");
}

// The command-line executable beside this program is used when it can run; otherwise the service
// runs this program's own file.
QString CommandLineProgram() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/hozamo-cli");
    return QFileInfo(beside).isExecutable() ? beside : QCoreApplication::applicationFilePath();
}

// A user manager counts as running when its private socket exists under XDG_RUNTIME_DIR.
bool UserManagerRunning() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"));
}

Outcome Install(const Schedule& schedule, const QString& program) {
    const QString folder = UnitFolder();
    const QString base = UnitBaseName(schedule.target, schedule.name);
    const QString timer = base + QStringLiteral(".timer");
    Outcome outcome;
    // mkpath also makes the folder the link goes into. The service is written before the timer,
    // and any failure returns before enabling.
    if (!QDir().mkpath(folder + QStringLiteral("/timers.target.wants")) ||
        !WriteUnit(folder + u'/' + base + QStringLiteral(".service"), ServiceUnitText(schedule, program)) ||
        !WriteUnit(folder + u'/' + timer, TimerUnitText(schedule))) {
        outcome.message = QStringLiteral("スケジュールのファイルを書き込めませんでした: ") + folder;
        return outcome;
    }
    // Enabled as systemctl enable does it, so it holds from the next login without a user manager now.
    const QString link = WantsLink(base);
    // An existing link is kept, so installing again only rewrites the two files. The link points
    // at the timer by its full path.
    if (!QFileInfo(link).isSymLink() && !QFile::link(folder + u'/' + timer, link)) {
        outcome.message = QStringLiteral("スケジュールを有効にできませんでした: ") + link;
        return outcome;
    }
    outcome.ok = true;
    outcome.message =
        QStringLiteral("%1を %2 に実行するよう設定しました (次回 %3)")
            .arg(TargetText(schedule), schedule.words(),
                 schedule.nextRun(QDateTime::currentDateTime()).toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    // The files and the link are already in place, so the outcome stays ok; the extra line says
    // only when the timer starts. daemon-reload makes the manager read the rewritten units before
    // restart applies the new calendar.
    if (!UserManagerRunning()) {
        outcome.message += QStringLiteral(
            "\nsystemd のユーザーマネージャーが動いていないため、次にログインしたときから有効になります");
    } else if (!Systemctl({QStringLiteral("daemon-reload")}) || !Systemctl({QStringLiteral("restart"), timer})) {
        outcome.message += QStringLiteral("\nタイマーを開始できませんでした。次にログインしたときから有効になります");
    }
    return outcome;
}

Outcome Remove(Schedule::Target target, const QString& name) {
    const QString folder = UnitFolder();
    const QString base = UnitBaseName(target, name);
    const QString timer = base + QStringLiteral(".timer");
    Schedule described;
    described.target = target;
    described.name = name;
    Outcome outcome;
    // With neither the timer file nor the link present, the outcome is not ok.
    // ScheduleDialog::apply skips Remove when Find finds nothing.
    if (!QFileInfo::exists(folder + u'/' + timer) && !QFileInfo(WantsLink(base)).isSymLink()) {
        outcome.message = QStringLiteral("%1のスケジュールはありません").arg(TargetText(described));
        return outcome;
    }
    const bool manager = UserManagerRunning();
    // The timer is stopped before its files go; a missing link does not count against the result.
    if (manager)
        Systemctl({QStringLiteral("stop"), timer});
    QFile::remove(WantsLink(base));
    // Success needs the timer file removed and the service file either removed or already gone, so
    // a timer with no service still counts as removed.
    const bool removed =
        QFile::remove(folder + u'/' + timer) && (QFile::remove(folder + u'/' + base + QStringLiteral(".service")) ||
                                                 !QFileInfo::exists(folder + u'/' + base + QStringLiteral(".service")));
    if (manager)
        Systemctl({QStringLiteral("daemon-reload")});
    outcome.ok = removed;
    outcome.message = removed ? QStringLiteral("%1のスケジュールを解除しました").arg(TargetText(described))
                              : QStringLiteral("スケジュールのファイルを削除できませんでした: ") + folder;
    return outcome;
}

QList<Schedule> List() {
    QList<Schedule> schedules;
    const QDir folder(UnitFolder());
    // Only files matching the units' name prefix are read, in name order. Timers that cannot be
    // opened, have no name key or hold words that Parse rejects are skipped without a message.
    const QStringList timers = folder.entryList({QStringLiteral("hozamo-*.timer")}, QDir::Files, QDir::Name);
    for (const QString& timer : timers) {
        QFile file(folder.filePath(timer));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        std::optional<Schedule::Target> target;
        QString name;
        QStringList words;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(kProfileKey) || line.startsWith(kGroupKey)) {
                target = line.startsWith(kGroupKey) ? Schedule::Target::Group : Schedule::Target::Profile;
                // The value after the first = is decoded. With more than one name line, the last
                // one counts, and the same holds for the schedule line.
                name = QUrl::fromPercentEncoding(line.mid(line.indexOf(u'=') + 1).toLatin1());
            } else if (line.startsWith(kScheduleKey)) {
                words = line.mid(kScheduleKey.size()).split(u' ', Qt::SkipEmptyParts);
            }
        }
        if (!target)
            continue;
        if (const auto schedule = Parse(*target, name, words, nullptr))
            schedules.append(*schedule);
    }
    return schedules;
}

std::optional<Schedule> Find(Schedule::Target target, const QString& name) {
    // Matched by target and by name without case, in line with UnitBaseName hashing the
    // lower-cased name. The first match in file-name order wins, and each call reads the folder
    // again through List.
    for (const Schedule& schedule : List()) {
        if (schedule.target == target && schedule.name.compare(name, Qt::CaseInsensitive) == 0)
            return schedule;
    }
    return std::nullopt;
}

} // namespace Schedules
