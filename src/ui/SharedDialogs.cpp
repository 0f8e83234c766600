#include "ui/SharedDialogs.h"

#include "settings/WindowPosition.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace {

QList<QPointer<QWidget>>& registry() {
    static QList<QPointer<QWidget>> dialogs;
    return dialogs;
}

} // namespace

void RegisterSharedDialog(QWidget* dialog) {
    static bool connected = false;
    if (!connected && QCoreApplication::instance()) {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &DestroySharedDialogs);
        connected = true;
    }
    registry().append(dialog);
}

void DestroySharedDialogs() {
    const QList<QPointer<QWidget>> dialogs = registry();
    registry().clear();
    for (const QPointer<QWidget>& dialog : dialogs) {
        if (!dialog)
            continue;
        try {
            SaveWindowPosition(dialog);
        } catch (...) {
            // A settings file that cannot be written must not stop the program from closing.
        }
        delete dialog.data();
    }
}
