#pragma once

#include "settings/WindowPlacement.h"

class QWidget;

// Applies the window's saved LAST_Position entry (key: its objectName), or fits it into rect.
// Sizes are outer sizes, frame included.
void RestoreWindowPosition(QWidget* window, const PlacementRect& rect);
// Stores the window's left, top, width and height under its objectName.
void SaveWindowPosition(QWidget* window);
