#pragma once

#include "engine/RunHost.h"

#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QProgressBar;
class QWidget;

// The desktop program's host: the progress dialog, message boxes with Japanese buttons, the main
// window's status panel and progress bar, and the hourglass. Event processing is throttled so the
// engine's poll points stay cheap.
class GuiRunHost : public RunHost {
public:
    explicit GuiRunHost(QWidget* owner = nullptr);

    // The main window's second status panel and progress bar; either may be null (no main window).
    void setStatusTargets(QLabel* statusPanel, QProgressBar* progressBar);

    void ShowProgress(const QString& caption, int clip) override;
    void UpdateProgress(int position, const QString& line, const QString& detail) override;
    void HideProgress() override;
    bool CancelRequested() const override;
    bool ProgressWindowExists() const override;
    void ClearCancelRequested() override;
    void ProcessEvents() override;

    void SetStatusText(const QString& text) override;
    void SetProgressBar(int position) override;
    void SetBusyCursor(bool busy) override;

    void ShowMessage(const QString& text) override;
    Answer AskYesNo(const QString& text) override;
    Answer AskYesCancel(const QString& text) override;
    Answer AskYesCancelNoToAll(const QString& text) override;

private:
    void beforeQuestion();
    void afterQuestion(bool wasBusy);

    QPointer<QWidget> m_owner;
    QPointer<QLabel> m_statusPanel;
    QPointer<QProgressBar> m_progressBar;
    QElapsedTimer m_sinceEvents;
    QElapsedTimer m_sinceStatusPaint;
};
