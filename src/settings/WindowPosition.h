#pragma once

#include "settings/WindowPlacement.h"

class QRect;
class QWidget;

// Positions and sizes here are those of the outer frame: title bar and borders included. The frame is
// known only once the window manager has framed the window; until then a window is placed with the frame
// it is expected to get (that of the program's other windows) and put right once, as soon as its own frame
// is known. Every placed window is kept within the available area of its screen: its title bar can be
// grabbed and it is never larger than the screen.

// Applies the window's saved LAST_Position entry (key: its objectName), or fits it into rect.
void RestoreWindowPosition(QWidget* window, const PlacementRect& rect);
// Stores the window's outer left, top, width and height under its objectName.
void saveWindowPosition(QWidget* window);
// Puts the window's outer frame at outer (within the screen).
void setOuterGeometry(QWidget* window, const QRect& outer);
// Moves the window, and shrinks it where it is larger than the screen, so that its frame lies within the
// available area of its screen. A window that is not resizable by the user stays so, at its new size.
void fitWindowToScreen(QWidget* window);
