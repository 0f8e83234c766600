#include "app/GuiMain.h"

#include "app/UiFont.h"
#include "settings/WindowPlacement.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QScreen>
#include <QTranslator>

void PrepareGuiApplication(QApplication& app) {
    QApplication::setApplicationDisplayName(QStringLiteral("HozamoⅡ"));
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    QFont font = UiFont(15);
    QApplication::setFont(font);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        InitDefaultPlacementRect(size.width(), size.height());
    }
}

int RunGui(int& argc, char** argv) {
    QApplication app(argc, argv);
    PrepareGuiApplication(app);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Hozamo"));
    window.resize(800, 500);
    window.show();
    return app.exec();
}
