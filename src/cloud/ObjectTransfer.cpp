/*
 * Fetches single objects for the windows and streams downloads to disk, each request running
 * inside runCloudWork with its own S3StorageService built from the connection. For as long as
 * downloadObject runs, its cancel flag is registered in a process-wide list. At program end
 * confirmStopDownloads can set every registered flag, and afterDownloadsEnded queues callbacks
 * that run once that list is empty. Those callbacks are deferred through the event loop until no
 * modal window is open. A refused request is shown as a critical message and gives no value or
 * false.
 */
#include "cloud/ObjectTransfer.h"

#include "cloud/CloudWork.h"
#include "platform/FileNameCodec.h"
#include "settings/AppError.h"
#include "ui/MessageBox.h"
#include "ui/ShownText.h"

#include <QApplication>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QProgressDialog>
#include <QStorageInfo>
#include <QTimer>

#include <atomic>
#include <utility>

namespace {

// The cancel flags of the downloads under way, for the question at program end.
QList<std::atomic<bool>*>& downloadsUnderWay() {
    // A function-local static created on first use; it holds pointers to flags that live in
    // downloadObject's stack frames and are valid only while registered.
    static QList<std::atomic<bool>*> flags;
    return flags;
}

// What waits for the last download to end.
QList<std::pair<QPointer<QObject>, std::function<void()>>>& waitingForDownloads() {
    // QPointer lets a callback whose context object has been destroyed be dropped instead of run.
    static QList<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
    return waiting;
}

// From the event loop, and not while a modal window (a message the download's window still shows) has its own
// loop on the stack.
void runOutsideModalLoops(const QPointer<QObject>& context, const std::function<void()>& then) {
    if (!context)
        return;
    // While a modal window is open the check repeats every 100 ms. The timer is tied to context,
    // so it does not fire after context is gone, and the modal check is made again when it fires.
    QTimer::singleShot(QApplication::activeModalWidget() ? 100 : 0, context.data(), [context, then] {
        if (QApplication::activeModalWidget())
            runOutsideModalLoops(context, then);
        else
            then();
    });
}

void runWaiting() {
    // exchange takes the whole list and leaves it empty, so each queued callback runs once and
    // callbacks added meanwhile wait for the next empty moment.
    const auto waiting = std::exchange(waitingForDownloads(), {});
    for (const auto& [context, then] : waiting)
        runOutsideModalLoops(context, then);
}

// Registers a cancel flag for the lifetime of one download; the destructor runs on every way out
// of downloadObject, including exceptions, so the last download to end always releases the
// waiters.
class DownloadUnderWay {
public:
    explicit DownloadUnderWay(std::atomic<bool>* cancelled) : m_cancelled(cancelled) {
        downloadsUnderWay().append(cancelled);
    }
    ~DownloadUnderWay() {
        downloadsUnderWay().removeOne(m_cancelled);
        if (downloadsUnderWay().isEmpty())
            runWaiting();
    }
    DownloadUnderWay(const DownloadUnderWay&) = delete;
    DownloadUnderWay& operator=(const DownloadUnderWay&) = delete;

private:
    std::atomic<bool>* m_cancelled;
};

// A write that failed with less than this left was a full disk.
constexpr qint64 kNearlyFull = 1024 * 1024;

// Bytes free for this user in the folder of path; -1 when the system does not say.
qint64 availableFor(const QString& path) {
    // The target's folder is measured because the target file itself may not exist yet.
    const QStorageInfo volume(QFileInfo(path).absolutePath());
    // -1 tells callers the free space is unknown, and they then skip their checks.
    return volume.isValid() && volume.isReady() ? volume.bytesAvailable() : -1;
}

} // namespace

QString diskFullText(const QString& path, qint64 size, qint64 available) {
    return platform::displayName(path) + QStringLiteral("に書き込めません\r\n") +
           QStringLiteral("ディスクの空き容量が不足しています（必要 %1 バイト、空き %2 バイト）")
               .arg(size)
               .arg(available);
}

StopDownloads confirmStopDownloads(QWidget* parent) {
    if (downloadsUnderWay().isEmpty())
        return StopDownloads::NoneUnderWay;
    if (MessageBox::question(parent, QStringLiteral("ダウンロード中のファイルがあります。\r\n"
                                                    "ダウンロードを中止して終了しますか？")) != QMessageBox::Yes)
        return StopDownloads::Keep;
    // Only the flags are set; each download notices its own flag and ends, and this returns
    // without waiting.
    for (std::atomic<bool>* cancelled : std::as_const(downloadsUnderWay()))
        *cancelled = true;
    return StopDownloads::Stopping;
}

void afterDownloadsEnded(QObject* context, const std::function<void()>& then) {
    // Queued even when nothing is under way, so then still runs later from the event loop and
    // never inside this call.
    waitingForDownloads().append({QPointer<QObject>(context), then});
    if (downloadsUnderWay().isEmpty())
        runWaiting();
}

int downloadsInFlight() {
    return int(downloadsUnderWay().size());
}

