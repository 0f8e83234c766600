#include "settings/WindowPosition.h"

#include <QWidget>

namespace {

WindowGeometry outerGeometry(const QWidget* w) {
    const QRect r = w->frameGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

// Sets an outer size; the frame's share is whatever the window manager added around the client area.
void resizeOuter(QWidget* w, int width, int height) {
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    const int extraW = frame.width() - client.width();
    const int extraH = frame.height() - client.height();
    w->resize(qMax(0, width - extraW), qMax(0, height - extraH));
}

} // namespace

void RestoreWindowPosition(QWidget* window, const PlacementRect& rect) {
    if (!window || window->objectName().isEmpty())
        return;
    const WindowGeometry current = outerGeometry(window);
    const WindowGeometry placed = PlaceWindow(ReadSavedWindowPosition(window->objectName()), current, rect);
    if (placed == current)
        return;
    window->move(placed.left, placed.top);
    resizeOuter(window, placed.width, placed.height);
}

void SaveWindowPosition(QWidget* window) {
    if (!window || window->objectName().isEmpty())
        return;
    WriteSavedWindowPosition(window->objectName(), outerGeometry(window));
}
