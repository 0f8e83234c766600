#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <vector>

class RunHost;
class S3StorageService;

// Lists the whole bucket into two parallel lists: the object keys and their LastModified texts. True when
// at least one object was listed. A refused listing shows its message through the host and gives false;
// any other failure gives false without a message (the lists keep what they held if it came first).
bool GET_Bucket_FileInfo(RunHost& host, S3StorageService* service, const QString& bucketName, QStringList& names,
                         QStringList& dates);

// The local time of an object in those lists; S3AbsentObjectTime() when it is not listed. Keys are compared
// exactly (they are case-sensitive); a key listed only in other letter case counts when it is the only one,
// so an object an older run stored under another case is not sent twice. An unreadable date raises
// S3TimeToLocal's error.
QDateTime LookupObjectDate(const QString& objectName, const QStringList& names, const QStringList& dates);

// The objects of a listing held compactly for a run's lookups: a 64-bit hash of the key, a hash of its letter-case
// folded form and the time, 32 bytes an object, so a bucket of a million objects needs no more than a few tens of
// megabytes. Answers as LookupObjectDate.
class ObjectDateIndex {
public:
    ObjectDateIndex() = default;
    ObjectDateIndex(const QStringList& names, const QStringList& dates);
    void add(const QString& key, const QString& lastModified);
    // Call once after the last add(), before looking up.
    void finish();
    qsizetype size() const { return qsizetype(m_exact.size()); }

    QDateTime Lookup(const QString& objectName) const;
    // The same instant in UTC, for comparing: a run looks up every file, and finding local times costs. With
    // caseVariants false only the exact key counts (another file of the run differs from it only in case).
    QDateTime LookupInstant(const QString& objectName, bool caseVariants = true) const;

    static quint64 keyHash(QStringView key);
    static quint64 foldedHash(const QString& key);

private:
    struct Entry {
        quint64 hash;
        qint64 msecs; // UTC milliseconds since 1970, or kUnreadable
    };
    static constexpr qint64 kUnreadable = std::numeric_limits<qint64>::min();
    std::optional<qint64> find(const QString& objectName, bool caseVariants) const;

    std::vector<Entry> m_exact;           // sorted by hash
    std::vector<Entry> m_folded;          // sorted by hash
    QHash<quint64, QString> m_unreadable; // key hash -> the text that could not be read
};

// Lists the objects under prefix (all of the bucket when it is empty) into index, as GET_Bucket_FileInfo lists:
// a refused listing shows its message through the host, any other failure gives false without a message.
bool GET_Bucket_FileIndex(RunHost& host, S3StorageService* service, const QString& bucketName, const QString& prefix,
                          ObjectDateIndex& index);

// Lists the bucket and gives the local time of the object whose key is exactly objectName; an invalid
// date-time (0) when it is not there, the listing is refused, or its time cannot be read.
QDateTime GetObjectDate(S3StorageService* service, const QString& bucketName, const QString& objectName);

// Writes the object into a local file (replaced only once the whole object is in). False, writing nothing,
// when the object is missing or empty.
bool DownloadObjectToFile(S3StorageService* service, const QString& bucketName, const QString& objectName,
                          const QString& localPath);
