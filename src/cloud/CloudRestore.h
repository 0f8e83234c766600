#pragma once

#include <QString>
#include <QStringList>

class RunHost;
class S3StorageService;
struct RestoreResult;

// The local name an object key's last part stands for: the %XX a backup wrote for a byte that is not
// UTF-8 becomes that byte again, so the restored name has the bytes of the source's.
QString LocalNameOfObjectKey(QStringView keyName);

// The time of an object's file: its x-amz-meta-mtime (seconds.fraction) where present and readable,
// else the service's LastModified text. No value when neither reads.
struct S3ObjectProperties;
qint64 RestoredObjectTime(const S3ObjectProperties& properties, const QString& lastModified);

// Downloads the objects a cloud profile keeps (the keys directly under BucketDir + "/", or the bucket's
// top level without a BucketDir) into destination, each streamed into a temporary file beside its final
// name and renamed into place with the object's time once complete. A refused or failed object is listed
// and the rest go on; a cancel stops the download under way and leaves no partial file under a final name.
// only: names (relative, as for restoreFolder); empty takes every object. Throws AppError when the bucket
// cannot be listed.
void RestoreCloudFolder(RunHost& host, S3StorageService& service, const QString& bucket, const QString& bucketDir,
                        const QString& destination, const QStringList& only, RestoreResult& result);
