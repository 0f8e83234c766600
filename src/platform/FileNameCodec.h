#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>

// File names are bytes; most are UTF-8, some are not (Shift-JIS or Latin-1 names copied from other systems).
// In the program a name travels as a QString in which every byte that is not part of valid UTF-8 is the
// lone low surrogate U+DC00 + byte (U+DC80..U+DCFF). Valid UTF-8 never decodes to a lone surrogate, so the
// bytes come back exactly and two different names never meet in one text. Keys and texts that leave the
// program other than as a path (shown to the user, sent to a server) decide for themselves what an escaped
// byte becomes; displayName() is the form the user sees.
namespace platform {

inline constexpr char16_t kEscapedByteFirst = 0xDC80;
inline constexpr char16_t kEscapedByteLast = 0xDCFF;

inline bool isEscapedByte(char16_t c) {
    return c >= kEscapedByteFirst && c <= kEscapedByteLast;
}
// The byte an escaped unit stands for.
inline char escapedByteValue(char16_t c) {
    return char(c - 0xDC00);
}

// Appends the text of a name read from the file system.
void appendFileName(QString& out, const char* name, size_t length);
QString decodeFileName(QByteArrayView bytes);

// The bytes of a name or path: UTF-8, escaped bytes as themselves. A surrogate that is not an escaped byte
// (no name read from the system carries one) becomes U+FFFD.
QByteArray encodeFileName(QStringView text);
// The same into a caller's buffer of at least 3 * text.size() + 1 bytes; returns the end (a NUL is written
// there).
char* encodeFileNameInto(QStringView text, char* buffer);

// Whether the text holds an escaped byte.
bool hasEscapedBytes(QStringView text);
// The text as the user sees it: each escaped byte is shown as U+FFFD.
QString displayName(QStringView text);
void appendDisplayName(QString& out, QStringView text);
QStringList displayNames(const QStringList& texts);

} // namespace platform
