#include "app/GuiRunHost.h"

#include "engine/BusyCursor.h"
#include "engine/ProcessDlg.h"
#include "ui/MessageBox.h"
#include "ui/ShownText.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace {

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

ProgressCore& GuiRunHost::progress() {
    return TProcessDlg::Progress();
}

// Pending events are handled at most as often as progress is drawn; polls in between cost one clock read.
void GuiRunHost::ProcessEvents() {
    if (!m_events.due())
        return;
    // The paint of what the dialog draws now comes with the events.
    TProcessDlg::Progress().drawIfDue();
    QCoreApplication::processEvents();
    m_events.drawn();
}

void GuiRunHost::SetStatusText(const QString& text) {
    if (!m_statusPanel)
        return;
    // The run's paths on one line, never turned around.
    const QString shown = ShownName(text);
    if (m_statusPanel->text() != shown)
        m_statusPanel->setText(shown);
    if (m_statusPaint.due()) {
        m_statusPanel->repaint();
        m_statusPaint.drawn();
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
