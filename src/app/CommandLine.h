#pragma once

#include <memory>

class ProgressHost;

// Creates the application object (a QApplication) and returns a host that shows progress in the progress
// dialog, for the hidden option --with-progress-dialog, or null after printing why it cannot. main() supplies
// the one of the windows module (GuiModuleLoader).
using GuiHostFactory = std::unique_ptr<ProgressHost> (*)(int& argc, char** argv);

// The headless command line (no display needed, unless --with-progress-dialog is given and a factory is
// supplied). Returns the process exit status: 0 the command ran and no file failed, 1 at least one file
// failed, 2 the command could not run or an error ended it, 3 cancelled.
int RunCommandLine(int& argc, char** argv, GuiHostFactory guiHostFactory = nullptr);
