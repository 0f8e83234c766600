#pragma once

#include <QString>
#include <optional>

struct PlacementRect {
    int left = 5;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Windows without a saved position are fitted into this rectangle; set once at start from the
// primary screen by initDefaultPlacementRect.
extern PlacementRect DefaultPlacementRect;
void initDefaultPlacementRect(int screenWidth, int screenHeight);
// The progress dialog's variant: right and bottom halved.
PlacementRect halfPlacementRect();

struct WindowGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowGeometry&) const = default;
};

// A LAST_Position value: 4 or more comma-separated parts read with digitsToInt, all of the first four
// >= 0. Anything else gives no position.
std::optional<WindowGeometry> parseWindowPosition(const QString& value);
QString formatWindowPosition(const WindowGeometry& geometry);
// Where a window with the outer geometry current goes, given its saved LAST_Position value.
WindowGeometry placeWindow(const QString& savedValue, const WindowGeometry& current, const PlacementRect& rect);

// Reads and writes the LAST_Position entry of a window (by its component name) in the settings file.
QString readSavedWindowPosition(const QString& componentName);
void writeSavedWindowPosition(const QString& componentName, const WindowGeometry& geometry);
