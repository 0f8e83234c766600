#pragma once

// The hourglass of a running operation, shared by the run host and the progress dialog so that
// showing and restoring stay balanced whoever does it.
void showBusyCursor();
// Back to the normal arrow, whatever set the hourglass.
void restoreArrowCursor();
bool isBusyCursorShown();
