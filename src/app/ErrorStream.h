#pragma once

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringView>

// How EscapeControlCharacters treats line breaks.
enum class LineBreaks {
    Escape,   // every CR and LF shown as "\r" and "\n": one line of text (a file name, the progress line)
    KeepCrLf, // a CR LF pair stays a line break, a lone CR or LF is shown escaped (a log line)
    Keep,     // LF and CR LF stay line breaks, a lone CR is shown escaped (a message of the program)
};

// Control characters (C0, DEL, C1) as visible escapes such as "\x1b" and "\n", so that a file name shown on a
// terminal can neither move the cursor, retitle or clear the terminal, nor pass for two lines.
QString EscapeControlCharacters(QStringView text, LineBreaks lineBreaks);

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
