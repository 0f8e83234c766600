/*
 * Keeps the progress protocol as a three-state window (None, Hidden, Shown) plus a cancel flag. It
 * buffers the latest position and detail and hands them to the presentation's virtual hooks when
 * the throttle allows. show, update, hide and cancel move between the states, and dropHeldBack
 * empties the buffer on every new showing, hiding or forgetting.
 */
#include "engine/ProgressCore.h"

void ProgressCore::show(const QString& caption, int clip) {
    m_window = Window::Shown;
    m_cancel = false;
    dropHeldBack();
    openWindow(caption, clip);
}

void ProgressCore::update(int position, const QString& line, const QString& detail) {
    if (m_window == Window::None)
        return;
    if (m_window == Window::Hidden) {
        m_window = Window::Shown;
        m_cancel = false;
        reopenWindow();
    }
    if (!line.isEmpty())
        appendLine(line);
    if (!detail.isEmpty()) {
        // resize(0) followed by append reuses this buffer's allocation instead of sharing the
        // caller's string data.
        m_detail.resize(0);
        m_detail.append(QStringView(detail));
        m_detailChanged = true;
    }
    m_position = position;
    m_dirty = true;
    if (m_throttle.due())
        draw(true);
    else
        heldBack();
}

void ProgressCore::hide() {
    if (m_window == Window::None)
        return;
    m_window = Window::Hidden;
    dropHeldBack();
    closeWindow(true);
}

void ProgressCore::cancel() {
    m_cancel = true;
    if (m_window != Window::Shown)
        return;
    m_window = Window::Hidden;
    closeWindow(false);
}

void ProgressCore::forget() {
    m_window = Window::None;
    m_cancel = false;
    dropHeldBack();
}

void ProgressCore::draw(bool paintNow) {
    m_dirty = false;
    m_throttle.drawn();
    // An unchanged detail is passed as an empty view, so the presentation keeps the text it
    // already shows.
    const QStringView detail = m_detailChanged ? QStringView(m_detail) : QStringView();
    m_detailChanged = false;
    drawProgress(m_position, detail, paintNow);
}

void ProgressCore::dropHeldBack() {
    m_dirty = false;
    m_position = 0;
    m_detail.resize(0);
    m_detailChanged = false;
    // The first update of the next operation is drawn at once.
    m_throttle.reset();
}
