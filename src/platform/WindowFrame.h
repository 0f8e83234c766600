#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace platform {

// The frame (title bar and borders) that the window manager has put around a top-level window, in the
// window's device-independent pixels; nothing while it has not framed the window, or draws no frame.
// On X11 this is what the window manager reports in _NET_FRAME_EXTENTS, read afresh each time: Qt's own
// record of the frame can miss a frame that came after the window was first shown.
std::optional<QMargins> reportedWindowFrame(const QWidget* window);

} // namespace platform
