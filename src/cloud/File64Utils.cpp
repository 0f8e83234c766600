/*
 * Reads a bucket's listing and answers when each listed object was last modified.
 * GET_Bucket_FileInfo fills two parallel string lists that LookupObjectDate scans one by one.
 * GET_Bucket_FileIndex instead streams the listing into an ObjectDateIndex. That index keeps only
 * a 64-bit hash of each key, a hash of its case-folded form and UTC milliseconds, sorted by hash,
 * so a lookup is a binary search; finish() must run after the last add() and before any lookup.
 * Both lookups prefer the exact key and accept a key in other letter case only when exactly one
 * such key is listed.
 */
#include "cloud/File64Utils.h"

#include "cloud/S3StorageService.h"
#include "cloud/S3Time.h"
#include "engine/RunHost.h"
#include "settings/AppError.h"

#include <QTimeZone>

#include <algorithm>

namespace {

// The message of a refused listing, with the service's own words when it gave any.
void showListingRefused(RunHost& host, const QString& bucketName, const S3ResponseInfo& info) {
    // The bucket name is always part of the text; the service's status message is added only when
    // it is not empty.
    QString text = QStringLiteral("GET_Bucket_FileInfo False --- bucketInfo=nil\r\nBucketName = ") + bucketName +
                   QStringLiteral("\r\n") + QStringLiteral("s3Service.ClassName = TAmazonStorageService");
    if (!info.StatusMessage.isEmpty())
        text += QStringLiteral("\r\n") + info.StatusMessage;
    host.ShowMessage(text);
}

} // namespace

bool GET_Bucket_FileInfo(RunHost& host, S3StorageService* service, const QString& bucketName, QStringList& names,
                         QStringList& dates) {
    std::optional<QList<S3ObjectEntry>> listing;
    S3ResponseInfo info;
    try {
        if (!service)
            return false;
        // An empty optional means the service refused the listing; info then holds its status.
        listing = service->GetBucket(bucketName, &info);
    } catch (...) {
        return false;
    }
    // The lists are cleared only after GetBucket returned, so a null service or an exception
    // leaves the caller's lists as they were.
    names.clear();
    dates.clear();
    if (!listing) {
        showListingRefused(host, bucketName, info);
        return false;
    }
    for (const auto& object : *listing) {
        names.append(object.Name);
        dates.append(object.LastModified);
    }
    // A bucket that lists no objects also gives false, with both lists left empty.
    return !names.isEmpty();
}

bool GET_Bucket_FileIndex(RunHost& host, S3StorageService* service, const QString& bucketName, const QString& prefix,
                          ObjectDateIndex& index) {
    S3ResponseInfo info;
    bool listed = false;
    // Filled in a local index and moved into the caller's only on success, so a failure leaves
    // index untouched.
    ObjectDateIndex read;
    try {
        if (!service)
            return false;
        // The callback adds each object unsorted as it arrives; sorting waits for finish().
        listed = service->ListObjects(
            bucketName, prefix, [&read](const S3ObjectEntry& e) { read.add(e.Name, e.LastModified); }, &info);
    } catch (...) {
        return false;
    }
    if (!listed) {
        showListingRefused(host, bucketName, info);
        return false;
    }
    read.finish();
    index = std::move(read);
    // A successful listing with no objects under prefix gives false.
    return index.size() > 0;
}

QDateTime LookupObjectDate(const QString& objectName, const QStringList& names, const QStringList& dates) {
    qsizetype variant = -1;
    int variants = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The first exact match wins at once, even when case variants were seen before it.
        if (names.at(i) == objectName)
            return S3TimeToLocal(dates.value(i));
        // The post-increment counts every case-insensitive match but records only the first.
        // Example: looking up "a.jpg" in ["A.JPG", "A.jpg"] counts 2 variants and gives the absent
        // time; in ["A.JPG"] alone it gives that entry's date.
        if (names.at(i).compare(objectName, Qt::CaseInsensitive) == 0 && variants++ == 0)
            variant = i;
    }
    return variants == 1 ? S3TimeToLocal(dates.value(variant)) : S3AbsentObjectTime();
}

quint64 ObjectDateIndex::keyHash(QStringView key) {
    // Hashes the raw UTF-16 bytes with an explicit seed, so add() and find() agree whatever the
    // process-wide qHash seed is.
    return quint64(qHashBits(key.data(), size_t(key.size()) * sizeof(QChar), size_t(0x9e3779b97f4a7c15ULL)));
}

