/*
 * Builds and splits comma text. Writers quote an item only when commaTextNeedsQuotes finds a
 * blank, a control character, a comma or a double quote. splitCommaText walks the text once,
 * alternating between reading one item (quoted or bare) and skipping the separator after it.
 */
#include "settings/CommaText.h"

bool commaTextNeedsQuotes(QStringView item) {
    for (const QChar c : item) {
        const char16_t u = c.unicode();
        // Any code unit up to U+0020, NUL included, forces quotes, because splitCommaText treats
        // such characters as separators outside quotes.
        if (u <= u' ' || u == u',' || u == u'"')
            return true;
    }
    return false;
}

void appendCommaTextItem(QString& out, QStringView item) {
    if (!commaTextNeedsQuotes(item)) {
        out.append(item);
        return;
    }
    out.append(u'"');
    for (const QChar c : item) {
        if (c == u'"')
            out.append(c);
        out.append(c);
    }
    out.append(u'"');
}

QString commaText(const QStringList& items) {
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out.append(u',');
        appendCommaTextItem(out, items.at(i));
    }
    return out;
}

QString commaTextOfLines(const QStringList& lines) {
    // A single empty item would otherwise give the empty text, which splitCommaText reads back as
    // no items at all.
    if (lines.size() == 1 && lines.first().isEmpty())
        return QStringLiteral("\"\"");
    return commaText(lines);
}

QString unquotedCommaText(const QStringList& items) {
    return items.join(u',');
}

QStringList splitCommaText(QStringView text) {
    const qsizetype nul = text.indexOf(QChar(0));
    const QStringView s = nul < 0 ? text : text.left(nul);
    const qsizetype n = s.size();
    // blank leaves out 0; any NUL was already cut off above.
    auto blank = [&](qsizetype i) { return s[i].unicode() >= 1 && s[i].unicode() <= u' '; };

    QStringList out;
    qsizetype i = 0;
    while (i < n && blank(i))
        ++i;
    while (i < n) {
        QString item;
        if (s[i] == u'"') {
            ++i;
            // An unclosed quote takes the rest of the text as its item.
            while (i < n) {
                if (s[i] == u'"') {
                    if (i + 1 < n && s[i + 1] == u'"') {
                        item.append(u'"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.append(s[i]);
                ++i;
            }
        } else {
            const qsizetype start = i;
            // A bare item stops at the first blank or comma, so a b gives two items.
            while (i < n && s[i].unicode() > u' ' && s[i] != u',')
                ++i;
            item = s.mid(start, i - start).toString();
        }
        out << item;
        while (i < n && blank(i))
            ++i;
        if (i < n && s[i] == u',') {
            // Only a final comma needs this, because the loop ends with nothing left to read.
            // Tracing a, gives "a" then "". In a,,b the middle comma starts a bare item of length
            // zero, which gives a, "", b.
            if (i + 1 == n)
                out << QString();
            do
                ++i;
            while (i < n && blank(i));
        }
    }
    return out;
}
