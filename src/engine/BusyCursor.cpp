/*
 * Keeps one process-wide flag, so the wait cursor is pushed at most once and popped only after it
 * was pushed.
 */
#include "engine/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
bool busyShown = false;
}

void showBusyCursor() {
    // Without a QGuiApplication there is no cursor to set.
    if (busyShown || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    busyShown = true;
}

void restoreArrowCursor() {
    if (!busyShown)
        return;
    QGuiApplication::restoreOverrideCursor();
    busyShown = false;
}

bool isBusyCursorShown() {
    return busyShown;
}
