#pragma once

#include "engine/ProgressHost.h"
#include "ui/MessageBox.h"

#include <QPointer>

class QLabel;
class QProgressBar;
class QWidget;

// The desktop program's host: the progress dialog, message boxes with Japanese buttons, the main
// window's status panel and progress bar, and the hourglass. Event processing is throttled so the
// engine's poll points stay cheap.
class GuiRunHost : public ProgressHost {
public:
    explicit GuiRunHost(QWidget* owner = nullptr);

    // The main window's second status panel and progress bar; either may be null (no main window).
    void setStatusTargets(QLabel* statusPanel, QProgressBar* progressBar);

    // The progress dialog's protocol, one for the program.
    ProgressCore& progress() override;
    void ProcessEvents() override;

    // The engine's status text, painted at most as often as progress is drawn.
    void SetStatusText(const QString& text) override;
    // The run commands' status text (the window's RunWindowState), painted at once.
    void SetStatusTextNow(const QString& text);
    void SetProgressBar(int position) override;
    void SetBusyCursor(bool busy) override;

    void ShowMessage(const QString& text) override;
    Answer AskYesNo(const QString& text) override;
    Answer AskYesCancel(const QString& text) override;
    Answer AskYesCancelNoToAll(const QString& text) override;

private:
    void showStatus(const QString& text, bool paintNow);
    // Every message and question: the dialog's pending progress is drawn first, and the question is
    // answered with the normal arrow; the hourglass returns afterwards.
    Answer ask(MessageBox::Button (*box)(QWidget*, const QString&, const QString&), const QString& text);

    QPointer<QWidget> m_owner;
    QPointer<QLabel> m_statusPanel;
    QPointer<QProgressBar> m_progressBar;
    RedrawThrottle m_events;
    RedrawThrottle m_statusPaint;
};
