#include "ui/ShownText.h"

#include "platform/FileNameCodec.h"

namespace {

bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool IsDirectionControl(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString EscapeControlCharacters(QStringView text, LineBreaks lineBreaks) {
    qsizetype first = 0;
    while (first < text.size() && !IsControl(text[first].unicode()))
        ++first;
    if (first == text.size())
        return text.toString();
    QString out = text.left(first).toString();
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!IsControl(c)) {
            out += QChar(c);
            continue;
        }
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
            out += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, u'0');
        }
    }
    return out;
}

QString EscapeDirectionControls(QStringView text) {
    QString out;
    qsizetype done = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!IsDirectionControl(c))
            continue;
        out += text.mid(done, i - done);
        out += QStringLiteral("\\u") + QString::number(c, 16);
        done = i + 1;
    }
    if (done == 0)
        return text.toString();
    out += text.mid(done);
    return out;
}

QString ShownName(QStringView name) {
    return EscapeDirectionControls(EscapeControlCharacters(platform::displayName(name), LineBreaks::Escape));
}

QStringList ShownNames(const QStringList& names) {
    QStringList shown;
    shown.reserve(names.size());
    for (const QString& name : names)
        shown.append(ShownName(name));
    return shown;
}

bool NeedsEscapes(QStringView text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (IsControl(u) || IsDirectionControl(u) || platform::isEscapedByte(u))
            return true;
    }
    return false;
}

QStringList ShownLogLines(QStringView line) {
    return ShownPrompt(platform::displayName(line)).split(u'\n');
}

QString ShownPrompt(QStringView text) {
    return EscapeDirectionControls(EscapeControlCharacters(text, LineBreaks::KeepCrLf));
}

QString ShownMessage(QStringView text) {
    return EscapeDirectionControls(EscapeControlCharacters(text, LineBreaks::Keep));
}
