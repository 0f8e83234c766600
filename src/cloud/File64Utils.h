#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

class RunHost;
class S3StorageService;

// Lists the whole bucket into two parallel lists: the object keys and their LastModified texts. True when
// at least one object was listed. A refused listing shows its message through the host and gives false;
// any other failure gives false without a message (the lists keep what they held if it came first).
bool GET_Bucket_FileInfo(RunHost& host, S3StorageService* service, const QString& bucketName, QStringList& names,
                         QStringList& dates);

// The local time of an object in those lists, its key compared without regard to letter case;
// S3AbsentObjectTime() when it is not listed. An unreadable date raises S3TimeToLocal's error.
QDateTime LookupObjectDate(const QString& objectName, const QStringList& names, const QStringList& dates);

// LookupObjectDate over a listing read once: the same answers (keys without regard to letter case, the first
// listed of keys that differ only in case), found by hashing instead of a scan per file.
class ObjectDateIndex {
public:
    ObjectDateIndex(const QStringList& names, const QStringList& dates);
    QDateTime Lookup(const QString& objectName) const;

private:
    QHash<QString, qsizetype> m_first; // case-folded key -> index into m_dates
    QStringList m_dates;
};

// Lists the bucket and gives the local time of the object whose key is exactly objectName; an invalid
// date-time (0) when it is not there, the listing is refused, or its time cannot be read.
QDateTime GetObjectDate(S3StorageService* service, const QString& bucketName, const QString& objectName);

// Writes the object into a local file (replaced only once the whole object is in). False, writing nothing,
// when the object is missing or empty.
bool DownloadObjectToFile(S3StorageService* service, const QString& bucketName, const QString& objectName,
                          const QString& localPath);
