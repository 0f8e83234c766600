/*
 * Small helpers for list editors: toggling an entry in a list, sizing a name-list editor in
 * characters and pixels, and splitting memo text into lines.
 */
#include "ui/ListEditing.h"

#include <cmath>

void ToggleListItem(const QString& text, QStringList& list) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The match ignores case and only the first match is removed: "foo" removes "Foo" from
        // ["Foo"], while new text is appended as given.
        if (list.at(i).compare(text, Qt::CaseInsensitive) == 0) {
            list.removeAt(i);
            return;
        }
    }
    list.append(text);
}

int nameListEditorChars(const QString& caption, const QStringList& items) {
    // Example: a 25-character caption gives 26, then a 18-character item raises it to 28.
    int width = std::max(int(caption.size()) + 1, 20);
    for (const QString& item : items)
        if (int(item.size()) + 10 > width)
            width = int(item.size()) + 10;
    return width;
}

int nameListEditorHeight(int count, double pointSize, double dpi, int top, int screenHeight) {
    if (count <= 0)
        return 0;
    // std::nearbyint rounds half to even in the default rounding mode.
    int height = int(std::nearbyint(count * pointSize * dpi / 72.0)) + 160;
    if (top + height > screenHeight)
        height = screenHeight - top;
    return height;
}

QStringList memoLines(const QString& text) {
    if (text.isEmpty())
        return {};
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalised.split(QLatin1Char('\n'));
    // A trailing line break adds no empty last line: "a\r\nb\r\n" gives ["a", "b"].
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