quint64 ObjectDateIndex::foldedHash(const QString& key) {
    // Case folding gives "Photo.JPG" and "photo.jpg" the same folded hash.
    return keyHash(key.toCaseFolded());
}

ObjectDateIndex::ObjectDateIndex(const QStringList& names, const QStringList& dates) {
    m_exact.reserve(size_t(names.size()));
    m_folded.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        add(names.at(i), dates.value(i));
    finish();
}

void ObjectDateIndex::add(const QString& key, const QString& lastModified) {
    // An unreadable date still enters both vectors under the kUnreadable marker, so the key counts
    // as listed and its error surfaces only on lookup.
    qint64 msecs = kUnreadable;
    try {
        msecs = S3TimeToUtc(lastModified).toMSecsSinceEpoch();
    } catch (const AppError&) {
        // raised only when a file's key meets it
        m_unreadable.insert(keyHash(key), lastModified);
        // The text is stored under both hashes so find() can raise it whether it matched exactly
        // or by case.
        m_unreadable.insert(foldedHash(key), lastModified);
    }
    m_exact.push_back({keyHash(key), msecs});
    m_folded.push_back({foldedHash(key), msecs});
}

void ObjectDateIndex::finish() {
    const auto byHash = [](const Entry& a, const Entry& b) { return a.hash < b.hash; };
    // Equal hashes are kept side by side rather than merged, which lets find() see that two keys
    // fold to the same value.
    std::stable_sort(m_exact.begin(), m_exact.end(), byHash);
    std::stable_sort(m_folded.begin(), m_folded.end(), byHash);
    m_exact.shrink_to_fit();
    m_folded.shrink_to_fit();
}

std::optional<qint64> ObjectDateIndex::find(const QString& objectName, bool caseVariants) const {
    const auto byHash = [](const Entry& e, quint64 h) { return e.hash < h; };
    const quint64 exact = keyHash(objectName);
    quint64 found = exact;
    auto it = std::lower_bound(m_exact.begin(), m_exact.end(), exact, byHash);
    if (it == m_exact.end() || it->hash != exact) {
        if (!caseVariants)
            return std::nullopt;
        const quint64 folded = foldedHash(objectName);
        found = folded;
        it = std::lower_bound(m_folded.begin(), m_folded.end(), folded, byHash);
        // After lower_bound lands on the first entry with the folded hash, a second entry with
        // that hash means several other-case keys, which gives no answer.
        if (it == m_folded.end() || it->hash != folded || (it + 1 != m_folded.end() && (it + 1)->hash == folded))
            return std::nullopt; // not listed, or listed in more than one other case
    }
    if (it->msecs == kUnreadable) {
        const QString text = m_unreadable.value(found);
        // Parsing the stored text again throws S3TimeToUtc's own error for this key; control only
        // reaches the return when that parse does not throw.
        S3TimeToUtc(text.isEmpty() ? QStringLiteral("?") : text); // raises the error of that text
    }
    return it->msecs;
}

QDateTime ObjectDateIndex::Lookup(const QString& objectName) const {
    const auto msecs = find(objectName, true);
    // Lookup always accepts case variants and converts the UTC instant to local time.
    return msecs ? QDateTime::fromMSecsSinceEpoch(*msecs, QTimeZone::utc()).toLocalTime() : S3AbsentObjectTime();
}

QDateTime ObjectDateIndex::LookupInstant(const QString& objectName, bool caseVariants) const {
    const auto msecs = find(objectName, caseVariants);
    // LookupInstant leaves the time in UTC, skipping the local-time conversion.
    return msecs ? QDateTime::fromMSecsSinceEpoch(*msecs, QTimeZone::utc()) : S3AbsentObjectTime();
}

// Only an exact key counts here. A null service, a refused listing, a missing key or an unreadable
// date all give a default, invalid QDateTime rather than an error.
QDateTime GetObjectDate(S3StorageService* service, const QString& bucketName, const QString& objectName) {
    if (!service)
        return {};
    const auto listing = service->GetBucket(bucketName);
    if (!listing)
        return {};
    for (const auto& object : *listing) {
        if (object.Name == objectName) {
            try {
                return S3TimeToLocal(object.LastModified);
            } catch (const AppError&) {
                return {};
            }
        }
    }
    return {};
}

bool DownloadObjectToFile(S3StorageService* service, const QString& bucketName, const QString& objectName,
                          const QString& localPath) {
    if (!service)
        return false;
    // Streamed into place; an empty object counts as missing and leaves the target alone.
    return service->GetObjectToFile(bucketName, objectName, localPath, nullptr, nullptr, true);
}
