/*
 * Builds the host for the progress-dialog-only mode, whose QApplication lives and dies with the
 * host.
 */
#include "app/GuiHostFactory.h"

#include "app/GuiMain.h"
#include "app/GuiRunHost.h"
#include "engine/ProcessDlg.h"

#include <QApplication>

namespace {

class ProgressDialogHost : public GuiRunHost {
public:
    ProgressDialogHost(int& argc, char** argv) : m_app(std::make_unique<QApplication>(argc, argv)) {
        PrepareGuiApplication(*m_app);
    }
    // The dialog goes first: the m_app member is destroyed only after this body runs.
    ~ProgressDialogHost() override { TProcessDlg::DestroyInstance(); }

private:
    std::unique_ptr<QApplication> m_app;
};

} // namespace

std::unique_ptr<ProgressHost> CreateProgressDialogHost(int& argc, char** argv) {
    return std::make_unique<ProgressDialogHost>(argc, argv);
}
