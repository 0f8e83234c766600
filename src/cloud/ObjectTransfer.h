#pragma once

#include "cloud/S3StorageService.h"

#include <functional>
#include <optional>

class QObject;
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
// progress window that can cancel. A refusal is shown, and so is a folder without room for size bytes (before
// anything is fetched); a refused, failed or cancelled download leaves path as it was and gives false.
bool downloadObject(QWidget* parent, const S3ConnectionInfo& connection, const QString& bucket, const QString& key,
                    const QString& path, qint64 size);

// The message for a download that does not fit into the folder of path.
QString diskFullText(const QString& path, qint64 size, qint64 available);

// Before the program ends: with downloads under way, asks whether to stop them. NoneUnderWay: nothing to ask;
// Stopping: the user agreed and they have been told to stop (each leaves its target as it was); Keep: they go on.
enum class StopDownloads { NoneUnderWay, Stopping, Keep };
StopDownloads confirmStopDownloads(QWidget* parent);
// Calls then, from the event loop and with context still alive, once no download is under way any more: their
// windows and progress dialogs are then off the stack.
void afterDownloadsEnded(QObject* context, const std::function<void()>& then);
// Downloads under way in this program.
int downloadsInFlight();
