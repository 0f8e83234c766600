/*
 * Checks a cloud profile's uploaded copies against its source without changing anything. One
 * bucket listing of the profile's folder is first gathered into a hash keyed by object name. The
 * source files, collected as a run would take them, are then looked up one by one by the key a
 * backup gives them. Each file gets at most one difference, tested in the order missing, older,
 * size and, when content is asked, MD5. checkNextFile is consulted before each file and ends the
 * loop when it returns false.
 */
#include "cloud/CloudCheck.h"

#include "cloud/CloudBackup.h"
#include "cloud/S3StorageService.h"
#include "cloud/S3Time.h"
#include "engine/RunHost.h"
#include "platform/FileNameCodec.h"
#include "settings/AppError.h"

#include <QHash>
#include <QTemporaryFile>

namespace {

// What the listing gives for one object. seconds stays 0 when LastModified cannot be read, so such
// an object counts as older than any source file with a later time.
struct ObjectInfo {
    qint64 size = 0;
    qint64 seconds = 0; // LastModified, UTC
    QString etag;
};

// The MD5 an ETag stands for: a single-part upload's ETag is the hex MD5 of the content; a multipart one
// carries "-<parts>" and says nothing about the whole.
QByteArray Md5OfEtag(QString etag) {
    // Quotes are dropped first, as an ETag may come quoted; a multipart ETag, such as 32 hex
    // digits followed by "-3", is then longer than 32 and yields an empty result.
    etag.remove(QLatin1Char('"'));
    if (etag.size() != 32)
        return {};
    const QByteArray bytes = QByteArray::fromHex(etag.toLatin1());
    // The round trip back to lower-case hex must reproduce the text, so 32 characters with
    // anything but hex among them, such as a "g", give an empty array.
    return bytes.size() == 16 && bytes.toHex() == etag.toLower().toLatin1() ? bytes : QByteArray();
}

} // namespace

// differences is appended to, never cleared; collectBackupSources receives it too and may add
// entries before any object is compared.
CheckProgress CheckCloudBackup(RunHost& host, S3StorageService& service, const TDirBuckupInfo& profile,
                               const QStringList& exclusions, bool content,
                               std::vector<BackupDifference>& differences) {
    CheckProgress progress;
    host.ClearCancelRequested();
    // With BucketDir "docs" the prefix is "docs/"; an empty BucketDir lists the bucket's top
    // level.
    const QString prefix = profile.BucketDir.isEmpty() ? QString() : profile.BucketDir + QLatin1Char('/');
    const QString caption =
        profile.FromDir + QStringLiteral("　→→→　") + profile.BucketName + QLatin1Char('/') + prefix;
    host.ShowProgress(caption, int(RunHost::ProgressClip::FindFile));
    host.UpdateProgress(0, QStringLiteral("バケットの一覧を取得しています･････ "), QString());

    QHash<QString, ObjectInfo> objects;
    S3ResponseInfo listing;
    const bool listed = service.ListObjects(
        profile.BucketName, prefix,
        [&](const S3ObjectEntry& entry) {
            // Only keys directly under the prefix count: "docs/a.txt" is kept and "docs/sub/a.txt"
            // is passed over, as CloudObjectKey never puts a further slash after BucketDir.
            if (QStringView(entry.Name).mid(prefix.size()).contains(QLatin1Char('/')))
                return;
            ObjectInfo info;
            info.size = entry.Size;
            try {
                info.seconds = S3TimeToUtc(entry.LastModified).toSecsSinceEpoch();
            } catch (const AppError&) {
            }
            info.etag = entry.ETag;
            objects.insert(entry.Name, info);
        },
        &listing);
    // The progress window is hidden before the throw so it does not outlive the failed check.
    if (!listed) {
        host.HideProgress();
        throw AppError(
            QStringLiteral("バケット %1 の一覧を取得できません: %2").arg(profile.BucketName, listing.StatusMessage));
    }

    host.UpdateProgress(0, QStringLiteral("バックアップ元のファイルを調べています･････ "), QString());
    const std::vector<BackupSourceFile> sources = collectBackupSources(profile, exclusions, differences);
    for (size_t i = 0; i < sources.size(); ++i) {
        const BackupSourceFile& file = sources[i];
        if (!checkNextFile(host, progress, i, sources.size(), file.path))
            break;
        // The key is built by CloudObjectKey, the same function the backup names its objects with,
        // so an uploaded file is found under it.
        const QString key = CloudObjectKey(profile.BucketDir, file.path);
        const auto found = objects.constFind(key);
        const QString where = profile.BucketName + QLatin1Char('/') + key;
        if (found == objects.constEnd()) {
            differences.push_back({BackupDifference::Kind::Missing, file.path, where});
            continue;
        }
        // The service keeps whole seconds.
        const qint64 sourceSeconds = fileTimeSeconds(file.modified);
        // Equal seconds pass; only an object strictly older than the source counts, and its size
        // is not looked at then.
        if (found->seconds < sourceSeconds) {
            differences.push_back({BackupDifference::Kind::Older, file.path, where});
            continue;
        }
        if (found->size != file.size) {
            differences.push_back(
                {BackupDifference::Kind::Size, file.path,
                 QStringLiteral("%1: %2 バイト（元は %3 バイト）").arg(where).arg(found->size).arg(file.size)});
            continue;
        }
        // Without content, a file whose date and size agree counts as matching.
        if (!content)
            continue;
        QString error;
        // The local hash comes first, so an unreadable source is reported without downloading
        // anything.
        const QByteArray local = fileMd5(file.path, &error);
        if (local.isEmpty()) {
            differences.push_back({BackupDifference::Kind::Unreadable, file.path, error});
            continue;
        }
        // An empty result means the ETag is not a single-part MD5; the object is then downloaded
        // and hashed instead.
        QByteArray remote = Md5OfEtag(found->etag);
        if (remote.isEmpty()) {
            // The temporary file lives only for this iteration and is removed when it goes out of
            // scope.
            QTemporaryFile temporary;
            S3ResponseInfo response;
            if (!temporary.open()) {
                differences.push_back(
                    {BackupDifference::Kind::Unreadable, file.path, QStringLiteral("一時ファイルを作成できません")});
                continue;
            }
            try {
                // A refused request and a thrown AppError are both reported as Unreadable, with
                // the response text or the error text after the object's path.
                if (!service.GetObjectToDevice(profile.BucketName, key, temporary, &response)) {
                    differences.push_back({BackupDifference::Kind::Unreadable, file.path,
                                           where + QStringLiteral(": ") + response.StatusMessage});
                    continue;
                }
            } catch (const AppError& e) {
                differences.push_back(
                    {BackupDifference::Kind::Unreadable, file.path, where + QStringLiteral(": ") + e.text()});
                continue;
            }
            // Flushed so that hashing by file name sees every byte written through this handle.
            temporary.flush();
            remote = fileMd5(temporary.fileName(), &error);
            if (remote.isEmpty()) {
                differences.push_back({BackupDifference::Kind::Unreadable, file.path, error});
                continue;
            }
        }
        if (remote != local)
            differences.push_back({BackupDifference::Kind::Content, file.path, where});
    }
    host.UpdateProgress(100, QString(), QString());
    host.HideProgress();
    return progress;
}
