#pragma once

#include "cloud/S3ConnectionInfo.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QFileDevice;

// What the service said when it refused a request.
struct S3ResponseInfo {
    int StatusCode = 0;
    QString ErrorCode;    // the service's error code, e.g. SignatureDoesNotMatch
    QString ErrorMessage; // the service's own explanation
    // Code and message together, as shown to the user.
    QString StatusMessage;
};

struct S3BucketEntry {
    QString Name;
    QString CreationDate;
};

// One object of a bucket listing.
struct S3ObjectEntry {
    QString Name;         // the key
    QString LastModified; // the service's UTC text, e.g. 2019-05-01T12:34:56.000Z
    qint64 Size = 0;
    QString StorageClass;
    QString OwnerDisplayName;
    QString ETag;
};

// What the service tells about one stored object.
struct S3ObjectProperties {
    qint64 Size = 0;
    QString ContentType;
    QString LastModified; // HTTP date text
    QString ETag;
    QList<QPair<QString, QString>> Metadata; // user metadata, names without the x-amz-meta- prefix
};

// An S3 REST client on one reused libcurl handle. Requests are signed with Signature Version 4.
// Transport and protocol failures throw AppError; a request the service refuses gives an empty result
// (false, or no value) and fills the S3ResponseInfo. Secrets never appear in any text it produces.
// Single-threaded: a request started while another runs (from an event handler) throws AppError.
class S3StorageService {
public:
    static constexpr qint64 MultipartThreshold = 64LL * 1024 * 1024;
    static constexpr qint64 MinimumPartSize = 16LL * 1024 * 1024;
    static constexpr int MaximumParts = 10000;
    static constexpr int MaximumRetries = 3;

    explicit S3StorageService(const S3ConnectionInfo& info);
    ~S3StorageService();
    S3StorageService(const S3StorageService&) = delete;
    S3StorageService& operator=(const S3StorageService&) = delete;

    const S3ConnectionInfo& ConnectionInfo() const { return m_info; }
    QString StorageEndpoint() const { return m_info.StorageEndpoint(); }

