#pragma once

class QListWidget;
struct RunRecord;

// The run history in the main window: each profile item's tool tip tells its last run.
void ShowLastRuns(QListWidget* list);
// Appends a run of the window to the history and updates its item's tool tip.
void RecordWindowRun(QListWidget* list, const RunRecord& record);
