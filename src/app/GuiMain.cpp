#include "app/GuiMain.h"

#include <QApplication>
#include <QMainWindow>

int RunGui(int& argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Hozamo"));
    window.resize(800, 500);
    window.show();
    return app.exec();
}
