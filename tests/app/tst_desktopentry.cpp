// The desktop program's own entry point (RunGui, as main() calls it without arguments), offscreen: it opens
// the main window, and closing that window ends the program with status 0 and stores the settings.
#include "app/GuiMain.h"
#include "app/TfmFileSave.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

bool sawMainWindow = false;
QString seenTitle;
bool hasIcon = false;

// Runs when RunGui makes its QApplication: polls until the main window is on screen, then closes it as the
// user would. A program that does not end by itself is ended after a while, with a status that fails.
void watchForMainWindow() {
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer deadline(60000);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, deadline] {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "the main window did not close the program\n");
            QCoreApplication::exit(99);
            return;
        }
        if (sawMainWindow)
            return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<TfmFileSave*>(widget);
            if (window && window->isVisible() && QApplication::activeModalWidget() == nullptr) {
                sawMainWindow = true;
                seenTitle = window->windowTitle();
                hasIcon = !window->windowIcon().pixmap(32, 32).isNull();
                window->close();
                return;
            }
        }
    });
    poll->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForMainWindow)

int main(int argc, char** argv) {
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const int status = RunGui(argc, argv);
    // The settings folder and file are named after the executable.
    const QString name = QFileInfo(QFile::decodeName(argv[0])).completeBaseName();
    const bool stored = QFileInfo::exists(config.filePath(QStringLiteral("Mirudo/%1/%1.ini").arg(name)));
    std::fprintf(stderr, "exit status %d, main window seen %d (title \"%s\", icon %d), settings stored %d\n", status,
                 sawMainWindow, qPrintable(seenTitle), hasIcon, stored);
    return status == 0 && sawMainWindow && seenTitle == QStringLiteral("Hozamo") && hasIcon && stored ? 0 : 1;
}
