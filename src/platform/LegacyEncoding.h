#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Text in the Japanese Windows code page 932 (Shift-JIS with its vendor extensions), the encoding of
// settings files written on Japanese Windows systems.
namespace platform {

// Bytes that are not valid in the code page each become U+FFFD; lossless is false then.
QString decodeCodePage932(QByteArrayView bytes, bool* lossless = nullptr);
// Nothing when a character has no place in the code page.
std::optional<QByteArray> encodeCodePage932(QStringView text);

} // namespace platform
