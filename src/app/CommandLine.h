#pragma once

// The headless command line (no display needed). Returns the process exit status.
int RunCommandLine(int& argc, char** argv);