    std::optional<QList<S3BucketEntry>> ListBuckets(S3ResponseInfo* response = nullptr);
    // Every object of the bucket (all pages), in the service's order.
    std::optional<QList<S3ObjectEntry>> GetBucket(const QString& bucket, S3ResponseInfo* response = nullptr,
                                                  const QString& prefix = {});
    // The same, handed over one object at a time as the pages come, so that a large bucket is not held whole.
    bool ListObjects(const QString& bucket, const QString& prefix,
                     const std::function<void(const S3ObjectEntry&)>& each, S3ResponseInfo* response = nullptr);
    bool GetObject(const QString& bucket, const QString& key, QByteArray& data, S3ResponseInfo* response = nullptr,
                   S3ObjectProperties* properties = nullptr);
    // Streams the object into a temporary file beside path and renames it into place when complete; a refused
    // or failed download leaves path as it was. With keepTargetWhenEmpty an empty object gives false too.
    bool GetObjectToFile(const QString& bucket, const QString& key, const QString& path,
                         S3ResponseInfo* response = nullptr, S3ObjectProperties* properties = nullptr,
                         bool keepTargetWhenEmpty = false);
    // Streams the object into an open file (written from its start; a retry starts it again). The caller
    // decides what becomes of the file when this fails.
    bool GetObjectToDevice(const QString& bucket, const QString& key, QFileDevice& sink,
                           S3ResponseInfo* response = nullptr, S3ObjectProperties* properties = nullptr);
    bool HeadObject(const QString& bucket, const QString& key, S3ObjectProperties& properties,
                    S3ResponseInfo* response = nullptr);
    // Metadata entries are name=value texts sent as x-amz-meta-<name>; an entry named Content-Type also
    // becomes the object's content type. Objects are stored private. An empty bucket or key sends nothing.
    bool UploadObject(const QString& bucket, const QString& key, const QByteArray& content, const QStringList& metadata,
                      S3ResponseInfo* response = nullptr);
    // Streamed from the file through a ParallelUploads pool of one: above MultipartThreshold in parts, so memory
    // does not grow with the file; a file that changes while it goes up is sent again; the object carries the
    // file's modification time. The progress callback and the stop flag of this client apply.
    bool UploadFile(const QString& bucket, const QString& key, const QString& path, const QStringList& metadata,
                    S3ResponseInfo* response = nullptr);
    // One PUT of the first size bytes of a file, streamed; for ParallelUploads.
    bool PutFile(const QString& bucket, const QString& key, const QString& path, qint64 size,
                 const QStringList& metadata, S3ResponseInfo* response = nullptr);
    // The steps of a multipart upload, for callers that send parts side by side. Parts stream from the file.
    // An initiate whose first answer was lost and that was sent again leaves an upload behind on the service:
    // that one is found in the service's list of unfinished uploads and aborted here.
    std::optional<QString> InitiateMultipartUpload(const QString& bucket, const QString& key,
                                                   const QStringList& metadata, S3ResponseInfo* response = nullptr);
    // The part's ETag, or no value when refused.
    std::optional<QByteArray> UploadPart(const QString& bucket, const QString& key, const QString& uploadId,
                                         int partNumber, const QString& path, qint64 offset, qint64 length,
                                         S3ResponseInfo* response = nullptr);
    bool CompleteMultipartUpload(const QString& bucket, const QString& key, const QString& uploadId,
                                 const QList<QByteArray>& etags, S3ResponseInfo* response = nullptr);
    // Best effort: the parts of an unfinished upload would otherwise be kept (and billed) by the service. True
    // when the upload is gone (also when the service no longer knows it).
    bool AbortMultipartUpload(const QString& bucket, const QString& key, const QString& uploadId);
    struct MultipartUploadEntry {
        QString Key;
        QString UploadId;
        QString Initiated; // the service's UTC text
    };
    // The unfinished multipart uploads under a prefix (all pages); no value when refused.
    std::optional<QList<MultipartUploadEntry>> ListMultipartUploads(const QString& bucket, const QString& prefix,
                                                                    S3ResponseInfo* response = nullptr);
    bool CreateBucket(const QString& bucket, S3ResponseInfo* response = nullptr);
    bool DeleteBucket(const QString& bucket, S3ResponseInfo* response = nullptr);
    bool DeleteObject(const QString& bucket, const QString& key, S3ResponseInfo* response = nullptr);

    // Called during long transfers with the bytes moved so far and the total, so a caller can keep its window
    // responsive. It must not start another request on this client.
    using ProgressCallback = std::function<void(qint64 done, qint64 total)>;
    void SetProgressCallback(ProgressCallback callback) { m_progress = std::move(callback); }
    // While the flag is set (from any thread) the request under way stops at once and throws AppError, and no
    // retry starts.
    void SetStopFlag(const std::atomic<bool>* flag) { m_stop = flag; }

    // Where a request for bucket and key goes: host (with port) and the encoded path.
    struct Address {
        QByteArray host;
        QByteArray path;
    };
    static bool UsesPathStyle(const S3ConnectionInfo& info, const QString& bucket);
    static Address AddressOf(const S3ConnectionInfo& info, const QString& bucket, const QString& key);
    static qint64 PartSizeFor(qint64 fileSize);

    struct Request;
    struct Response;

private:
    Response perform(const Request& request);
    Response performOnce(const Request& request, bool& transient, QString& transportError);
    void abortOrphanedUploads(const QString& bucket, const QString& key, const QString& uploadId, qint64 initiateMs);
    bool stopping() const { return m_stop && m_stop->load(); }

    S3ConnectionInfo m_info;
    void* m_curl = nullptr;
    bool m_busy = false;
    ProgressCallback m_progress;
    const std::atomic<bool>* m_stop = nullptr;
};
