// Opens one window of the program in a state worth looking at, for the screenshot script.
//   hozamo_window_demo progress  READY_FILE   the main window with a run going on (paused while READY_FILE exists)
// The mode creates READY_FILE when the window is on screen, then waits until the file is removed (or 20 s).
#include "app/GuiMain.h"
#include "app/RunOrchestrator.h"
#include "app/TfmFileSave.h"
#include "engine/ProcessDlg.h"
#include "ui/SharedDialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace {

QString readyFile;

// Lets the screenshot be taken: the windows keep painting while the script grabs the screen.
void holdForScreenshot() {
    QFile marker(readyFile);
    if (marker.open(QIODevice::WriteOnly))
        marker.close();
    const QDeadlineTimer deadline(20000);
    while (QFile::exists(readyFile) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PrepareGuiApplication(app);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: hozamo_window_demo progress READY_FILE" << Qt::endl;
        return 2;
    }
    const QString mode = args.at(1);
    readyFile = args.at(2);

    auto window = std::make_unique<TfmFileSave>();
    window->show();
    // Never left hanging, whatever happens.
    QTimer::singleShot(90000, &app, &QCoreApplication::quit);

    int status = 0;
    if (mode == QLatin1String("progress")) {
        // Paused once the run has shown a good part of its log.
        int polls = 0;
        QTimer* pause = new QTimer(window.get());
        QObject::connect(pause, &QTimer::timeout, window.get(), [&] {
            if (++polls == 10) {
                pause->stop();
                TProcessDlg::FlushProgress();
                holdForScreenshot();
            }
        });
        QTimer::singleShot(500, window.get(), [&] {
            pause->start(50);
            window->Save_BtnClick();
        });
        // Quit once the run is over and the screenshot was taken.
        QTimer* done = new QTimer(window.get());
        QObject::connect(done, &QTimer::timeout, &app, [&] {
            if (polls >= 10 && !window->orchestrator().IsRunning())
                app.quit();
        });
        done->start(200);
        status = app.exec();
    } else {
        QTextStream(stderr) << "unknown mode " << mode << Qt::endl;
        status = 2;
    }
    window.reset();
    TProcessDlg::DestroyInstance();
    destroySharedDialogs();
    return status;
}
