#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// How escapeControlCharacters treats line breaks.
enum class LineBreaks {
    Escape,   // every CR and LF shown as "\r" and "\n": one line of text (a file name, the progress line)
    KeepCrLf, // a CR LF pair stays a line break, a lone CR or LF is shown escaped (a log line)
    Keep,     // LF and CR LF stay line breaks, a lone CR is shown escaped (a message of the program)
};

// Control characters (C0, DEL, C1) as visible escapes such as "\x1b" and "\n", so that a file name shown on a
// terminal can neither move the cursor, retitle or clear the terminal, nor pass for two lines.
QString escapeControlCharacters(QStringView text, LineBreaks lineBreaks);

// The characters that set or isolate a writing direction (U+202A-U+202E, U+2066-U+2069) as visible escapes
// such as "\u202e": a name cannot turn the text around it, or a part of itself, the other way.
QString escapeDirectionControls(QStringView text);

// A name or path as a window shows it in a list, a status text, a caption or inside a message: one line, its
// control and direction characters escaped, a byte that is not UTF-8 as U+FFFD.
QString shownName(QStringView name);
QStringList shownNames(const QStringList& names);

// Whether the text holds a control character (C0, DEL, C1), line breaks included.
bool hasControlCharacters(QStringView text);

// Whether shownName or shownLogLines would change the text at all: the common case costs one pass and no copy.
bool needsEscapes(QStringView text);

// A line of a progress log, which may join a name to the program's own text, as the log's rows: a CR LF of the
// program's text starts a further row, anything else that could break or turn a row is escaped.
QStringList shownLogLines(QStringView line);

// A question or message of a run, whose lines the program breaks with CR LF: those stay, while a line break or
// another control or direction character inside a name it quotes is escaped.
QString shownPrompt(QStringView text);

// A message of the program as a message box shows it: its line breaks kept, any other control or direction
// character escaped.
QString shownMessage(QStringView text);
