#include "settings/WindowPosition.h"

#include <QEvent>
#include <QWidget>

namespace {

WindowGeometry outerGeometry(const QWidget* w) {
    const QRect r = w->frameGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

QSize frameExtra(const QWidget* w) {
    return w->frameGeometry().size() - w->geometry().size();
}

// A window placed before it is shown has no frame yet, so its outer size cannot be set exactly then.
// This keeps the wanted outer size until the window system reports the frame, corrects the client size
// once, and goes away; it also goes away as soon as the size is changed by anyone else.
class OuterSizeKeeper : public QObject {
public:
    OuterSizeKeeper(QWidget* window, QSize outer, QSize client)
        : QObject(window), m_window(window), m_outer(outer), m_client(client) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            break;
        default:
            return false;
        }
        if (m_window->size() != m_client) {
            finish();
            return false;
        }
        if (!m_window->isVisible())
            return false;
        const QSize extra = frameExtra(m_window);
        if (!extra.isNull()) {
            finish();
            m_window->resize((m_outer - extra).expandedTo(QSize(0, 0)));
        }
        return false;
    }

private:
    void finish() {
        m_window->removeEventFilter(this);
        deleteLater();
    }

    QWidget* m_window;
    QSize m_outer;
    QSize m_client;
};

void setOuterSize(QWidget* w, int width, int height) {
    const QSize outer(width, height);
    const QSize extra = frameExtra(w);
    const QSize client = (outer - extra).expandedTo(QSize(0, 0));
    w->resize(client);
    if (!w->isVisible() && extra.isNull())
        new OuterSizeKeeper(w, outer, w->size());
}

} // namespace

void RestoreWindowPosition(QWidget* window, const PlacementRect& rect) {
    if (!window || window->objectName().isEmpty())
        return;
    const WindowGeometry current = outerGeometry(window);
    const WindowGeometry placed = PlaceWindow(ReadSavedWindowPosition(window->objectName()), current, rect);
    window->move(placed.left, placed.top);
    setOuterSize(window, placed.width, placed.height);
}

void SaveWindowPosition(QWidget* window) {
    if (!window || window->objectName().isEmpty())
        return;
    WriteSavedWindowPosition(window->objectName(), outerGeometry(window));
}
