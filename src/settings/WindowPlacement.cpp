/*
 * Holds the rectangle that windows without a saved position are fitted into, and converts
 * LAST_Position settings values to and from window geometry. placeWindow chooses between a saved
 * value and a fitted copy of the current geometry, and the read and write helpers store these
 * values in the settings file.
 */
#include "settings/WindowPlacement.h"

#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <QStringList>

PlacementRect DefaultPlacementRect;

void initDefaultPlacementRect(int screenWidth, int screenHeight) {
    // right and bottom are edges, not sizes: a 1920x1080 screen gives {5, 0, 1900, 1020}, so the
    // fitting width is 1895.
    DefaultPlacementRect = PlacementRect{5, 0, screenWidth - 20, screenHeight - 60};
}

PlacementRect halfPlacementRect() {
    PlacementRect half = DefaultPlacementRect;
    // left and top stay, so the example above becomes {5, 0, 950, 510}, a width of 945.
    half.right = DefaultPlacementRect.right / 2;
    half.bottom = DefaultPlacementRect.bottom / 2;
    return half;
}

std::optional<WindowGeometry> parseWindowPosition(const QString& value) {
    const QStringList parts = value.split(u',');
    // Parts after the fourth are ignored.
    if (parts.size() < 4)
        return std::nullopt;
    const WindowGeometry g{digitsToInt(parts[0]), digitsToInt(parts[1]), digitsToInt(parts[2]), digitsToInt(parts[3])};
    if (g.left < 0 || g.top < 0 || g.width < 0 || g.height < 0)
        return std::nullopt;
    return g;
}

QString formatWindowPosition(const WindowGeometry& g) {
    return QStringLiteral("%1,%2,%3,%4").arg(g.left).arg(g.top).arg(g.width).arg(g.height);
}

WindowGeometry placeWindow(const QString& savedValue, const WindowGeometry& current, const PlacementRect& rect) {
    const QStringList parts = savedValue.split(u',');
    // With four or more parts the saved geometry is used as it is, with no fitting to rect; fewer
    // parts, an empty value included, fall through to fitting.
    if (parts.size() >= 4) {
        // Four parts but a negative or unreadable number: the window stays as it is.
        return parseWindowPosition(savedValue).value_or(current);
    }
    WindowGeometry placed = current;
    // The top always moves to rect.top, but left moves only when the width is cut: with rect {5,
    // 0, 1900, 1020} a 2000-wide window becomes left 5, width 1895.
    placed.top = rect.top;
    // An empty rectangle (not set from a screen yet) limits nothing rather than shrinking windows to nothing.
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width > 0 && placed.width > width) {
        placed.left = rect.left;
        placed.width = width;
    }
    if (height > 0 && placed.height > height)
        placed.height = height;
    return placed;
}

QString readSavedWindowPosition(const QString& componentName) {
    return readIniString(Ini::LAST_Position::Section, componentName);
}

void writeSavedWindowPosition(const QString& componentName, const WindowGeometry& geometry) {
    WriteIniString(Ini::LAST_Position::Section, componentName, formatWindowPosition(geometry));
}
