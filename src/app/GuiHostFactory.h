#pragma once

#include <memory>

class ProgressHost;

// For the headless "--with-progress-dialog" option: creates the QApplication (owned by the returned host,
// which must outlive every use of Qt) and a host with the progress dialog and no main window.
std::unique_ptr<ProgressHost> CreateProgressDialogHost(int& argc, char** argv);