bool isPictureKey(const QString& key) {
    // A substring test, so "a.jpg.txt" also counts, while ".Jpg" does not.
    return key.contains(QLatin1String(".JPG")) || key.contains(QLatin1String(".jpg"));
}

std::optional<S3ObjectProperties> headObject(QWidget* window, const S3ConnectionInfo& connection, const QString& bucket,
                                             const QString& key) {
    S3ObjectProperties properties;
    S3ResponseInfo info;
    bool found = false;
    runCloudWork(window, [&] {
        S3StorageService client(connection);
        found = client.HeadObject(bucket, key, properties, &info);
    });
    if (!found) {
        // The service's status message from info is passed into the shown text when the object
        // could not be read.
        MessageBox::critical(window, refusalText(QStringLiteral("オブジェクト %1 を取得できません").arg(shownName(key)),
                                                 info.StatusMessage));
        return std::nullopt;
    }
    return properties;
}

std::optional<QByteArray> fetchObject(QWidget* window, const S3ConnectionInfo& connection, const QString& bucket,
                                      const QString& key) {
    QByteArray data;
    S3ResponseInfo info;
    bool fetched = false;
    runCloudWork(window, [&] {
        S3StorageService client(connection);
        fetched = client.GetObject(bucket, key, data, &info);
    });
    if (!fetched) {
        MessageBox::critical(window, refusalText(QStringLiteral("オブジェクト %1 を取得できません").arg(shownName(key)),
                                                 info.StatusMessage));
        return std::nullopt;
    }
    return data;
}

bool downloadObject(QWidget* parent, const S3ConnectionInfo& connection, const QString& bucket, const QString& key,
                    const QString& path, qint64 size) {
    // A folder without room is said at once, not after a long transfer that fails at its end.
    const qint64 available = availableFor(path);
    // Example: size 1000 with 500 bytes free is refused before any request; an unknown free space
    // (-1) skips the check.
    if (available >= 0 && available < size) {
        MessageBox::critical(parent, diskFullText(path, size, available));
        return false;
    }
    // Atomic because the progress callback writes done and the cancel path writes cancelled while
    // the timer and the dialog read them.
    std::atomic<qint64> done{0};
    std::atomic<bool> cancelled{false};
    // Registered only after the space check, so a download refused there never counts as under
    // way.
    const DownloadUnderWay underWay(&cancelled);
    // At least 1 so the per-mille below never divides by zero; an empty object stays at 0.
    const qint64 total = qMax<qint64>(size, 1);

    QProgressDialog progress(parent);
    progress.setObjectName(QStringLiteral("DownloadProgress"));
    progress.setWindowTitle(QStringLiteral("ダウンロード"));
    progress.setLabelText(QStringLiteral("%1 をダウンロードしています").arg(shownName(key)));
    progress.setCancelButtonText(QStringLiteral("中止"));
    // Progress is per mille so the int value stays small for large objects. Example: 250 MB done
    // of 1000 MB shows 250.
    progress.setRange(0, 1000);
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::WindowModal);
    // The dialog neither closes nor resets itself on reaching the maximum; it stays until closed
    // below or destroyed.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // The dialog's cancel button sets the same flag that confirmStopDownloads sets.
    QObject::connect(&progress, &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
    // Repainted a few times a second, however fast the bytes come.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &progress,
                     [&] { progress.setValue(int(qMin<qint64>(1000, done.load() * 1000 / total))); });
    tick.start(100);
    progress.show();

    bool stored = false;
    S3ResponseInfo info;
    try {
        runCloudWork(
            parent,
            [&] {
                S3StorageService client(connection);
                client.SetStopFlag(&cancelled);
                // Throwing from the callback ends the transfer from inside the request as soon as
                // a cancel is seen.
                client.SetProgressCallback([&](qint64 now, qint64) {
                    done = now;
                    if (cancelled)
                        throw AppError(QStringLiteral("ダウンロードを中止しました"));
                });
                stored = client.GetObjectToFile(bucket, key, path, &info);
            },
            false);
    } catch (const AppError&) {
        // A cancelled download returns false quietly, whatever error ended it.
        if (cancelled)
            return false; // the user's own choice: nothing to report, the target is untouched
        // The disk filled up meanwhile: said as a run says it, not as a bare write failure.
        const qint64 left = availableFor(path);
        // After a failed write the disk counts as full when the free space is below size or below
        // 1 MiB. Example: 3 MB left for a 10 MB object shows the disk-full message; 50 MB left
        // rethrows the original error.
        if (left >= 0 && (left < size || left < kNearlyFull)) {
            MessageBox::critical(parent, diskFullText(path, size, left));
            return false;
        }
        // Other errors reach the caller; the timer and dialog are destroyed as the stack unwinds.
        throw;
    }
    tick.stop();
    progress.close();
    if (!stored) {
        // A refusal without an exception still closes the dialog first, so the message is not
        // shown under it.
        MessageBox::critical(parent,
                             refusalText(QStringLiteral("オブジェクト %1 をダウンロードできません").arg(shownName(key)),
                                         info.StatusMessage));
        return false;
    }
    return true;
}
