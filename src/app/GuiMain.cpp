#include "app/GuiMain.h"

#include "app/TfmFileSave.h"
#include "cloud/TdmAws.h"
#include "engine/ProcessDlg.h"
#include "ui/SharedDialogs.h"

#include <QApplication>

int RunGui(int& argc, char** argv) {
    QApplication app(argc, argv);
    PrepareGuiApplication(app);
    int status = 0;
    // The data module first: it holds the shared S3 connection and outlives the main window.
    TdmAws dataModule;
    {
        // Closing the main window ends the program; its destruction stores its position and settings.
        TfmFileSave window;
        QObject::connect(&window, &TfmFileSave::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        window.show();
        status = app.exec();
    }
    // The secondary windows store their positions as they go, at program end.
    TProcessDlg::DestroyInstance();
    DestroySharedDialogs();
    return status;
}
