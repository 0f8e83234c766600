#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringView>

// How often progress is put on screen at most: about 30 times a second. Every log line is still kept.
inline constexpr int kRedrawIntervalMs = 33;

// The one throttle of everything drawn during a run. A check between draws costs one clock read.
class RedrawThrottle {
public:
    // 0: every check is due (test hosts record every update).
    explicit RedrawThrottle(int intervalMs = kRedrawIntervalMs) : m_interval(intervalMs) {}
    bool due() const { return m_interval <= 0 || !m_last.isValid() || m_last.elapsed() >= m_interval; }
    void drawn() {
        if (m_interval > 0)
            m_last.start();
    }
    // The next check is due at once.
    void reset() { m_last.invalidate(); }
    int interval() const { return m_interval; }

private:
    int m_interval;
    QElapsedTimer m_last;
};

// The progress window's protocol, written once: not created, then shown or hidden; every showing clears the
// cancel flag; an update before the first showing does nothing; an update of a hidden window shows it again; a
// cancel sets the flag and hides the window with its log kept. Updates are drawn through the one throttle.
//
// A presentation (the dialog, the terminal line, plain lines, the test host) derives from it and only draws.
class ProgressCore {
public:
    explicit ProgressCore(int redrawIntervalMs = kRedrawIntervalMs) : m_throttle(redrawIntervalMs) {}
    virtual ~ProgressCore() = default;

    // ShowProgress: created on first use, shown with an empty log and detail.
    void show(const QString& caption, int clip);
    // UpdateProgress. An empty line or detail leaves the log or the detail as they are.
    void update(int position, const QString& line, const QString& detail);
    // HideProgress: hidden, log and detail cleared. Nothing happens before the first showing.
    void hide();
    // The cancel button (or Ctrl-C): the flag is set and the window hides until the next update.
    void cancel();

    bool cancelRequested() const { return m_cancel; }
    void clearCancelRequested() { m_cancel = false; }
    // True from the first showing on (until the window is forgotten).
    bool exists() const { return m_window != Window::None; }

    // A poll point: what the throttle held back is drawn if it is due. A hidden window is not drawn.
    void drawIfDue() {
        if (m_dirty && m_window == Window::Shown && m_throttle.due())
            draw(false);
    }
    // Draws what the throttle held back now (before a question, at a timer).
    void drawHeldBack() {
        if (m_dirty && m_window == Window::Shown)
            draw(false);
    }
    // Something else wrote over the presentation: it is drawn again at the next due poll.
    void redrawLater() {
        if (m_window == Window::Shown)
            m_dirty = true;
    }
    // The window was hidden by other means than this protocol (the window system): the next update shows it again.
    void windowHidden() {
        if (m_window == Window::Shown)
            m_window = Window::Hidden;
    }
    // The window was destroyed: back to the state before the first showing.
    void forget();

protected:
    // Creates the window if needed, shows caption and clip with an empty log and detail.
    virtual void openWindow(const QString& caption, int clip) = 0;
    // Shows the window hidden by a cancel again, log and detail as they were.
    virtual void reopenWindow() = 0;
    // Hides the window: by HideProgress with log and detail cleared, by a cancel with them kept.
    virtual void closeWindow(bool clear) = 0;
    // Every non-empty log line at once, in order: the presentation keeps it until it is drawn.
    virtual void appendLine(QStringView line) = 0;
    // The throttled draw of the kept lines, the position and the detail (empty: unchanged since the last draw).
    // paintNow: an update asked for it and no event processing may follow, so the presentation paints at once.
    virtual void drawProgress(int position, QStringView detail, bool paintNow) = 0;
    // An update was held back by the throttle; the next due update or poll draws it.
    virtual void heldBack() {}

private:
    enum class Window { None, Hidden, Shown };

    void draw(bool paintNow);
    void dropHeldBack();

    Window m_window = Window::None;
    bool m_cancel = false;
    bool m_dirty = false;
    int m_position = 0;
    // A buffer of its own, reused: the engine rebuilds its detail in the same string for every file, and a
    // shared copy would make it allocate anew each time.
    QString m_detail;
    bool m_detailChanged = false;
    RedrawThrottle m_throttle;
};
