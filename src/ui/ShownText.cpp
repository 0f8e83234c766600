#include "ui/ShownText.h"

#include "platform/FileNameCodec.h"

namespace {

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isDirectionControl(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString escapeControlCharacters(QStringView text, LineBreaks lineBreaks) {
    // Fast path: scan to the first control character; text without one is returned as it is.
    qsizetype first = 0;
    while (first < text.size() && !isControl(text[first].unicode()))
        ++first;
    if (first == text.size())
        return text.toString();
    QString out = text.left(first).toString();
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isControl(c)) {
            out += QChar(c);
            continue;
        }
        // In KeepCrLf and Keep a CR LF pair becomes one LF, and the LF is skipped.
        const bool crLf = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
        if (crLf && lineBreaks != LineBreaks::Escape) {
            out += u'\n';
            ++i;
        } else if (c == u'\n' && lineBreaks == LineBreaks::Keep) {
            out += u'\n';
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else {
            // Other control characters as two-digit hex, e.g. 0x07 gives \x07 and 0x9B gives \x9b.
            out += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, u'0');
        }
    }
    return out;
}

QString escapeDirectionControls(QStringView text) {
    QString out;
    qsizetype done = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isDirectionControl(c))
            continue;
        out += text.mid(done, i - done);
        out += QStringLiteral("\\u") + QString::number(c, 16);
        done = i + 1;
    }
    // done only moves past 0 once a direction control is found, so 0 means there was none.
    if (done == 0)
        return text.toString();
    out += text.mid(done);
    return out;
}

QString shownName(QStringView name) {
    return escapeDirectionControls(escapeControlCharacters(platform::displayName(name), LineBreaks::Escape));
}

QStringList shownNames(const QStringList& names) {
    QStringList shown;
    shown.reserve(names.size());
    for (const QString& name : names)
        shown.append(shownName(name));
    return shown;
}

bool hasControlCharacters(QStringView text) {
    for (const QChar c : text)
        if (isControl(c.unicode()))
            return true;
    return false;
}

bool needsEscapes(QStringView text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (isControl(u) || isDirectionControl(u) || platform::isEscapedByte(u))
            return true;
    }
    return false;
}

QStringList shownLogLines(QStringView line) {
    // KeepCrLf leaves an LF only where the input had CR LF, because a lone LF is escaped, so
    // splitting on LF yields exactly the program's rows.
    return shownPrompt(platform::displayName(line)).split(u'\n');
}

QString shownPrompt(QStringView text) {
    return escapeDirectionControls(escapeControlCharacters(text, LineBreaks::KeepCrLf));
}

QString shownMessage(QStringView text) {
    return escapeDirectionControls(escapeControlCharacters(text, LineBreaks::Keep));
}
