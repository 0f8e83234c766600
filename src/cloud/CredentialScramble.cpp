/*
 * Shifts credential text by a table built from the owner key, and converts the shifted text to and
 * from a form that can be written into an INI line. A text of printable, non-blank characters that
 * does not start with the marker is written as it is. Any other text is escaped behind the marker,
 * and reading a value decodes only a well-formed escaped body.
 */
#include "cloud/CredentialScramble.h"

#include <optional>

namespace {

bool printableAscii(char16_t c) {
    // Codes 0x21 to 0x7e: the blank (0x20) and DEL (0x7f) are excluded.
    return c > 0x20 && c < 0x7f;
}

// Printable, not blank, and carried by UTF-8 and the INI reader unchanged.
bool storableAsItIs(const QString& text) {
    // A raw text starting with the marker would be decoded on reading, so it is escaped too.
    if (text.startsWith(kStoredCredentialMarker))
        return false;
    for (const QChar c : text) {
        if (printableAscii(c.unicode()))
            continue;
        // Past ASCII only printable, non-blank characters from U+00A0 up pass; for example the C1
        // controls 0x80 to 0x9f force escaping.
        if (c.unicode() < 0xa0 || !c.isPrint() || c.isSpace() || c.isSurrogate() || c.isNonCharacter())
            return false;
    }
    return true;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::optional<QString> unescaped(QStringView body) {
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char16_t c = body.at(i).unicode();
        if (c != u'\\') {
            if (!printableAscii(c))
                return std::nullopt;
            out.append(QChar(c));
            continue;
        }
        // Four hex digits must follow the backslash. For "\0041", size 5, i = 0 gives i + 4 = 4,
        // which is inside the text.
        if (i + 4 >= body.size())
            return std::nullopt;
        char16_t code = 0;
        for (qsizetype k = i + 1; k <= i + 4; ++k) {
            const int digit = hexDigit(body.at(k).unicode());
            if (digit < 0)
                return std::nullopt;
            // Digits are read most significant first: "0041" gives 0x41, that is 'A'.
            code = char16_t(code * 16 + digit);
        }
        out.append(QChar(char16_t(code)));
        // Together with the loop's ++i this steps past the backslash and its four digits.
        i += 4;
    }
    return out;
}

} // namespace

QString ScrambleCredential(int direction, const QString& text, const QString& key) {
    if ((direction != 0 && direction != 1) || key.isEmpty())
        return {};
    ushort table[kScrambleSlots];
    for (int i = 0; i < kScrambleSlots; ++i)
        table[i] = ushort(key.at(i % key.size()).unicode() - kScrambleOffset);
    QString out(text.size(), Qt::Uninitialized);
    for (int k = 0; k < text.size(); ++k) {
        const ushort c = text.at(k).unicode();
        const ushort s = table[k % kScrambleSlots];
        // ushort arithmetic wraps modulo 65536, so unscrambling undoes a shift that overflowed.
        out[k] = QChar(ushort(direction == 0 ? c + s : c - s));
    }
    return out;
}

QString storedCredentialText(const QString& scrambled) {
    if (storableAsItIs(scrambled))
        return scrambled;
    QString out = kStoredCredentialMarker;
    for (const QChar c : scrambled) {
        if (printableAscii(c.unicode()) && c != u'\\')
            out.append(c);
        else
            out.append(QStringLiteral("\\%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')));
    }
    return out;
}

QString scrambledCredentialText(const QString& stored) {
    if (!stored.startsWith(kStoredCredentialMarker))
        return stored;
    // A value that only looks like the escaped form is an older raw text.
    return unescaped(QStringView(stored).mid(kStoredCredentialMarker.size())).value_or(stored);
}
