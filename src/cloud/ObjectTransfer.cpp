#include "cloud/ObjectTransfer.h"

#include "cloud/CloudWork.h"
#include "settings/AppError.h"
#include "ui/MessageBox.h"

#include <QProgressDialog>
#include <QTimer>

#include <atomic>

bool isPictureKey(const QString& key) {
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
        MessageBox::critical(
            window, refusalText(QStringLiteral("オブジェクト %1 を取得できません").arg(key), info.StatusMessage));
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
        MessageBox::critical(
            window, refusalText(QStringLiteral("オブジェクト %1 を取得できません").arg(key), info.StatusMessage));
        return std::nullopt;
    }
    return data;
}

bool downloadObject(QWidget* parent, const S3ConnectionInfo& connection, const QString& bucket, const QString& key,
                    const QString& path, qint64 size) {
    std::atomic<qint64> done{0};
    std::atomic<bool> cancelled{false};
    const qint64 total = qMax<qint64>(size, 1);

    QProgressDialog progress(parent);
    progress.setObjectName(QStringLiteral("DownloadProgress"));
    progress.setWindowTitle(QStringLiteral("ダウンロード"));
    progress.setLabelText(QStringLiteral("%1 をダウンロードしています").arg(key));
    progress.setCancelButtonText(QStringLiteral("中止"));
    progress.setRange(0, 1000);
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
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
                client.SetProgressCallback([&](qint64 now, qint64) {
                    done = now;
                    if (cancelled)
                        throw AppError(QStringLiteral("ダウンロードを中止しました"));
                });
                stored = client.GetObjectToFile(bucket, key, path, &info);
            },
            false);
    } catch (const AppError&) {
        if (cancelled)
            return false; // the user's own choice: nothing to report, the target is untouched
        throw;
    }
    tick.stop();
    progress.close();
    if (!stored) {
        MessageBox::critical(parent, refusalText(QStringLiteral("オブジェクト %1 をダウンロードできません").arg(key),
                                                 info.StatusMessage));
        return false;
    }
    return true;
}
