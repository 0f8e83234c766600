/*
 * Writes progress as plain lines to the error stream: captions and log lines are appended, and
 * opening, closing and each draw flush the buffered lines.
 */
#include "app/PlainLinesProgress.h"

#include "app/ErrorStream.h"

void PlainLinesProgress::openWindow(const QString& caption, int) {
    if (!caption.isEmpty())
        m_stream.appendLine(caption);
    m_stream.flush();
}

void PlainLinesProgress::closeWindow(bool) {
    m_stream.flush();
}

void PlainLinesProgress::appendLine(QStringView line) {
    m_stream.appendLine(line);
}

void PlainLinesProgress::drawProgress(int, QStringView, bool) {
    m_stream.flush();
}
