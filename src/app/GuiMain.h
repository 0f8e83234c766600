#pragma once

// Starts the desktop program and runs its event loop. Returns the process exit status.
int RunGui(int& argc, char** argv);
