/*
 * Reports the margins between a widget's outer frame and its client area. With a live X11
 * connection it reads the window manager's _NET_FRAME_EXTENTS property and converts device pixels
 * to logical ones. Otherwise it compares Qt's frame geometry with its inner geometry. In both
 * paths, all-zero margins come back as no value.
 */
#include "platform/WindowFrame.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cmath>
#include <memory>

#if QT_CONFIG(xcb)
#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace {

std::optional<QMargins> qtFrame(const QWidget* w) {
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    // Inner minus outer on the left and top, and outer minus inner on the right and bottom, so
    // each margin is positive when the frame surrounds the client area.
    const QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    if (m.isNull())
        return std::nullopt;
    return m;
}

#if QT_CONFIG(xcb)
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};

std::optional<QMargins> x11Frame(xcb_connection_t* c, const QWidget* w) {
    // Without a created native window there is no X11 window id to query.
    if (!w->testAttribute(Qt::WA_WState_Created) || !w->internalWinId())
        return std::nullopt;
    // The atom is interned once per process and kept. A failed lookup leaves it at NONE, so the
    // next call tries again.
    static xcb_atom_t extents = XCB_ATOM_NONE;
    if (extents == XCB_ATOM_NONE) {
        static const char name[] = "_NET_FRAME_EXTENTS";
        std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr));
        if (!atom)
            return std::nullopt;
        extents = atom->atom;
    }
    const auto window = xcb_window_t(w->internalWinId());
    std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // Device pixels, in the order left, right, top, bottom.
    const qreal ratio = w->windowHandle() ? w->windowHandle()->devicePixelRatio() : 1.0;
    // At ratio 2, a frame of 5 device pixels becomes lround(2.5) = 3 logical pixels.
    const auto scaled = [ratio](quint32 pixels) { return int(std::lround(pixels / ratio)); };
    // QMargins takes left, top, right, bottom, hence the indices 0, 2, 1, 3.
    const QMargins m(scaled(v[0]), scaled(v[2]), scaled(v[1]), scaled(v[3]));
    if (m.isNull())
        return std::nullopt;
    return m;
}
#endif

} // namespace

namespace platform {

std::optional<QMargins> reportedWindowFrame(const QWidget* window) {
    if (!window)
        return std::nullopt;
#if QT_CONFIG(xcb)
    // Other platforms (offscreen among them) may offer the interface without a connection.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // An empty X11 answer is returned as it is; Qt's geometry is not consulted as a fallback.
    if (x11 && x11->connection())
        return x11Frame(x11->connection(), window);
#endif
    return qtFrame(window);
}

} // namespace platform
