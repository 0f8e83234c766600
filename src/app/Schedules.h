#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

// Scheduled runs as systemd user timers: a service and a timer unit per profile or group under
// $XDG_CONFIG_HOME/systemd/user/, the timer with Persistent=true so a run missed while the computer was off
// happens at the next start. The units run the command-line program with the name quoted, so no name can add
// an option or a second command.
struct Schedule {
    enum class Target { Profile, Group };
    enum class Every { Hour, Day, Week };

    Target target = Target::Profile;
    QString name;
    Every every = Every::Day;
    int weekday = 1; // Qt's numbering, 1 Monday .. 7 Sunday; used by Every::Week
    QTime time{3, 0};

    // "daily 03:00", "hourly", "weekly MON 03:00": the words of the command line.
    QString words() const;
    // The timer's OnCalendar= value.
    QString calendar() const;
    // The first run after now (local time).
    QDateTime nextRun(const QDateTime& now) const;
};

namespace Schedules {

// $XDG_CONFIG_HOME/systemd/user (or ~/.config/systemd/user).
QString UnitFolder();
// "hozamo-profile-<hash>" or "hozamo-group-<hash>": unit names that any name yields safely.
QString UnitBaseName(Schedule::Target target, const QString& name);

// Parses the command line's words after the name; nullopt with the message on a mistake.
std::optional<Schedule> Parse(Schedule::Target target, const QString& name, const QStringList& words, QString* error);

// The texts of the two units; program is the absolute path of the command-line program.
QString ServiceUnitText(const Schedule& schedule, const QString& program);
QString TimerUnitText(const Schedule& schedule);
// Quotes one argument for ExecStart=.
QString QuoteExecArgument(const QString& argument);

// What Install and Remove did, for the user.
struct Outcome {
    bool ok = false;
    QString message;
};

// Writes both units (temporary name, rename), enables the timer and starts it when a user manager runs.
Outcome Install(const Schedule& schedule, const QString& program);
// Stops and removes the units of a profile or group.
Outcome Remove(Schedule::Target target, const QString& name);
// The schedules found under UnitFolder().
QList<Schedule> List();
std::optional<Schedule> Find(Schedule::Target target, const QString& name);

// The program the units run: the command-line program beside this one, else this one.
QString CommandLineProgram();

// Whether this session has a systemd user manager to talk to.
bool UserManagerRunning();

} // namespace Schedules
