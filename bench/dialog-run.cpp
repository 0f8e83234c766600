// hozamo's command line with the progress dialog shown as well, for bench/run-bench: it measures what the
// dialog costs a run against the plain command line (hozamo --run NAME). Takes the same arguments as hozamo.
#include "app/CommandLine.h"
#include "app/GuiMain.h"
#include "app/GuiRunHost.h"
#include "engine/ProcessDlg.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PrepareGuiApplication(app);
    int status = 0;
    {
        GuiRunHost dialog;
        status = RunCommandLine(argc, argv, &dialog);
    }
    TProcessDlg::DestroyInstance();
    return status;
}
