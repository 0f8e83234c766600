#include "app/GuiRunHost.h"

#include "engine/BusyCursor.h"
#include "engine/ProcessDlg.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace {

// Pending events are handled at most this often; polls in between cost one clock read.
constexpr int kEventIntervalMs = 30;
constexpr int kStatusPaintIntervalMs = 33;

RunHost::Answer toAnswer(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Yes:
        return RunHost::Answer::Yes;
    case QMessageBox::No:
        return RunHost::Answer::No;
    case QMessageBox::NoToAll:
        return RunHost::Answer::NoToAll;
    case QMessageBox::Ok:
        return RunHost::Answer::Ok;
    default:
        return RunHost::Answer::Cancel;
    }
}

} // namespace

GuiRunHost::GuiRunHost(QWidget* owner) : m_owner(owner) {}

void GuiRunHost::setStatusTargets(QLabel* statusPanel, QProgressBar* progressBar) {
    m_statusPanel = statusPanel;
    m_progressBar = progressBar;
}

void GuiRunHost::ShowProgress(const QString& caption, int clip) {
    TProcessDlg::ShowProgress(caption, clip);
}

void GuiRunHost::UpdateProgress(int position, const QString& line, const QString& detail) {
    TProcessDlg::UpdateProgress(position, line, detail);
}

void GuiRunHost::HideProgress() {
    TProcessDlg::HideProgress();
}

bool GuiRunHost::CancelRequested() const {
    return TProcessDlg::CancelRequested();
}

bool GuiRunHost::ProgressWindowExists() const {
    return TProcessDlg::Instance() != nullptr;
}

void GuiRunHost::ClearCancelRequested() {
    TProcessDlg::ClearCancelRequested();
}

void GuiRunHost::ProcessEvents() {
    if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < kEventIntervalMs)
        return;
    // The dialog's own throttle decides whether buffered progress is due; the paint comes with the events.
    if (TProcessDlg* dialog = TProcessDlg::Instance())
        dialog->flushIfDue(TProcessDlg::Paint::WithEvents);
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

void GuiRunHost::SetStatusText(const QString& text) {
    if (!m_statusPanel)
        return;
    if (m_statusPanel->text() != text)
        m_statusPanel->setText(text);
    if (!m_sinceStatusPaint.isValid() || m_sinceStatusPaint.elapsed() >= kStatusPaintIntervalMs) {
        m_statusPanel->repaint();
        m_sinceStatusPaint.start();
    }
}

void GuiRunHost::SetProgressBar(int position) {
    if (!m_progressBar)
        return;
    const int value = qBound(m_progressBar->minimum(), position, m_progressBar->maximum());
    if (m_progressBar->value() != value)
        m_progressBar->setValue(value);
}

void GuiRunHost::SetBusyCursor(bool busy) {
    if (busy)
        ShowBusyCursor();
    else
        RestoreArrowCursor();
}

// A question is answered with the normal arrow; the hourglass returns afterwards.
void GuiRunHost::beforeQuestion() {
    TProcessDlg::FlushProgress();
}

void GuiRunHost::afterQuestion(bool wasBusy) {
    if (wasBusy)
        ShowBusyCursor();
}

void GuiRunHost::ShowMessage(const QString& text) {
    const bool wasBusy = IsBusyCursorShown();
    beforeQuestion();
    RestoreArrowCursor();
    MessageBox::information(nullptr, text);
    afterQuestion(wasBusy);
}

RunHost::Answer GuiRunHost::AskYesNo(const QString& text) {
    const bool wasBusy = IsBusyCursorShown();
    beforeQuestion();
    RestoreArrowCursor();
    const auto answer = MessageBox::question(nullptr, text);
    afterQuestion(wasBusy);
    return toAnswer(answer);
}

RunHost::Answer GuiRunHost::AskYesCancel(const QString& text) {
    const bool wasBusy = IsBusyCursorShown();
    beforeQuestion();
    RestoreArrowCursor();
    const auto answer = MessageBox::questionYesCancel(nullptr, text);
    afterQuestion(wasBusy);
    return toAnswer(answer);
}

RunHost::Answer GuiRunHost::AskYesCancelNoToAll(const QString& text) {
    const bool wasBusy = IsBusyCursorShown();
    beforeQuestion();
    RestoreArrowCursor();
    const auto answer = MessageBox::warningYesCancelNoToAll(nullptr, text);
    afterQuestion(wasBusy);
    return toAnswer(answer);
}
