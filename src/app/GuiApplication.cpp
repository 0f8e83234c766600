#include "app/GuiMain.h"
#include "settings/WindowPlacement.h"
#include "ui/UiFont.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

void PrepareGuiApplication(QApplication& app) {
    // The application title, as message boxes show it. Set as the name, not the display name, which Qt would
    // append to every window caption.
    QCoreApplication::setApplicationName(QStringLiteral("HozamoⅡ"));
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
