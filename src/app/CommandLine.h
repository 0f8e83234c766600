#pragma once

class ProgressHost;

// The command line; needs no display. Returns the process exit status: 0 the command ran and no file failed,
// 1 at least one file failed, 2 the command could not run or an error ended it, 3 cancelled.
// `presentation`, when given, is shown the run's progress as well (the benchmark of the progress dialog
// passes the dialog's host, with its QApplication already made).
int RunCommandLine(int& argc, char** argv, ProgressHost* presentation = nullptr);
