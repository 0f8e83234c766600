#include "app/GuiMain.h"

#include "app/TfmFileSave.h"
#include "engine/ProcessDlg.h"
#include "ui/SharedDialogs.h"

#include <QApplication>

int RunGui(int& argc, char** argv) {
    QApplication app(argc, argv);
    PrepareGuiApplication(app);
    int status = 0;
    {
        // Closing the main window ends the program; its destruction stores its position and settings.
        TfmFileSave window;
        window.show();
        status = app.exec();
    }
    // The secondary windows store their positions as they go, at program end.
    TProcessDlg::DestroyInstance();
    DestroySharedDialogs();
    return status;
}
