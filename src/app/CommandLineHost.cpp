#include "app/CommandLineHost.h"

#include "app/PlainLinesProgress.h"
#include "app/TerminalProgress.h"
#include "platform/FileNameCodec.h"
#include "platform/InterruptSignal.h"
#include "platform/NativePath.h"
#include "platform/Terminal.h"

#include <cstdio>

CommandLineHost::CommandLineHost() : m_outputIsTerminal(platform::isTerminal(platform::StandardStream::Output)) {
    if (m_err.isTerminal())
        m_console = std::make_unique<TerminalProgress>(m_err);
    else
        m_console = std::make_unique<PlainLinesProgress>(m_err);
}

CommandLineHost::~CommandLineHost() {
    if (m_handlerInstalled)
        platform::restoreInterruptHandler();
}

void CommandLineHost::InstallInterruptHandler() {
    // A second Ctrl-C ends the process at once.
    if (platform::installInterruptHandler("\n中止しました\n", 3))
        m_handlerInstalled = true;
}

void CommandLineHost::FlushCopiedFilesIfDue() {
    constexpr qint64 kFlushMs = 50;
    constexpr qsizetype kFlushFiles = 512;
    if (!m_copied || m_printed >= m_copied->size())
        return;
    if (m_sinceFlush.isValid() && m_copied->size() - m_printed < kFlushFiles && !m_sinceFlush.hasExpired(kFlushMs))
        return;
    FlushCopiedFiles();
}

void CommandLineHost::FlushCopiedFiles() {
    m_sinceFlush.start();
    if (!m_copied || m_printed >= m_copied->size())
        return;
    QByteArray out;
    // NUL-terminated names go out exactly as the file system has them, for the program that reads them;
    // otherwise a line break in a name must not make it two lines.
    const bool exact = m_nullTerminated && !m_outputIsTerminal;
    for (; m_printed < m_copied->size(); ++m_printed) {
        const QString& path = m_copied->at(m_printed);
        if (exact) {
            out += platform::encodePath(path);
        } else {
            // A name byte that is not text shows as U+FFFD, as everywhere the user reads a path.
            out += escapeControlCharacters(platform::displayName(path), LineBreaks::Escape).toUtf8();
        }
        out += m_nullTerminated ? '\0' : '\n';
        if (m_release)
            (*m_release)[m_printed] = QString();
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fflush(stdout);
}

void CommandLineHost::PrintError(const QString& text) {
    FlushCopiedFiles(); // the files before the message are out before it
    m_err.print(text);
    // The progress line it erased comes back at the next poll.
    m_console->redrawLater();
}

void CommandLineHost::TakeInterrupt() {
    if (!platform::takeInterrupt())
        return;
    // Like the dialog's button: the flag is set and the window hides until the next update shows it again.
    progress().cancel();
    PrintError(QStringLiteral("中止します (もう一度 Ctrl+C で直ちに終了します)"));
}

ProgressCore& CommandLineHost::progress() {
    return *m_console;
}

void CommandLineHost::UpdateProgress(int position, const QString& line, const QString& detail) {
    ProgressHost::UpdateProgress(position, line, detail);
    FlushCopiedFilesIfDue();
}

void CommandLineHost::HideProgress() {
    FlushCopiedFiles();
    ProgressHost::HideProgress();
}

bool CommandLineHost::CancelRequested() const {
    const bool cancel = ProgressHost::CancelRequested();
    if (cancel)
        m_cancelSeen = true;
    return cancel;
}

void CommandLineHost::ProcessEvents() {
    TakeInterrupt();
    FlushCopiedFilesIfDue();
    m_console->drawIfDue();
}

// The terminal has no status panel, progress bar or cursor: the run's status goes out with its summary.
void CommandLineHost::SetStatusText(const QString&) {}

void CommandLineHost::SetProgressBar(int) {}

void CommandLineHost::SetBusyCursor(bool) {}

void CommandLineHost::ShowMessage(const QString& text) {
    PrintError(text);
}

void CommandLineHost::Answered(const QString& question, const QString& answer) {
    PrintError(question + QStringLiteral("\r\n→ ") + answer);
}

RunHost::Answer CommandLineHost::AskYesNo(const QString& text) {
    Answered(text, QStringLiteral("いいえ"));
    return Answer::No;
}

RunHost::Answer CommandLineHost::AskYesCancel(const QString& text) {
    // Prompt P: skip the file and go on.
    Answered(text, QStringLiteral("はい"));
    return Answer::Yes;
}

RunHost::Answer CommandLineHost::AskYesCancelNoToAll(const QString& text) {
    // After an interrupted file: the user asked to stop, so stop.
    Answered(text, QStringLiteral("すべていいえ"));
    return Answer::NoToAll;
}
