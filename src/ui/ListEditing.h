#pragma once

#include <QString>
#include <QStringList>

// Removes the first item equal to text (letter case ignored), or appends text when there is none.
void ToggleListItem(const QString& text, QStringList& list);

// Width of the list editor in characters: the caption's length + 1, at least 20, widened to any
// item's length + 10. The window is ten pixels per character.
int nameListEditorChars(const QString& caption, const QStringList& items);

// Height of the list editor for `count` items in a font of `pointSize` points on a screen of
// `dpi` pixels per inch, opened at `top`: count x points x dpi / 72 rounded half to even, + 160,
// cut to end at the bottom of a screen `screenHeight` high. 0 items: no height (the editor keeps its own).
int nameListEditorHeight(int count, double pointSize, double dpi, int top, int screenHeight);

// The lines of a text the way a memo counts them: a final line break does not start another line.
QStringList memoLines(const QString& text);
