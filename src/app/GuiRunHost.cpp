#include "app/GuiRunHost.h"

#include "engine/BusyCursor.h"
#include "engine/ProcessDlg.h"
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
    showStatus(text, false);
}

void GuiRunHost::SetStatusTextNow(const QString& text) {
    showStatus(text, true);
}

// The one writer of the status panel.
void GuiRunHost::showStatus(const QString& text, bool paintNow) {
    if (!m_statusPanel)
        return;
    // The run's paths on one line, never turned around.
    const QString shown = shownName(text);
    if (m_statusPanel->text() != shown)
        m_statusPanel->setText(shown);
    if (paintNow || m_statusPaint.due()) {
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
        showBusyCursor();
    else
        restoreArrowCursor();
}

RunHost::Answer GuiRunHost::ask(MessageBox::Button (*box)(QWidget*, const QString&, const QString&),
                                const QString& text) {
    const bool wasBusy = isBusyCursorShown();
    TProcessDlg::FlushProgress();
    restoreArrowCursor();
    // The run's texts break their lines with CR LF; a line break inside a quoted name must not split the name.
    const MessageBox::Button answer = box(nullptr, shownPrompt(text), QString());
    if (wasBusy)
        showBusyCursor();
    return toAnswer(answer);
}

void GuiRunHost::ShowMessage(const QString& text) {
    ask(&MessageBox::information, text);
}

RunHost::Answer GuiRunHost::AskYesNo(const QString& text) {
    return ask(&MessageBox::question, text);
}

RunHost::Answer GuiRunHost::AskYesCancel(const QString& text) {
    return ask(&MessageBox::questionYesCancel, text);
}

RunHost::Answer GuiRunHost::AskYesCancelNoToAll(const QString& text) {
    return ask(&MessageBox::warningYesCancelNoToAll, text);
}
