/*
 * Restores a cloud profile's objects into a local folder. One listing picks the keys directly
 * under the prefix, decodes them to local names and filters them by only. Worker threads, each
 * with its own S3StorageService built from the shared connection info, take indices in order from
 * a counter under a mutex and stream each object into a temporary file. The calling thread places
 * the items strictly in listing order, waiting on each one's done flag while it keeps events and
 * cancel going. It then advances placed, which bounds how far the workers may run ahead.
 */
#include "cloud/CloudRestore.h"

#include "cloud/S3StorageService.h"
#include "cloud/S3Time.h"
#include "engine/CopyPrimitives.h"
#include "engine/RestoreRun.h"
#include "engine/RunHost.h"
#include "platform/FileNameCodec.h"
#include "platform/FileStatus.h"
#include "platform/TemporaryFile.h"
#include "settings/AppError.h"

#include <QDateTime>
#include <QFile>

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Only upper-case hex counts, matching what a backup writes; in "%e9" the "e" returns -1, so the
// escape stays text.
int HexDigit(QChar c) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Reads "seconds" or "seconds.fraction": "12.5" gives 12 s and, after padding the fraction to
// "500000000", that many nanoseconds. Digits past nine are dropped, and "12." or a non-number
// gives no value.
std::optional<qint64> ParseMtime(const QString& text) {
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    bool ok = false;
    const qint64 seconds = text.left(dot < 0 ? text.size() : dot).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    qint64 nanoseconds = 0;
    if (dot >= 0) {
        QString fraction = text.mid(dot + 1).left(9);
        if (fraction.isEmpty())
            return std::nullopt;
        fraction = fraction.leftJustified(9, QLatin1Char('0'));
        nanoseconds = fraction.toLongLong(&ok);
        // A sign in the fraction, as in "1.-5", pads to "-50000000" and is refused here.
        if (!ok || nanoseconds < 0)
            return std::nullopt;
    }
    return fileTimeFromParts(seconds, nanoseconds);
}

// One item's download, written by the worker that takes it and read by the placing thread only
// after done is seen set under the mutex, which orders the two.
struct Download {
    std::unique_ptr<platform::TemporaryFile> out;
    bool done = false; // under the restore's mutex
    // False with an empty error means the service answered but refused; the response's
    // StatusMessage is then listed.
    bool fetched = false;
    // Text of an exception caught on the worker; non-empty marks the item failed whatever fetched
    // says.
    QString error;
    S3ResponseInfo response;
    S3ObjectProperties properties;
};

// key is the full object name for requests and failure lines; lastModified is the listing's text,
// used only when the metadata gives no time.
struct ObjectItem {
    QString key;
    QString name; // local name
    QString lastModified;
    qint64 size = 0;
};

// Only CRLF pairs become spaces, so a failure fits one entry of a list.
QString oneLine(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

} // namespace

// Copies the text between escapes as UTF-8 and puts each accepted %XX in as one raw byte: "a%E9b"
// becomes the bytes 'a', 0xE9, 'b', while "%41" stays as three characters because its first digit
// is below 8.
QString LocalNameOfObjectKey(QStringView keyName) {
    QByteArray bytes;
    bytes.reserve(keyName.size() * 3);
    qsizetype start = 0;
    for (qsizetype i = 0; i < keyName.size(); ++i) {
        if (keyName.at(i) != QLatin1Char('%') || i + 2 >= keyName.size())
            continue;
        const int high = HexDigit(keyName.at(i + 1)), low = HexDigit(keyName.at(i + 2));
        // Only the bytes a backup escapes: upper-case hex of a byte that cannot stand alone in UTF-8.
        if (high < 8 || low < 0)
            continue;
        bytes += keyName.mid(start, i - start).toUtf8();
        bytes += char(high * 16 + low);
        start = i + 3;
        i += 2;
    }
    bytes += keyName.mid(start).toUtf8();
    return platform::decodeFileName(bytes);
}

// The first metadata entry named mtime, in any case, that parses wins; an unreadable one is
// skipped and later ones are still tried. LastModified gives whole seconds only.
qint64 RestoredObjectTime(const S3ObjectProperties& properties, const QString& lastModified) {
    for (const auto& [name, value] : properties.Metadata)
        if (name.compare(QLatin1String("mtime"), Qt::CaseInsensitive) == 0)
            if (const auto t = ParseMtime(value.trimmed()))
                return *t;
    try {
        const QDateTime utc = S3TimeToUtc(lastModified);
        return fileTimeFromParts(utc.toSecsSinceEpoch(), 0);
    } catch (const AppError&) {
        return kNoFileTime;
    }
}

