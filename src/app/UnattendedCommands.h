#pragma once

#include "app/Schedules.h"

#include <QString>
#include <QStringList>

// The command line's commands for unattended backups: the run history and the schedules. Each returns the
// process exit status (0 done, 2 could not be done). The profile table is loaded before.
int PrintRunHistory(const QString& profile);
int ScheduleCommand(Schedule::Target target, const QString& name, const QStringList& words);
int UnscheduleCommand(Schedule::Target target, const QString& name);
int ListSchedules();
