#include "engine/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
bool busyShown = false;
}

void ShowBusyCursor() {
    if (busyShown || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    busyShown = true;
}

void RestoreArrowCursor() {
    if (!busyShown)
        return;
    QGuiApplication::restoreOverrideCursor();
    busyShown = false;
}

bool IsBusyCursorShown() {
    return busyShown;
}
