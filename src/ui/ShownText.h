#pragma once

#include <QString>
#include <QStringList>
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

// The characters that set or isolate a writing direction (U+202A-U+202E, U+2066-U+2069) as visible escapes
// such as "\u202e": a name cannot turn the text around it, or a part of itself, the other way.
QString EscapeDirectionControls(QStringView text);

// A name or path as a window shows it in a list, a status text, a caption or inside a message: one line, its
// control and direction characters escaped, a byte that is not UTF-8 as U+FFFD.
QString ShownName(QStringView name);
QStringList ShownNames(const QStringList& names);

// A message of the program as a message box shows it: its line breaks kept, any other control or direction
// character escaped.
QString ShownMessage(QStringView text);
