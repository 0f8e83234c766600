#pragma once

#include "cloud/S3StorageService.h"

#include <optional>

class QWidget;

// Pictures are fetched into memory only up to this size; larger objects are offered for download.
inline constexpr qint64 kPictureFetchLimit = 64LL * 1024 * 1024;

// Keys the windows show as pictures: ".JPG" or ".jpg" anywhere in the key (no other mix of letter case).
bool isPictureKey(const QString& key);

// The object's size and type, asked of the service on a worker thread. A refusal is shown and gives no value.
std::optional<S3ObjectProperties> headObject(QWidget* window, const S3ConnectionInfo& connection, const QString& bucket,
                                             const QString& key);
// The object's bytes. A refusal is shown and gives no value.
std::optional<QByteArray> fetchObject(QWidget* window, const S3ConnectionInfo& connection, const QString& bucket,
                                      const QString& key);
// Streams the object into path (through a temporary file beside it, renamed into place when complete) with a
// progress window that can cancel. A refusal is shown; a refused, failed or cancelled download leaves path as it
// was and gives false.
bool downloadObject(QWidget* parent, const S3ConnectionInfo& connection, const QString& bucket, const QString& key,
                    const QString& path, qint64 size);
