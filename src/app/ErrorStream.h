#pragma once

#include "ui/ShownText.h" // escapeControlCharacters, shared with the windows

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringView>

// Standard error of the command line: messages and log lines, buffered and encoded once, and on a terminal the
// one updating progress line, which a message erases first so the two never mix. On a terminal, control
// characters in the text are shown escaped.
class ErrorStream {
public:
    ErrorStream();
    ~ErrorStream();
    ErrorStream(const ErrorStream&) = delete;
    ErrorStream& operator=(const ErrorStream&) = delete;

    bool isTerminal() const { return m_terminal; }
    // Columns of the terminal (80 when unknown).
    int columns() const { return m_columns; }

    // A log line, kept in the buffer until flush() (or until the buffer is large). "\r\n" becomes a line break.
    void appendLine(QStringView text);
    // A message: the progress line is erased, the text written at once.
    void print(const QString& text);
    void flush();

    // The progress line of a terminal: drawn over itself, erased by the next message or clearProgressLine().
    void drawProgressLine(const QString& text);
    void clearProgressLine();

private:
    void appendEncoded(QStringView text);

    QByteArray m_buffer;
    QStringEncoder m_encoder{QStringConverter::System};
    bool m_terminal = false;
    int m_columns = 80;
    bool m_lineOnScreen = false;
};
