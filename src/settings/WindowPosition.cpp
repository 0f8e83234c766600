#include "settings/WindowPosition.h"

#include "platform/WindowFrame.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace {

const QString kPendingName = QStringLiteral("hozamo_pending_frame_placement");

// The frame last seen on one of the program's windows: the best guess for a window not framed yet, since
// one window manager decorates them all alike.
QMargins s_knownFrame;
// Each window's own frame as last reported, for when it is hidden.
const char* const kFrameProperty = "hozamoWindowFrame";

// A frame as reported while the window is shown, checked for sense (a window manager that is still framing
// the window may report nonsense for a moment).
std::optional<QMargins> shownFrame(QWidget* w) {
    if (!w->isVisible())
        return std::nullopt;
    const std::optional<QMargins> frame = platform::reportedWindowFrame(w);
    if (!frame)
        return std::nullopt;
    for (const int side : {frame->left(), frame->top(), frame->right(), frame->bottom()})
        if (side < 0 || side > 200)
            return std::nullopt;
    w->setProperty(kFrameProperty, QVariant::fromValue(*frame));
    s_knownFrame = *frame;
    return frame;
}

// The frame the window has now, or had when it was last shown.
std::optional<QMargins> knownFrame(QWidget* w) {
    if (const std::optional<QMargins> frame = shownFrame(w))
        return frame;
    const QVariant remembered = w->property(kFrameProperty);
    if (remembered.isValid())
        return remembered.value<QMargins>();
    return std::nullopt;
}

QMargins expectedFrame(QWidget* w) {
    if (const std::optional<QMargins> frame = knownFrame(w))
        return *frame;
    if (w->windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (s_knownFrame.isNull()) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* other : windows) {
            if (other != w && shownFrame(other))
                break;
        }
    }
    return s_knownFrame;
}

bool isFixedSize(const QWidget* w) {
    return w->minimumSize() == w->maximumSize();
}

QSize frameSize(const QMargins& m) {
    return {m.left() + m.right(), m.top() + m.bottom()};
}

// The outer rectangle moved into, and cut down to, the available area of its screen; never smaller than
// the window can be made.
QRect fitIntoScreen(const QRect& outer, const QMargins& frame, const QSize& minimumClient) {
    QScreen* screen = QGuiApplication::screenAt(outer.center());
    if (!screen)
        screen = QGuiApplication::screenAt(outer.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return outer;
    const QRect area = screen->availableGeometry();
    const QSize size = outer.size().boundedTo(area.size()).expandedTo(minimumClient + frameSize(frame));
    // Where the window cannot fit, its top-left corner (and so its title bar) stays on the screen.
    const int left = std::max(area.left(), std::min(outer.left(), area.right() + 1 - size.width()));
    const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - size.height()));
    return {QPoint(left, top), size};
}

void applyOuter(QWidget* w, const QRect& wanted, const QMargins& frame) {
    const bool fixed = isFixedSize(w);
    // A window the user cannot resize may still be made smaller than designed, down to what its layout needs.
    const QSize minimumClient = fixed ? w->minimumSizeHint().expandedTo(QSize(1, 1)) : w->minimumSize();
    const QRect client = fitIntoScreen(wanted, frame, minimumClient).marginsRemoved(frame);
    if (fixed)
        w->setFixedSize(client.size());
    w->setGeometry(client);
}

// Puts a window placed before it was framed right once its frame is known: the placement is worked out again
// with the real frame. Gives up when no frame comes (no window manager, or one that draws none).
class PendingPlacement : public QObject {
public:
    using Target = std::function<QRect(const QMargins&)>;

    PendingPlacement(QWidget* window, Target target, const QMargins& assumed)
        : QObject(window), m_window(window), m_target(std::move(target)), m_assumed(assumed) {
        setObjectName(kPendingName);
        window->installEventFilter(this);
        m_poll.setInterval(15);
        connect(&m_poll, &QTimer::timeout, this, &PendingPlacement::check);
        if (window->isVisible())
            startWaiting();
    }

    QRect intendedOuter() const { return m_window->geometry().marginsAdded(m_assumed); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            startWaiting();
            check();
            break;
        case QEvent::Hide:
            m_poll.stop();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            check();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void startWaiting() {
        m_deadline = QDeadlineTimer(5000);
        m_poll.start();
    }

    void check() {
        if (m_finished || !m_window->isVisible())
            return;
        const std::optional<QMargins> frame = shownFrame(m_window);
        if (!frame) {
            if (m_deadline.hasExpired())
                finish();
            return;
        }
        finish();
        if (*frame != m_assumed)
            applyOuter(m_window, m_target(*frame), *frame);
    }

    void finish() {
        m_finished = true;
        m_poll.stop();
        m_window->removeEventFilter(this);
        deleteLater();
    }

    QWidget* m_window;
    Target m_target;
    QMargins m_assumed;
    QTimer m_poll;
    QDeadlineTimer m_deadline;
    bool m_finished = false;
};

PendingPlacement* pendingPlacement(QWidget* w) {
    const QList<QObject*> found = w->findChildren<QObject*>(kPendingName, Qt::FindDirectChildrenOnly);
    return found.isEmpty() ? nullptr : static_cast<PendingPlacement*>(found.first());
}

void place(QWidget* w, const PendingPlacement::Target& target) {
    delete pendingPlacement(w);
    const QMargins frame = expectedFrame(w);
    applyOuter(w, target(frame), frame);
    if (!shownFrame(w))
        new PendingPlacement(w, target, frame);
}

QRect toRect(const WindowGeometry& g) {
    return {g.left, g.top, g.width, g.height};
}

WindowGeometry toGeometry(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

QRect outerGeometry(QWidget* w) {
    if (const std::optional<QMargins> frame = knownFrame(w))
        return w->geometry().marginsAdded(*frame);
    // Never framed: the place it was given, with the frame it was expected to get.
    if (const PendingPlacement* pending = pendingPlacement(w))
        return pending->intendedOuter();
    return w->geometry().marginsAdded(expectedFrame(w));
}

} // namespace

void RestoreWindowPosition(QWidget* window, const PlacementRect& rect) {
    if (!window || window->objectName().isEmpty())
        return;
    const QString saved = readSavedWindowPosition(window->objectName());
    // Four parts with a negative or unreadable number: the window stays as it is.
    if (saved.split(u',').size() >= 4 && !parseWindowPosition(saved))
        return;
    const QRect client = window->geometry();
    place(window, [saved, client, rect](const QMargins& frame) {
        return toRect(placeWindow(saved, toGeometry(client.marginsAdded(frame)), rect));
    });
}

void saveWindowPosition(QWidget* window) {
    if (!window || window->objectName().isEmpty())
        return;
    writeSavedWindowPosition(window->objectName(), toGeometry(outerGeometry(window)));
}

void setOuterGeometry(QWidget* window, const QRect& outer) {
    if (!window)
        return;
    place(window, [outer](const QMargins&) { return outer; });
}

void fitWindowToScreen(QWidget* window) {
    if (!window)
        return;
    const QMargins frame = expectedFrame(window);
    const QRect outer = outerGeometry(window);
    applyOuter(window, outer, frame);
}
