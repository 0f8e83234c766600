#include "app/TerminalProgress.h"

#include "app/ErrorStream.h"

#include <QList>

namespace {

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

} // namespace

void TerminalProgress::openWindow(const QString&, int) {
    m_line.resize(0);
    m_stream.flush();
}

void TerminalProgress::closeWindow(bool clear) {
    if (clear)
        m_line.resize(0);
    m_stream.clearProgressLine();
    m_stream.flush();
}

void TerminalProgress::appendLine(QStringView line) {
    m_line.resize(0);
    m_line.append(line);
}

void TerminalProgress::drawProgress(int position, QStringView, bool) {
    // Escaped before the width is measured, as an escape takes more columns than the character.
    const QString text =
        QStringLiteral("%1% ").arg(position, 3) + escapeControlCharacters(m_line.trimmed(), LineBreaks::Escape);
    m_stream.drawProgressLine(ElideLeft(text, m_stream.columns() - 1));
}
