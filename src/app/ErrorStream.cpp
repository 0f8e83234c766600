#include "app/ErrorStream.h"

#include "platform/Terminal.h"

#include <cstdio>

namespace {

constexpr qsizetype kBufferLimit = 64 * 1024;

} // namespace

ErrorStream::ErrorStream() {
    m_terminal = platform::isTerminal(platform::StandardStream::Error);
    if (m_terminal) {
        const int columns = platform::terminalColumns(platform::StandardStream::Error);
        if (columns > 10)
            m_columns = columns;
    }
}

ErrorStream::~ErrorStream() {
    clearProgressLine();
    flush();
}

// Control characters are shown escaped whether or not standard error is a terminal: a log that is read later
// on one, or piped into a pager, carries names as well.
void ErrorStream::appendLine(QStringView text) {
    if (hasControlCharacters(text))
        appendEncoded(escapeControlCharacters(text, LineBreaks::KeepCrLf));
    else
        appendEncoded(text);
}

void ErrorStream::appendEncoded(QStringView text) {
    // A log line per entry adds up over a large tree: encode in place, no temporary copies.
    const qsizetype start = m_buffer.size();
    m_buffer.resize(start + text.size() * 3 + 1);
    char* end = m_encoder.appendToBuffer(m_buffer.data() + start, text);
    *end++ = '\n';
    m_buffer.resize(end - m_buffer.constData());
    if (m_buffer.size() >= kBufferLimit)
        flush();
}

void ErrorStream::print(const QString& text) {
    clearProgressLine();
    const QString shown = escapeControlCharacters(text, LineBreaks::Keep);
    m_buffer += (shown + u'\n').toLocal8Bit();
    flush();
}

void ErrorStream::flush() {
    if (!m_buffer.isEmpty()) {
        std::fwrite(m_buffer.constData(), 1, static_cast<size_t>(m_buffer.size()), stderr);
        m_buffer.resize(0); // keeps the allocation for the next lines
    }
    std::fflush(stderr);
}

void ErrorStream::drawProgressLine(const QString& text) {
    flush();
    const QByteArray bytes = "\r" + escapeControlCharacters(text, LineBreaks::Escape).toLocal8Bit() + "\x1b[K";
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    m_lineOnScreen = true;
}

void ErrorStream::clearProgressLine() {
    if (!m_lineOnScreen)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_lineOnScreen = false;
}