void RestoreCloudFolder(RunHost& host, S3StorageService& service, const QString& bucket, const QString& bucketDir,
                        const QString& destination, const QStringList& only, RestoreResult& result) {
    QString dest = destination;
    // Trailing slashes go so the joins below add exactly one, but "/" alone stays.
    while (dest.size() > 1 && dest.endsWith(QLatin1Char('/')))
        dest.chop(1);
    const QString prefix = bucketDir.isEmpty() ? QString() : bucketDir + QLatin1Char('/');
    const QString caption = bucket + QLatin1Char('/') + prefix + QStringLiteral("　→→→　") + dest;
    host.ClearCancelRequested();
    host.ShowProgress(caption, int(RunHost::ProgressClip::FindFile));
    host.UpdateProgress(0, QStringLiteral("バケットの一覧を取得しています･････ "), QString());

    std::vector<ObjectItem> items;
    qint64 total = 0;
    S3ResponseInfo listing;
    const bool listed = service.ListObjects(
        bucket, prefix,
        [&](const S3ObjectEntry& entry) {
            // rest is the part after the prefix; a key equal to the prefix, such as "docs/",
            // leaves it empty.
            const QStringView rest = QStringView(entry.Name).mid(prefix.size());
            // A profile keeps its files directly under its folder; deeper keys belong to another folder.
            if (rest.isEmpty() || rest.contains(QLatin1Char('/')))
                return;
            const QString name = LocalNameOfObjectKey(rest);
            // Names "." and ".." are dropped, as joined to dest they would name the folder itself
            // or its parent.
            if (name.startsWith(QLatin1Char('.')) && (name == QLatin1String(".") || name == QLatin1String("..")))
                return;
            if (!isRestoreSelected(name, only))
                return;
            items.push_back({entry.Name, name, entry.LastModified, entry.Size});
            total += entry.Size;
        },
        &listing);
    if (!listed) {
        host.HideProgress();
        throw AppError(QStringLiteral("バケット %1 の一覧を取得できません: %2").arg(bucket, listing.StatusMessage));
    }

    host.ShowProgress(caption, int(RunHost::ProgressClip::CopyFiles));
    // Objects come down side by side, each on a connection of its own, into temporary files; this thread puts
    // them in place in the listing's order, so the output, the failures and which of two keys of one name wins
    // are those of a download one at a time. Small objects wait on round trips, not on the link's width, so a
    // restore keeps more requests in flight than a run's uploads (twice Transfers unless Downloads says
    // otherwise), each streaming into its file. Up to twice that many objects may be ahead of the one placed
    // next, so a slow object does not leave the other connections idle, and no more temporary files than that
    // are open.
    const S3ConnectionInfo& info = service.ConnectionInfo();
    // At least one connection, even when DownloadCount gives zero or less.
    const size_t downloadsAtOnce = size_t(std::max(1, info.DownloadCount()));
    // Sized once and never resized, so workers can keep references to their slots without the
    // lock.
    std::vector<Download> downloads(items.size());
    std::mutex mutex;
    std::condition_variable workReady, downloadDone;
    size_t next = 0, placed = 0;
    std::atomic<bool> stop{false};
    // Runs on a worker: every failure becomes text in the slot, since an exception leaving a
    // std::thread would end the program.
    const auto fetch = [&](S3StorageService& connection, size_t i) {
        Download& download = downloads[i];
        const QString target = dest + QLatin1Char('/') + items[i].name;
        try {
            download.out = std::make_unique<platform::TemporaryFile>(target, std::nullopt,
                                                                     platform::TemporaryFile::Ownership::Unlocked);
            if (!download.out->isOpen())
                throw AppError(writeFailureText(target, download.out->error()));
            QFile sink;
            // The QFile writes through the temporary file's handle, unbuffered so nothing waits in
            // a QFile buffer, and leaves the handle open for the commit.
            if (!sink.open(int(download.out->handle()), QIODevice::WriteOnly | QIODevice::Unbuffered,
                           QFileDevice::DontCloseHandle))
                throw AppError(writeFailureText(target, 0));
            download.fetched =
                connection.GetObjectToDevice(bucket, items[i].key, sink, &download.response, &download.properties);
            sink.close();
        } catch (const AppError& error) {
            download.error = oneLine(error.text());
        } catch (const std::exception& error) {
            download.error = QString::fromLocal8Bit(error.what());
        }
    };
    std::vector<std::thread> workers;
    // Runs on every exit, a throw included, so no worker outlives the locals its lambda refers to.
    const auto joinWorkers = qScopeGuard([&] {
        {
            std::lock_guard lock(mutex); // a worker about to wait sees it
            stop = true;
        }
        workReady.notify_all();
        for (std::thread& worker : workers)
            worker.join();
    });
    for (size_t t = 0; t < std::min(downloadsAtOnce, items.size()); ++t)
        workers.emplace_back([&] {
            // Each worker has its own service object with the same connection info, and is handed
            // the shared stop flag.
            S3StorageService connection(info);
            connection.SetStopFlag(&stop);
            for (;;) {
                size_t i = 0;
                {
                    std::unique_lock lock(mutex);
                    // Takes the next index only inside the window: with downloadsAtOnce 4 and
                    // placed 0, items 0 to 7 may be taken, and item 8 waits until the first is
                    // placed.
                    workReady.wait(lock,
                                   [&] { return stop || next >= items.size() || next < placed + 2 * downloadsAtOnce; });
                    if (stop || next >= items.size())
                        return;
                    i = next++;
                }
                fetch(connection, i);
                {
                    std::lock_guard lock(mutex);
                    // done is set only after fetch has finished writing the slot, under the mutex
                    // the placing thread waits on.
                    downloads[i].done = true;
                }
                downloadDone.notify_all();
            }
        });

    qint64 done = 0;
    for (size_t i = 0; i < items.size() && !result.Cancelled; ++i) {
        const ObjectItem& item = items[i];
        const QString target = dest + QLatin1Char('/') + item.name;
        // Progress by bytes placed so far: 50 of 200 bytes gives 25; with a total of 0 it counts
        // items instead.
        const int position = total > 0 ? int(done * 100 / total) : int(i * 100 / items.size());
        host.UpdateProgress(position, platform::displayName(item.name) + QStringLiteral("を復元中･････ "),
                            QStringLiteral("%1 / %2").arg(i + 1).arg(items.size()));
        // Waits in 50 ms slices so events are handled and a cancel is seen while the object is
        // still coming.
        for (bool ready = false; !ready;) {
            host.ProcessEvents();
            if (host.CancelRequested()) {
                result.Cancelled = true;
                break;
            }
            std::unique_lock lock(mutex);
            ready = downloadDone.wait_for(lock, std::chrono::milliseconds(50), [&] { return downloads[i].done; });
        }
        if (result.Cancelled)
            break;
        Download& download = downloads[i];
        try {
            if (!download.error.isEmpty())
                throw AppError(download.error);
            if (!download.fetched) {
                result.Failed.append(bucket + QLatin1Char('/') + item.key + QStringLiteral("　（") +
                                     oneLine(download.response.StatusMessage) + QStringLiteral("）"));
            } else {
                const qint64 time = RestoredObjectTime(download.properties, item.lastModified);
                const qint64 stamp =
                    time == kNoFileTime ? fileTimeFromParts(QDateTime::currentSecsSinceEpoch(), 0) : time;
                // Two keys can stand for one name (a %XX written by a backup and the same text typed): the first
                // stays, as a restore never writes over a file.
                platform::FileStatus existing;
                // A status read that succeeds means something already has the name, so this item
                // fails and the earlier file stays.
                if (platform::readStatus(target, existing, platform::StatusField::Type) == 0)
                    throw AppError(
                        QStringLiteral("同じ名前のファイル %1 がすでにあります").arg(platform::displayName(target)));
                if (const platform::ErrorCode error = download.out->commit(stamp, stamp, false))
                    throw AppError(writeFailureText(target, error));
                result.Restored.append(target);
            }
        } catch (const AppError& error) {
            result.Failed.append(bucket + QLatin1Char('/') + item.key + QStringLiteral("　（") + oneLine(error.text()) +
                                 QStringLiteral("）"));
        }
        // The temporary file is released before the window moves, so no more files stay open than
        // the window allows.
        download.out.reset();
        {
            std::lock_guard lock(mutex);
            // placed moves the workers' window one further; they are woken to take the next index.
            placed = i + 1;
        }
        workReady.notify_all();
        done += item.size;
    }
    // On cancel, stop is raised before the progress closes; the guard's join then waits for the
    // workers to see it.
    if (result.Cancelled)
        stop = true;
    host.UpdateProgress(100, QString(), QString());
    host.HideProgress();
}
