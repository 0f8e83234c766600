#include "app/CommandLineHost.h"

#include "platform/InterruptSignal.h"
#include "platform/Terminal.h"

#include <QFile>

#include <cstdio>

namespace {

// Terminal redraws per second at most; log lines to a file or pipe are all kept.
constexpr qint64 kDrawIntervalMs = 66;
constexpr qint64 kErrorFlushIntervalMs = 250;
constexpr qsizetype kErrorBufferLimit = 64 * 1024;

// Columns a character takes on a terminal: the East Asian wide ranges take two.
int CharColumns(char32_t c) {
    if (c < 0x1100)
        return 1;
    if ((c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
        (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

// Keeps the end of text (the file name and the action) within columns, marking the cut with "...".
QString ElideLeft(const QString& text, int columns) {
    const QList<uint> codes = text.toUcs4();
    int used = 0;
    for (uint c : codes)
        used += CharColumns(c);
    if (used <= columns)
        return text;
    const int budget = columns - 3;
    int width = 0;
    qsizetype start = codes.size();
    while (start > 0) {
        const int w = CharColumns(codes[start - 1]);
        if (width + w > budget)
            break;
        width += w;
        --start;
    }
    return QStringLiteral("...") +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData() + start), codes.size() - start);
}

QString PlainText(const QString& text) {
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return plain;
}

} // namespace

CommandLineHost::CommandLineHost(RunHost* presentation) : m_presentation(presentation) {
    m_terminal = platform::isTerminal(platform::StandardStream::Error);
    if (m_terminal) {
        const int columns = platform::terminalColumns(platform::StandardStream::Error);
        if (columns > 10)
            m_width = columns;
    }
    m_flushTimer.start();
}

CommandLineHost::~CommandLineHost() {
    ClearProgressLine();
    FlushErrors();
    if (m_handlerInstalled)
        platform::restoreInterruptHandler();
}

void CommandLineHost::InstallInterruptHandler() {
    // A second Ctrl-C ends the process at once.
    if (platform::installInterruptHandler("\n中止しました\n", 3))
        m_handlerInstalled = true;
}

void CommandLineHost::FlushCopiedFiles() {
    if (!m_copied || m_printed >= m_copied->size())
        return;
    QByteArray out;
    for (; m_printed < m_copied->size(); ++m_printed) {
        out += QFile::encodeName(m_copied->at(m_printed));
        out += '\n';
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fflush(stdout);
}

void CommandLineHost::PrintError(const QString& text) {
    ClearProgressLine();
    WriteError((PlainText(text) + u'\n').toLocal8Bit());
    FlushErrors();
    m_lineDirty = true;
}

void CommandLineHost::WriteError(const QByteArray& bytes) {
    m_errBuffer += bytes;
    if (m_errBuffer.size() >= kErrorBufferLimit || m_flushTimer.elapsed() >= kErrorFlushIntervalMs)
        FlushErrors();
}

void CommandLineHost::AppendErrorLine(QStringView text) {
    // A log line per entry adds up over a large tree: encode in place and read the clock only now and then.
    const qsizetype start = m_errBuffer.size();
    m_errBuffer.resize(start + text.size() * 3 + 1);
    char* end = m_encoder.appendToBuffer(m_errBuffer.data() + start, text);
    *end++ = '\n';
    m_errBuffer.resize(end - m_errBuffer.constData());
    if (m_errBuffer.size() >= kErrorBufferLimit ||
        ((++m_linesSinceClock & 31) == 0 && m_flushTimer.elapsed() >= kErrorFlushIntervalMs))
        FlushErrors();
}

void CommandLineHost::FlushErrors() {
    if (!m_errBuffer.isEmpty()) {
        std::fwrite(m_errBuffer.constData(), 1, static_cast<size_t>(m_errBuffer.size()), stderr);
        m_errBuffer.resize(0); // keeps the allocation for the next lines
    }
    std::fflush(stderr);
    m_flushTimer.restart();
}

void CommandLineHost::TakeInterrupt() {
    if (!platform::takeInterrupt())
        return;
    // Like the dialog's button: the flag is set and the window hides until the next update shows it again.
    m_cancel = true;
    m_shown = false;
    PrintError(QStringLiteral("中止します (もう一度 Ctrl+C で直ちに終了します)"));
}

void CommandLineHost::ShowProgress(const QString& caption, int clip) {
    m_created = true;
    m_shown = true;
    m_cancel = false;
    if (m_presentation) {
        m_presentation->ShowProgress(caption, clip);
        return;
    }
    m_position = 0;
    m_line.clear();
    if (!m_terminal && !caption.isEmpty())
        AppendErrorLine(PlainText(caption));
    FlushErrors();
}

void CommandLineHost::UpdateProgress(int position, const QString& line, const QString& detail) {
    if (m_presentation) {
        if (m_created && !m_shown) {
            m_shown = true;
            m_cancel = false;
        }
        m_presentation->UpdateProgress(position, line, detail);
        FlushCopiedFiles();
        return;
    }
    if (!m_created)
        return;
    if (!m_shown) {
        m_shown = true;
        m_cancel = false;
    }
    m_position = position;
    if (!line.isEmpty()) {
        m_line = line;
        if (!m_terminal) {
            if (line.contains(u'\r'))
                AppendErrorLine(PlainText(line));
            else
                AppendErrorLine(line);
        }
    }
    FlushCopiedFiles();
    if (m_terminal) {
        m_lineDirty = true;
        if (!m_drawTimer.isValid() || m_drawTimer.elapsed() >= kDrawIntervalMs)
            DrawProgressLine();
    }
}

void CommandLineHost::DrawProgressLine() {
    const QString text = QStringLiteral("%1% ").arg(m_position, 3) + m_line.trimmed();
    const QByteArray bytes = "\r" + ElideLeft(text, m_width - 1).toLocal8Bit() + "\x1b[K";
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    m_lineOnScreen = true;
    m_lineDirty = false;
    m_drawTimer.restart();
}

void CommandLineHost::ClearProgressLine() {
    if (!m_lineOnScreen)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_lineOnScreen = false;
}

void CommandLineHost::HideProgress() {
    FlushCopiedFiles();
    if (m_presentation) {
        m_shown = false;
        m_presentation->HideProgress();
        return;
    }
    if (!m_created)
        return;
    m_shown = false;
    m_line.clear();
    ClearProgressLine();
    FlushErrors();
}

bool CommandLineHost::CancelRequested() const {
    const bool cancel = m_cancel || (m_presentation && m_presentation->CancelRequested());
    if (cancel)
        m_cancelSeen = true;
    return cancel;
}

void CommandLineHost::ClearCancelRequested() {
    m_cancel = false;
    if (m_presentation)
        m_presentation->ClearCancelRequested();
}

bool CommandLineHost::ProgressWindowExists() const {
    return m_presentation ? m_presentation->ProgressWindowExists() : m_created;
}

void CommandLineHost::ProcessEvents() {
    TakeInterrupt();
    FlushCopiedFiles();
    if (m_presentation) {
        m_presentation->ProcessEvents();
        return;
    }
    if (m_terminal && m_lineDirty && m_shown && m_drawTimer.elapsed() >= kDrawIntervalMs)
        DrawProgressLine();
    else if (!m_terminal && !m_errBuffer.isEmpty() && m_flushTimer.elapsed() >= kErrorFlushIntervalMs)
        FlushErrors();
}

void CommandLineHost::SetStatusText(const QString& text) {
    if (m_presentation)
        m_presentation->SetStatusText(text);
}

void CommandLineHost::SetProgressBar(int position) {
    if (m_presentation)
        m_presentation->SetProgressBar(position);
}

void CommandLineHost::SetBusyCursor(bool busy) {
    if (m_presentation)
        m_presentation->SetBusyCursor(busy);
}

void CommandLineHost::ShowMessage(const QString& text) {
    PrintError(text);
}

void CommandLineHost::Answered(const QString& question, const QString& answer) {
    PrintError(question + QStringLiteral("\n→ ") + answer);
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
