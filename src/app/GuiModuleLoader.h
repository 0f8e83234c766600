#pragma once

#include <memory>

class ProgressHost;

// The windows live in hozamo-gui.so beside the executable, loaded on first need. Both functions print a
// message on standard error when the module cannot be loaded.

// Starts the desktop program; 2 when its windows cannot be loaded.
int RunGuiFromModule(int& argc, char** argv);

// The host with the progress dialog for "--with-progress-dialog"; null when the windows cannot be loaded.
std::unique_ptr<ProgressHost> CreateProgressDialogHostFromModule(int& argc, char** argv);
