#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Comma text: a list kept on one line. Every writer quotes alike: items are joined by ","; an item that
// holds a blank or any character below it, a "," or a '"' is put in double quotes, with each inner '"'
// doubled. What differs between the users is named below.

// True when the item must be quoted.
bool commaTextNeedsQuotes(QStringView item);
// Appends one item, quoted when it needs it.
void appendCommaTextItem(QString& out, QStringView item);

// The comma text of a list (the excluded directories of a profile). A list of one empty item gives the
// empty text, like the empty list.
QString commaText(const QStringList& items);
// The comma text of a message list saved on one line: as commaText, but a list of exactly one empty line
// gives "" (two double quotes), so that the line still holds one item.
QString commaTextOfLines(const QStringList& lines);
// The items joined by "," with no quoting at all: SAVE_ALL (read back by a substring test) and the
// clipboard copy of a message list.
QString unquotedCommaText(const QStringList& items);

// Reads comma text as the profile texts and candidate entries are read: commas and, outside double quotes,
// blanks (characters 1 to 32) separate items; blanks around items are dropped; double quotes group and a
// doubled one inside stands for one; a comma at the very end adds an empty item; the text ends at a NUL.
// The empty text gives no items.
QStringList splitCommaText(QStringView text);
