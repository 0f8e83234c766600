#pragma once

// The command line; needs no display. Returns the process exit status: 0 the command ran and no file failed,
// 1 at least one file failed, 2 the command could not run or an error ended it, 3 cancelled.
int RunCommandLine(int& argc, char** argv);
