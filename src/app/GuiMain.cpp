#include "app/GuiMain.h"

#include "app/SingleInstance.h"
#include "app/TfmFileSave.h"
#include "cloud/TdmAws.h"
#include "engine/ProcessDlg.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "ui/SharedDialogs.h"
#include "ui/UiFont.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTranslator>
#include <memory>

void PrepareGuiApplication(QApplication& app) {
    // The application title, as message boxes show it. Set as the name, not the display name, which Qt would
    // append to every window caption.
    QCoreApplication::setApplicationName(QStringLiteral("HozamoⅡ"));
    // The desktop entry's name, so docks and task bars group the windows under its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("hozamo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/hozamo.png")));
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    QFont font = uiFont(15);
    QApplication::setFont(font);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        initDefaultPlacementRect(size.width(), size.height());
    }
}

void KeepToolkitSettingsIn(const QString& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

int RunGui(int& argc, char** argv) {
    QApplication app(argc, argv);
    PrepareGuiApplication(app);
    // One window per settings folder: a second start shows the first window and ends. A folder that cannot
    // be made is reported by the window.
    std::unique_ptr<SingleInstance> instance;
    if (resolveSettingsPaths()) {
        KeepToolkitSettingsIn(SettingsFolder);
        instance = std::make_unique<SingleInstance>(SettingsFolder);
        if (!instance->acquire())
            return 0;
    }
    int status = 0;
    // The data module first: it holds the shared S3 connection and outlives the main window.
    TdmAws dataModule;
    {
        // Closing the main window ends the program; its destruction stores its position and settings.
        TfmFileSave window;
        QObject::connect(&window, &TfmFileSave::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        if (instance)
            QObject::connect(instance.get(), &SingleInstance::activationRequested, &window, &TfmFileSave::bringToFront);
        window.show();
        status = app.exec();
    }
    // The secondary windows store their positions as they go, at program end.
    TProcessDlg::DestroyInstance();
    destroySharedDialogs();
    return status;
}
