#include "ui/SharedDialogs.h"

#include "settings/WindowPosition.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

QPointer<QWidget> s_mainForm;

QList<QPointer<QWidget>>& registry() {
    static QList<QPointer<QWidget>> dialogs;
    return dialogs;
}

} // namespace

void registerSharedDialog(QWidget* dialog) {
    static bool connected = false;
    if (!connected && QCoreApplication::instance()) {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &destroySharedDialogs);
        connected = true;
    }
    registry().append(dialog);
}

void destroySharedDialogs() {
    const QList<QPointer<QWidget>> dialogs = registry();
    registry().clear();
    for (const QPointer<QWidget>& dialog : dialogs) {
        if (!dialog)
            continue;
        try {
            saveWindowPosition(dialog);
        } catch (...) {
            // A settings file that cannot be written must not stop the program from closing.
        }
        delete dialog.data();
    }
}

void setMainForm(QWidget* window) {
    s_mainForm = window;
}

void keepAboveMainForm(QWidget* window) {
    QWidget* owner = s_mainForm;
    if (!window || !owner || owner == window || !owner->windowHandle())
        return;
    // The native window must exist to be given its owner before it is mapped.
    window->winId();
    if (QWindow* handle = window->windowHandle(); handle && handle->transientParent() != owner->windowHandle())
        handle->setTransientParent(owner->windowHandle());
}
