#pragma once

#include <QList>

struct RunRecord;

// Tells the desktop (org.freedesktop.Notifications on the session bus) about the runs among records that
// ended with failed files or an error, one notice for all of them. Nothing is sent without a session bus or
// when every run went well. Returns whether a notice was sent.
bool NotifyRunProblems(const QList<RunRecord>& records);
