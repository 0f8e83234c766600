/*
 * Converts file names between the system's bytes and QString without loss: valid UTF-8 decodes as
 * usual, and each other byte becomes the unit U+DC00 + byte, which encoding turns back into that
 * byte. Decoding copies a leading ASCII run, then walks sequence by sequence through
 * validSequenceLength, writing straight into room reserved in the QString and trimming it
 * afterwards. Encoding writes UTF-8 into a buffer sized at three bytes per unit plus a NUL. The
 * display functions copy the text and swap escaped units for U+FFFD.
 */
#include "platform/FileNameCodec.h"

namespace platform {

namespace {

inline bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at p (at most n bytes), or 0 when its first byte does not begin one.
// Overlong forms, surrogates and values above U+10FFFF are not valid.
size_t validSequenceLength(const unsigned char* p, size_t n) {
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    // C0 and C1 are left out because they could only start overlong two-byte forms.
    if (b >= 0xC2 && b <= 0xDF)
        return n >= 2 && isContinuation(p[1]) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (n < 3 || !isContinuation(p[2]))
            return 0;
        // E0 needs A0..BF next to rule out overlong forms; ED stops at 9F, so ED A0 80 (U+D800, a
        // surrogate) is rejected.
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b == 0xED ? 0x9F : 0xBF;
        return p[1] >= lo && p[1] <= hi ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (n < 4 || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        // F0 needs 90 or more (nothing below U+10000), and F4 stops at 8F, so the top is U+10FFFF.
        const unsigned char lo = b == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= lo && p[1] <= hi ? 4 : 0;
    }
    return 0;
}

} // namespace

void appendFileName(QString& out, const char* name, size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    size_t i = 0;
    // Plain ASCII, the usual case, is copied as it stands.
    while (i < length && p[i] < 0x80)
        ++i;
    out.append(QLatin1StringView(name, qsizetype(i)));
    if (i == length)
        return;

    const qsizetype start = out.size();
    // Only a four-byte sequence yields two units (a surrogate pair), so the unit count cannot
    // exceed the byte count.
    out.resize(start + qsizetype(length - i)); // never more units than bytes
    char16_t* const first = reinterpret_cast<char16_t*>(out.data()) + start;
    char16_t* q = first;
    while (i < length) {
        const size_t n = validSequenceLength(p + i, length - i);
        char32_t c;
        switch (n) {
        case 1:
            c = p[i];
            break;
        case 2:
            c = char32_t(p[i] & 0x1F) << 6 | (p[i + 1] & 0x3F);
            break;
        case 3:
            c = char32_t(p[i] & 0x0F) << 12 | char32_t(p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
            break;
        case 4:
            c = char32_t(p[i] & 0x07) << 18 | char32_t(p[i + 1] & 0x3F) << 12 | char32_t(p[i + 2] & 0x3F) << 6 |
                (p[i + 3] & 0x3F);
            break;
        default:
            *q++ = char16_t(0xDC00 + p[i]);
            ++i;
            continue;
        }
        i += n;
        // Example: U+1F600 gives 0xF600 after subtracting 0x10000, so the pair is D83D (0xF600 >>
        // 10 = 0x3D) and DE00 (low ten bits 0x200).
        if (c >= 0x10000) {
            *q++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *q++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *q++ = char16_t(c);
        }
    }
    out.resize(start + (q - first));
}

QString decodeFileName(QByteArrayView bytes) {
    QString out;
    appendFileName(out, bytes.data(), size_t(bytes.size()));
    return out;
}

char* encodeFileNameInto(QStringView text, char* buffer) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    auto* q = reinterpret_cast<unsigned char*>(buffer);
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            *q++ = static_cast<unsigned char>(c);
            continue;
        }
        if (c < 0x800) {
            *q++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *q++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            // Only a high surrogate directly followed by a low one forms a pair; any other
            // surrogate falls through to the escape test.
            if (c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
                ++i;
                *q++ = static_cast<unsigned char>(0xF0 | (c >> 18));
                *q++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
                *q++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                *q++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
                continue;
            }
            if (isEscapedByte(char16_t(c))) {
                *q++ = static_cast<unsigned char>(c - 0xDC00);
                continue;
            }
            // A lone surrogate outside the escape range becomes U+FFFD, written as three bytes
            // below.
            c = 0xFFFD;
        }
        *q++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *q++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *q++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    *q = 0;
    return reinterpret_cast<char*>(q);
}

QByteArray encodeFileName(QStringView text) {
    // Three bytes per unit is the worst case: a BMP unit of U+0800 or above takes three, and a
    // pair takes four bytes for two units.
    QByteArray out(text.size() * 3 + 1, Qt::Uninitialized);
    char* end = encodeFileNameInto(text, out.data());
    out.resize(end - out.data());
    return out;
}

bool hasEscapedBytes(QStringView text) {
    for (const QChar c : text)
        if (isEscapedByte(c.unicode()))
            return true;
    return false;
}

QString displayName(QStringView text) {
    QString out;
    appendDisplayName(out, text);
    return out;
}

void appendDisplayName(QString& out, QStringView text) {
    const qsizetype start = out.size();
    out.append(text);
    // Without escapes the appended copy is already final, so the in-place scan is skipped.
    if (!hasEscapedBytes(text))
        return;
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = start, n = out.size(); i < n; ++i)
        if (isEscapedByte(p[i]))
            p[i] = char16_t(QChar::ReplacementCharacter);
}

QStringList displayNames(const QStringList& texts) {
    QStringList out;
    out.reserve(texts.size());
    for (const QString& text : texts)
        out << displayName(text);
    return out;
}

} // namespace platform
