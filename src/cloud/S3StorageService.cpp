/*
 * Implements an S3 client over one reusable libcurl handle. Each public operation fills a Request
 * with the bucket, key, decoded query, extra headers, body source and payload hash, then calls
 * perform. perform runs attempts with backoff and stop checks, and performOnce signs each attempt
 * with AWS Signature Version 4 and drives curl through callbacks that share a per-attempt
 * Transfer. The resulting Response is either turned into an S3ResponseInfo refusal from the
 * service's Error XML, or parsed with pugixml and reported as OK. Only one request may run on an
 * instance at a time: m_busy enforces this, and m_progress and m_stop are read during every
 * transfer.
 */
#include "cloud/S3StorageService.h"

#include "cloud/ParallelUploads.h"
#include "cloud/S3RequestParts.h"
#include "cloud/S3Signer.h"
#include "settings/AppError.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <pugixml.hpp>

#include <algorithm>
#include <exception>
#include <mutex>
#include <type_traits>

namespace {
// Below this a body goes out at once: waiting a round trip for "100 Continue" costs a small upload more than
// sending it to a server that refuses it. Large parts still ask first.
constexpr qint64 kExpectContinueMinimum = 4LL * 1024 * 1024;
// A transfer slower than this many bytes a second for the connection's StallSeconds counts as stalled and is
// retried; with the retries a server that stops answering is given up in under a minute.
constexpr long kLowSpeedLimit = 1024;
// A service that joins the parts of a large upload may say nothing until it is done (real S3 sends spaces
// meanwhile, S3-compatible servers often do not).
constexpr long kCompleteQuietSeconds = 120;
// Bounds only the TCP and TLS connection set-up; once connected, a stalled transfer is caught by
// the low-speed limits instead.
constexpr long kConnectSeconds = 10;
// Message of the AppError that perform throws whenever it sees a stop before or after an attempt.
const QString kStoppedText = QStringLiteral("S3 への転送を中止しました");
} // namespace

// One HTTP request as the public methods describe it; performOnce adds the signing headers, so
// callers set only what is specific to the operation.
struct S3StorageService::Request {
    // Only HEAD, PUT and POST get special curl set-up; any other method besides GET is sent as a
    // custom request.
    QByteArray method = "GET";
    QString bucket;
    QString key;
    // Pairs are decoded text; S3Signer::CanonicalQuery encodes and sorts them for both the URL and
    // the signature.
    QList<QPair<QString, QString>> query;
    // Extra headers to send and sign; performOnce appends content-md5, host, x-amz-date and
    // x-amz-content-sha256 after these.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body: bytes in memory, or a range of a file read as it is sent.
    const QByteArray* bytes = nullptr;
    // Used only when bytes is null; the file is opened per attempt and read from fileOffset on.
    QString filePath;
    qint64 fileOffset = 0;
    // Number of body bytes to send from either source; readBody stops there, and it becomes the
    // upload's Content-Length.
    qint64 length = 0;
    // Hex SHA-256 of exactly the bytes sent; when empty, performOnce signs the hash of an empty
    // body, which only fits a request without a body.
    QByteArray payloadHash;
    QByteArray contentMd5; // base64; sent and signed when set
    // A successful response's body goes here instead of memory.
    QFileDevice* sink = nullptr;
    // Lets the progress callback reach m_progress for this request; a stop is still honoured when
    // this is false.
    bool reportProgress = false;
    // How slow a transfer may be, and for how long (0: the connection's StallSeconds), before it counts as
    // stalled.
    long lowSpeedLimit = kLowSpeedLimit;
    // Above zero, overrides the connection's StallSeconds for this request only.
    long lowSpeedSeconds = 0;
};

// What one attempt yielded: status 0 when no HTTP answer arrived, the reason phrase, and the body
// unless it went to the request's sink.
struct S3StorageService::Response {
    long status = 0;
    QByteArray reason;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    // Set by perform to the number of attempts made; InitiateMultipartUpload treats a value above
    // 1 as a sign that an earlier attempt may have created an upload.
    int attempts = 1;

    // Linear search returning the first match; the name must be passed in lower case, and an
    // absent header yields an empty array.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [n, v] : headers)
            if (n == name)
                return v;
        return {};
    }
    // Only 2xx counts as success; redirects are not followed, so a 3xx reaches callers as a
    // refusal.
    bool ok() const { return status >= 200 && status < 300; }
};

namespace {

// curl_easy_setopt reads its value by the option's type; the value types it accepts, so a plain int cannot
// slip through where libcurl reads a long.
template <typename T> CURLcode CurlSetOption(CURL* curl, CURLoption option, T value) {
    // Rejects int, bool and similar at compile time, because libcurl's variadic setter would read
    // the wrong width for them.
    static_assert(std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> || std::is_pointer_v<T> ||
                      std::is_null_pointer_v<T>,
                  "libcurl options take a long, a curl_off_t or a pointer");
    return curl_easy_setopt(curl, option, value);
}

using namespace s3parts;

// Callbacks handed to curl; each receives the attempt's Transfer (or, for addCaFile, the CA path)
// as its user pointer.
size_t writeToResponse(char* data, size_t size, size_t count, void* user);
size_t readBody(char* data, size_t size, size_t count, void* user);
int seekBody(void* user, curl_off_t offset, int origin);
size_t collectHeader(char* data, size_t size, size_t count, void* user);
int reportProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
CURLcode addCaFile(CURL*, void* sslContext, void* user);

// State shared by performOnce and the curl callbacks for one attempt. It lives on performOnce's
// stack, so the pointers handed to curl are valid only during curl_easy_perform.
struct Transfer {
    CURL* curl = nullptr;
    const S3StorageService::Request* request = nullptr;
    S3StorageService::Response* response = nullptr;
    // Null when the body is in memory or there is none.
    QFile* bodyFile = nullptr;
    // Offset within the body, not within the file, of the next byte to send; seekBody moves it
    // back when libcurl rewinds.
    qint64 bodyPos = 0;
    // These two flags record why a callback made curl fail, so that performOnce can throw a file
    // error instead of reporting a generic curl code.
    bool readFailed = false;
    bool sinkFailed = false;
    const S3StorageService::ProgressCallback* progress = nullptr;
    const std::atomic<bool>* stop = nullptr;
    // Caught in reportProgress because no C++ exception may unwind through libcurl's C frames.
    std::exception_ptr callbackError; // an error of the progress callback, raised again once curl returns
};

// Looks up the status code for each chunk to decide whether the bytes belong to the sink or to the
// in-memory body.
size_t writeToResponse(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    // Only a successful answer goes to the sink; an error body stays in memory so that fillRefusal
    // can read its XML.
    if (t->request->sink && status >= 200 && status < 300) {
        if (t->request->sink->write(data, qint64(n)) != qint64(n)) {
            t->sinkFailed = true;
            // Returning less than n makes libcurl fail the transfer with a write error; the flag
            // lets performOnce name the file instead.
            return 0;
        }
        return n;
    }
    t->response->body.append(data, qsizetype(n));
    return n;
}

// Hands out at most length − bodyPos bytes. For example, with length 10, bodyPos 8 and a 16 KiB
// buffer, it copies 2 bytes and the next call returns 0, which ends the body.
size_t readBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const qint64 left = t->request->length - t->bodyPos;
    const qint64 n = qMin<qint64>(left, qint64(size * count));
    if (n <= 0)
        return 0;
    if (t->request->bytes) {
        memcpy(data, t->request->bytes->constData() + t->bodyPos, size_t(n));
    } else {
        // Seeks on every call because seekBody only moves bodyPos. For example, fileOffset 8 MiB
        // and bodyPos 100 reads from byte 8 MiB + 100 of the file.
        if (!t->bodyFile->seek(t->request->fileOffset + t->bodyPos) || t->bodyFile->read(data, n) != n) {
            t->readFailed = true;
            // Makes libcurl stop the transfer at once instead of sending a short body.
            return CURL_READFUNC_ABORT;
        }
    }
    t->bodyPos += n;
    return size_t(n);
}

// Accepts only absolute positions within the body, 0 to length; any other request is reported as
// impossible to libcurl.
int seekBody(void* user, curl_off_t offset, int origin) {
    auto* t = static_cast<Transfer*>(user);
    if (origin != SEEK_SET || offset < 0 || offset > t->request->length)
        return CURL_SEEKFUNC_CANTSEEK;
    t->bodyPos = offset;
    return CURL_SEEKFUNC_OK;
}

// Called once per header line, including the status line and the blank line that ends the headers;
// the blank line has no colon and is ignored.
size_t collectHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line (after 100 Continue): forget what came before.
        t->response->headers.clear();
        const auto sp1 = line.indexOf(' ');
        const auto sp2 = sp1 < 0 ? -1 : line.indexOf(' ', sp1 + 1);
        // The reason is whatever follows the second space. For "HTTP/1.1 404 Not Found", sp1 is 8,
        // sp2 is 12 and the reason is "Not Found"; an HTTP/2 line such as "HTTP/2 200" has no
        // second space and gives an empty reason.
        t->response->reason = sp2 < 0 ? QByteArray() : line.mid(sp2 + 1);
    } else if (const auto colon = line.indexOf(':'); colon > 0) {
        // Names are lower-cased here, so Response::header and readProperties compare against
        // lower-case names only.
        t->response->headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return n;
}

// Returning non-zero makes libcurl abort the transfer; this happens both on a stop and when the
// user callback throws.
int reportProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(user);
    if (t->stop && t->stop->load())
        return 1;
    // Nothing may unwind through curl: an error of the callback stops the transfer and is raised afterwards.
    try {
        if (t->request->reportProgress && t->progress && *t->progress) {
            // Upload totals take precedence because a PUT or POST reports its sending; a GET has
            // ulTotal 0 and reports the download instead.
            if (ulTotal > 0)
                (*t->progress)(qint64(ulNow), qint64(ulTotal));
            else if (dlTotal > 0)
                (*t->progress)(qint64(dlNow), qint64(dlTotal));
        }
    } catch (...) {
        t->callbackError = std::current_exception();
        return 1;
    }
    return 0;
}

// The configured CA file is added to the trust store curl has already loaded, never in its place.
CURLcode addCaFile(CURL*, void* sslContext, void* user) {
    // Points at performOnce's caFile, which outlives the transfer; curl calls this while setting
    // up TLS.
    const auto* path = static_cast<const QByteArray*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    // X509_STORE_load_file returns 1 on success; any other result makes curl fail the connection
    // with a CA-file error.
    if (!store || X509_STORE_load_file(store, path->constData()) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

// Transport failures where sending the same request again may succeed: timeouts (including
// low-speed stalls), broken sends or receives, empty or short replies, and HTTP/2 stream errors.
// Failures such as DNS or connect errors, certificate problems or an aborted callback are final.
bool isTransient(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return true;
    default:
        return false;
    }
}

// Answers the service documents as worth sending again after a pause: its own errors, throttling, and a 400
// RequestTimeout (the connection went idle while the body was being sent).
bool isRetryableAnswer(const S3StorageService::Response& r) {
    // Server errors and gateway failures are retried whatever their body says.
    switch (r.status) {
    case 500:
    case 502:
    case 503:
    case 504:
        return true;
    case 400:
    case 429: {
        pugi::xml_document doc;
        // A 429 stays retryable without a readable body; a 400 is retried only when its Error Code
        // names a timeout or throttling.
        if (r.body.isEmpty() || !doc.load_buffer(r.body.constData(), size_t(r.body.size())))
            return r.status == 429;
        const QString code = xmlText(doc.child("Error"), "Code");
        return r.status == 429 || code == QLatin1String("RequestTimeout") || code == QLatin1String("SlowDown") ||
               code == QLatin1String("Throttling") || code == QLatin1String("ThrottlingException") ||
               code == QLatin1String("RequestThrottled") || code == QLatin1String("TooManyRequestsException");
    }
    default:
        return false;
    }
}

// Overwrites the status and error fields from the Error XML and leaves the other fields of info as
// they were, unlike clearResponse, which resets everything.
void fillRefusal(S3ResponseInfo* info, const S3StorageService::Response& r) {
    if (!info)
        return;
    info->StatusCode = int(r.status);
    info->ErrorCode.clear();
    info->ErrorMessage.clear();
    pugi::xml_document doc;
    if (!r.body.isEmpty() && doc.load_buffer(r.body.constData(), size_t(r.body.size()))) {
        const auto error = doc.child("Error");
        info->ErrorCode = xmlText(error, "Code");
        info->ErrorMessage = xmlText(error, "Message");
    }
    // Falls back to the reason phrase when no XML is present. For example, a HEAD that gets a 404
    // has no body, giving "Not Found (HTTP 404)"; over HTTP/2 the reason is empty, so the code is
    // empty too.
    if (info->ErrorCode.isEmpty())
        info->ErrorCode = QString::fromLatin1(r.reason);
    info->StatusMessage =
        info->ErrorMessage.isEmpty()
            ? QStringLiteral("%1 (HTTP %2)").arg(info->ErrorCode).arg(r.status)
            : QStringLiteral("%1: %2 (HTTP %3)").arg(info->ErrorCode, info->ErrorMessage).arg(r.status);
}

// A request that names no bucket or no key is refused here: it would address something else entirely
// (a key-less DELETE deletes the bucket).
bool refuseIncomplete(S3ResponseInfo* info, const QString& bucket, const QString* key) {
    // The bucket is always required, but the key is checked only when a pointer is passed: listing
    // and bucket operations pass nullptr.
    if (!bucket.isEmpty() && (!key || !key->isEmpty()))
        return false;
    if (info) {
        *info = S3ResponseInfo();
        info->ErrorCode = QStringLiteral("InvalidArgument");
        info->ErrorMessage =
            bucket.isEmpty() ? QStringLiteral("バケット名がありません") : QStringLiteral("オブジェクト名がありません");
        info->StatusMessage = info->ErrorCode + QStringLiteral(": ") + info->ErrorMessage;
    }
    return true;
}

// Resets every field, so no code or message from an earlier failure remains.
void clearResponse(S3ResponseInfo* info, const S3StorageService::Response& r) {
    if (!info)
        return;
    *info = S3ResponseInfo();
    info->StatusCode = int(r.status);
    info->StatusMessage = QStringLiteral("OK (HTTP %1)").arg(r.status);
}

// The outcome of a request that returns no data: the refusal or the cleared status, and whether it was stored.
bool reportOutcome(S3ResponseInfo* info, const S3StorageService::Response& r) {
    if (!r.ok()) {
        fillRefusal(info, r);
        return false;
    }
    clearResponse(info, r);
    return true;
}

// Resets *p and then maps the headers onto it; a repeated single-valued header keeps its last
// value, and a malformed content-length becomes 0.
void readProperties(const S3StorageService::Response& r, S3ObjectProperties* p) {
    if (!p)
        return;
    *p = S3ObjectProperties();
    for (const auto& [name, value] : r.headers) {
        if (name == "content-length")
            p->Size = value.toLongLong();
        else if (name == "content-type")
            p->ContentType = QString::fromLatin1(value);
        else if (name == "last-modified")
            p->LastModified = QString::fromLatin1(value);
        else if (name == "etag")
            p->ETag = QString::fromLatin1(value);
        else if (name.startsWith("x-amz-meta-"))
            p->Metadata.append({QString::fromLatin1(name.mid(11)), decodeHeaderValue(value)});
    }
}

} // namespace

// Creates the single curl handle reused by every request of this instance, so TCP and TLS
// connections can carry over between requests.
S3StorageService::S3StorageService(const S3ConnectionInfo& info) : m_info(info) {
    // libcurl's global set-up, once for the process, before the first handle.
    static std::once_flag curlReady;
    // curl_global_init must run before any handle exists and is not itself thread-safe; call_once
    // covers services constructed on several threads.
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_curl = curl_easy_init();
    if (!m_curl)
        throw AppError(QStringLiteral("S3 クライアントを初期化できません"));
}

S3StorageService::~S3StorageService() {
    curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

// Chooses path-style addressing for a bucket-less request or when PathStyle is 1. With PathStyle
// −1, path style is also used when the endpoint is not a recognised service endpoint. Otherwise
// virtual-host style is used unless isDnsSafeBucket rejects the name, and it is told whether the
// connection is https.
bool S3StorageService::UsesPathStyle(const S3ConnectionInfo& info, const QString& bucket) {
    if (bucket.isEmpty())
        return true;
    if (info.PathStyle == 1)
        return true;
    if (info.PathStyle == -1 && !isServiceEndpoint(info.Endpoint))
        return true;
    return !isDnsSafeBucket(bucket, info.Protocol.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0);
}

// Builds the host and the encoded path that performOnce both requests and signs. For example,
// bucket "photos" with key "trip/a b.jpg" gives, in path style, the endpoint host and
// "/photos/trip/a%20b.jpg". In virtual-host style it gives host "photos." plus the endpoint and
// path "/trip/a%20b.jpg".
S3StorageService::Address S3StorageService::AddressOf(const S3ConnectionInfo& info, const QString& bucket,
                                                      const QString& key) {
    Address a;
    const QByteArray encodedKey = S3UriEncode(key, true);
    if (bucket.isEmpty()) {
        a.host = info.Endpoint.toLatin1();
        a.path = "/";
    } else if (UsesPathStyle(info, bucket)) {
        a.host = info.Endpoint.toLatin1();
        // The bucket is encoded without keeping "/", so a slash cannot split it into two path
        // segments.
        a.path = "/" + S3UriEncode(bucket, false);
        if (!key.isEmpty())
            a.path += "/" + encodedKey;
    } else {
        a.host = bucket.toLatin1() + "." + info.Endpoint.toLatin1();
        a.path = "/" + encodedKey;
    }
    return a;
}

// Doubles the part size until the rounded-up part count fits MaximumParts. For example, a file
// needing 1.5 × MaximumParts parts at the minimum size needs 0.75 × MaximumParts after one
// doubling. A zero-byte file gets MinimumPartSize.
qint64 S3StorageService::PartSizeFor(qint64 fileSize) {
    qint64 part = MinimumPartSize;
    while ((fileSize + part - 1) / part > MaximumParts)
        part *= 2;
    return part;
}

// Runs a request with retries. m_busy rejects a nested or concurrent call, because every call
// shares one curl handle, and Release clears the flag on every exit, exceptions included.
S3StorageService::Response S3StorageService::perform(const Request& request) {
    if (m_busy)
        throw AppError(QStringLiteral("S3 への別の要求を処理中です。終わってからもう一度お試しください"));
    m_busy = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{m_busy};

    // Attempt numbers run from 0 to MaximumRetries, so at most MaximumRetries + 1 tries are made.
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0) {
            // 1 s, 2 s, 4 s by default, in slices so that a stop is not kept waiting
            const unsigned long pause = static_cast<unsigned long>(std::max(0, m_info.RetryMilliseconds))
                                        << (attempt - 1);
            for (unsigned long slept = 0; slept < pause && !stopping(); slept += 50)
                QThread::msleep(std::min(50UL, pause - slept));
        }
        if (stopping())
            throw AppError(kStoppedText);
        bool transient = false;
        QString transportError;
        if (request.sink) {
            // A retry starts the download again from the first byte.
            if (!request.sink->seek(0) || !request.sink->resize(0))
                throw AppError(QStringLiteral("ファイル %1 に書き込めません").arg(request.sink->fileName()));
        }
        // Each attempt is signed afresh inside performOnce, so a retry after a long pause carries
        // a current x-amz-date.
        Response response = performOnce(request, transient, transportError);
        response.attempts = attempt + 1;
        if (stopping())
            throw AppError(kStoppedText);
        // A transport failure is retried only when isTransient allows it and tries remain;
        // otherwise it is thrown, never returned.
        if (!transportError.isEmpty()) {
            if (transient && attempt < MaximumRetries)
                continue;
            throw AppError(transportError);
        }
        // On the last try a retryable answer is returned as it is, so callers report it as a
        // refusal.
        if (isRetryableAnswer(response) && attempt < MaximumRetries)
            continue;
        return response;
    }
}

// Sends one signed attempt. A curl failure goes into transient and transportError, while callback
// and file failures are thrown; any HTTP status, error or not, comes back in the Response.
S3StorageService::Response S3StorageService::performOnce(const Request& request, bool& transient,
                                                         QString& transportError) {
    CURL* curl = static_cast<CURL*>(m_curl);
    // Since the reset clears every option of the previous request, such as UPLOAD or NOBODY, each
    // option this attempt needs is set again below.
    curl_easy_reset(curl); // keeps the open connection for the next request

    const Address address = AddressOf(m_info, request.bucket, request.key);
    // Any protocol other than "http" is treated as https.
    const QByteArray scheme =
        m_info.Protocol.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? "http" : "https";
    const QByteArray canonicalQuery = S3Signer::CanonicalQuery(request.query);
    // The URL carries the same canonical query that is signed, so the server recomputes the same
    // string to sign.
    QByteArray url = scheme + "://" + address.host + address.path;
    if (!canonicalQuery.isEmpty())
        url += "?" + canonicalQuery;

    S3SigningInput sign;
    sign.method = request.method;
    sign.canonicalUri = address.path;
    sign.query = request.query;
    sign.region = m_info.Region.toLatin1();
    sign.amzDate = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    // The same value is signed and sent as x-amz-content-sha256.
    sign.payloadHash = request.payloadHash.isEmpty() ? Sha256Hex(QByteArray()) : request.payloadHash;
    sign.headers = request.headers;
    if (!request.contentMd5.isEmpty())
        sign.headers.append({"content-md5", request.contentMd5});
    // host, x-amz-date and x-amz-content-sha256 go both into the signature and onto the wire from
    // this single list, so the two cannot differ.
    sign.headers.append({"host", address.host});
    sign.headers.append({"x-amz-date", sign.amzDate});
    sign.headers.append({"x-amz-content-sha256", sign.payloadHash});
    // Built per attempt from the account name and key held in the connection info.
    const S3Signer signer(m_info.AccountName.toUtf8(), m_info.AccountKey.toUtf8());

    curl_slist* headerList = nullptr;
    for (const auto& [name, value] : sign.headers)
        headerList = curl_slist_append(headerList, (name + ": " + value).constData());
    // The Authorization header is added after signing and is not itself among the signed headers.
    headerList = curl_slist_append(headerList, ("Authorization: " + signer.Authorization(sign)).constData());
    const bool hasBody = request.bytes || !request.filePath.isEmpty();
    // An empty "Expect:" removes the header libcurl would add, so small bodies are sent without
    // waiting for "100 Continue".
    if (hasBody && request.length < kExpectContinueMinimum)
        headerList = curl_slist_append(headerList, "Expect:"); // unsigned: only tells libcurl not to wait

    Response response;
    SourceFile bodyFile;
    Transfer t;
    t.curl = curl;
    t.request = &request;
    t.response = &response;
    t.progress = &m_progress;
    t.stop = m_stop;
    // Opening the file per attempt means a retry reads it afresh; a failure to open is thrown
    // before any transfer and frees the header list first.
    if (!request.filePath.isEmpty()) {
        if (!bodyFile.open(request.filePath)) {
            curl_slist_free_all(headerList);
            throw AppError(QStringLiteral("ファイル %1 を読み込めません").arg(request.filePath));
        }
        t.bodyFile = &bodyFile.file();
    }
    // libcurl writes a detailed message here on failure, which is preferred over
    // curl_easy_strerror below.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray caFile = m_info.CaFile.isEmpty() ? QByteArray() : QFile::encodeName(m_info.CaFile);

    CurlSetOption(curl, CURLOPT_URL, url.constData());
    // The path goes out as it was signed: libcurl would otherwise remove "." and ".." segments of a key.
    CurlSetOption(curl, CURLOPT_PATH_AS_IS, 1L);
    CurlSetOption(curl, CURLOPT_HTTPHEADER, headerList);
    CurlSetOption(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for its timeouts, which a multi-threaded program cannot
    // allow.
    CurlSetOption(curl, CURLOPT_NOSIGNAL, 1L);
    CurlSetOption(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    // A transfer below lowSpeedLimit bytes a second for this many seconds ends with
    // CURLE_OPERATION_TIMEDOUT, which isTransient lets perform retry.
    CurlSetOption(curl, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedLimit);
    CurlSetOption(curl, CURLOPT_LOW_SPEED_TIME,
                  request.lowSpeedSeconds > 0 ? request.lowSpeedSeconds : long(m_info.StallSeconds));
    // The peer certificate and the host name are both verified; a configured CaFile only adds
    // trust anchors through addCaFile.
    CurlSetOption(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    CurlSetOption(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Restricts the handle to http and https, whatever the URL says.
    CurlSetOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!caFile.isEmpty()) {
        CurlSetOption(curl, CURLOPT_SSL_CTX_FUNCTION, addCaFile);
        CurlSetOption(curl, CURLOPT_SSL_CTX_DATA, &caFile);
    }
    CurlSetOption(curl, CURLOPT_WRITEFUNCTION, writeToResponse);
    CurlSetOption(curl, CURLOPT_WRITEDATA, &t);
    CurlSetOption(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    CurlSetOption(curl, CURLOPT_HEADERDATA, &t);
    // The callback is installed whenever there is a stop flag, even without progress, so that a
    // stop can break into a running transfer.
    if ((request.reportProgress && m_progress) || m_stop) {
        CurlSetOption(curl, CURLOPT_NOPROGRESS, 0L);
        CurlSetOption(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
        CurlSetOption(curl, CURLOPT_XFERINFODATA, &t);
    }

    if (request.method == "HEAD") {
        // NOBODY makes libcurl send HEAD and read no body; the headers still reach collectHeader.
        CurlSetOption(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method == "PUT" || request.method == "POST") {
        // UPLOAD alone makes a PUT; CUSTOMREQUEST turns it into a POST when needed. Without a
        // body, Content-Length is 0.
        CurlSetOption(curl, CURLOPT_UPLOAD, 1L);
        CurlSetOption(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
        CurlSetOption(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(hasBody ? request.length : 0));
        CurlSetOption(curl, CURLOPT_READFUNCTION, readBody);
        CurlSetOption(curl, CURLOPT_READDATA, &t);
        CurlSetOption(curl, CURLOPT_SEEKFUNCTION, seekBody);
        CurlSetOption(curl, CURLOPT_SEEKDATA, &t);
    } else if (request.method != "GET") {
        CurlSetOption(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }

    const CURLcode code = curl_easy_perform(curl);
    // Read even after a failure; it stays 0 when no status line arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // The header list and error buffer die when this function returns, but the handle lives on, so
    // curl must no longer point at them.
    CurlSetOption(curl, CURLOPT_HTTPHEADER, nullptr);
    CurlSetOption(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headerList);

    // Callback and file errors are checked before the curl code because they cause that code, and
    // their message is the more specific one.
    if (t.callbackError)
        std::rethrow_exception(t.callbackError);
    if (t.readFailed)
        throw AppError(QStringLiteral("ファイル %1 を読み込めません").arg(request.filePath));
    if (t.sinkFailed)
        throw AppError(QStringLiteral("ファイル %1 に書き込めません").arg(request.sink->fileName()));
    // Only a transport failure sets these; an HTTP error status returns normally in the Response.
    if (code != CURLE_OK) {
        transient = isTransient(code);
        const QString detail =
            errorBuffer[0] ? QString::fromLocal8Bit(errorBuffer) : QString::fromLatin1(curl_easy_strerror(code));
        transportError = QStringLiteral("S3 サーバー %1 と通信できません（%2）")
                             .arg(QString::fromLatin1(address.host), detail.trimmed());
    }
    return response;
}

// With no bucket, AddressOf sends the GET to "/" on the endpoint itself.
std::optional<QList<S3BucketEntry>> S3StorageService::ListBuckets(S3ResponseInfo* info) {
    Request request;
    const Response r = perform(request);
    if (!r.ok()) {
        fillRefusal(info, r);
        return std::nullopt;
    }
    pugi::xml_document doc;
    const auto root = parseXml(doc, r.body, "ListAllMyBucketsResult", "ListBuckets");
    QList<S3BucketEntry> buckets;
    for (const auto& b : root.child("Buckets").children("Bucket"))
        buckets.append({xmlText(b, "Name"), xmlText(b, "CreationDate")});
    clearResponse(info, r);
    return buckets;
}

// Gathers every page of ListObjects into one list; nothing is returned on a refusal.
std::optional<QList<S3ObjectEntry>> S3StorageService::GetBucket(const QString& bucket, S3ResponseInfo* info,
                                                                const QString& prefix) {
    QList<S3ObjectEntry> objects;
    if (!ListObjects(
            bucket, prefix, [&objects](const S3ObjectEntry& e) { objects.append(e); }, info))
        return std::nullopt;
    return objects;
}

// Lists with ListObjectsV2, page by page, calling each once per object. The loop follows
// NextContinuationToken until IsTruncated is false, and a refusal on any page stops the listing
// with false, after some objects may already have been passed on.
bool S3StorageService::ListObjects(const QString& bucket, const QString& prefix,
                                   const std::function<void(const S3ObjectEntry&)>& each, S3ResponseInfo* info) {
    if (refuseIncomplete(info, bucket, nullptr))
        return false;
    QString token;
    for (;;) {
        Request request;
        request.bucket = bucket;
        request.query = {{QStringLiteral("list-type"), QStringLiteral("2")},
                         {QStringLiteral("fetch-owner"), QStringLiteral("true")},
                         {QStringLiteral("encoding-type"), QStringLiteral("url")}};
        if (!prefix.isEmpty())
            request.query.append({QStringLiteral("prefix"), prefix});
        if (!token.isEmpty())
            request.query.append({QStringLiteral("continuation-token"), token});
        const Response r = perform(request);
        if (!r.ok()) {
            fillRefusal(info, r);
            return false;
        }
        pugi::xml_document doc;
        const auto root = parseXml(doc, r.body, "ListBucketResult", "ListObjectsV2");
        // Read from the answer rather than assumed, since a service may ignore encoding-type;
        // listedKey decodes the key only when the answer says it is encoded.
        const bool urlEncoded = xmlText(root, "EncodingType").compare(QLatin1String("url"), Qt::CaseInsensitive) == 0;
        // Reused across objects; all six fields are overwritten before each call.
        S3ObjectEntry e;
        for (const auto& c : root.children("Contents")) {
            e.Name = listedKey(c, urlEncoded);
            e.LastModified = xmlText(c, "LastModified");
            e.Size = c.child("Size").text().as_llong();
            e.StorageClass = xmlText(c, "StorageClass");
            e.OwnerDisplayName = xmlText(c.child("Owner"), "DisplayName");
            e.ETag = xmlText(c, "ETag");
            each(e);
        }
        // A missing IsTruncated reads as false and ends the listing.
        if (!root.child("IsTruncated").text().as_bool()) {
            clearResponse(info, r);
            return true;
        }
        const QString next = xmlText(root, "NextContinuationToken");
        // An empty or repeated token would make the loop run forever, so it is treated as an
        // unreadable answer.
        if (next.isEmpty() || next == token)
            throw AppError(QStringLiteral("S3 サーバーの応答を読み取れません（ListObjectsV2 の続きがありません）"));
        token = next;
    }
}

bool S3StorageService::GetObject(const QString& bucket, const QString& key, QByteArray& data, S3ResponseInfo* info,
                                 S3ObjectProperties* properties) {
    // Cleared first, so data is empty after any refusal or exception.
    data.clear();
    if (refuseIncomplete(info, bucket, &key))
        return false;
    Request request;
    request.bucket = bucket;
    request.key = key;
    Response r = perform(request);
    if (!r.ok()) {
        fillRefusal(info, r);
        return false;
    }
    data = std::move(r.body);
    readProperties(r, properties);
    clearResponse(info, r);
    return true;
}

// Downloads through a QSaveFile, so the target is replaced only by commit and a refusal leaves an
// existing file untouched. With keepTargetWhenEmpty, an empty object also leaves the target alone
// and returns false while info still reads OK, and properties stay unset.
bool S3StorageService::GetObjectToFile(const QString& bucket, const QString& key, const QString& path,
                                       S3ResponseInfo* info, S3ObjectProperties* properties, bool keepTargetWhenEmpty) {
    if (refuseIncomplete(info, bucket, &key))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("ファイル %1 を作成できません").arg(path));
    Request request;
    request.bucket = bucket;
    request.key = key;
    request.sink = &file;
    request.reportProgress = true;
    const Response r = perform(request); // on an exception QSaveFile discards its temporary file
    if (!r.ok()) {
        file.cancelWriting();
        fillRefusal(info, r);
        return false;
    }
    if (keepTargetWhenEmpty && file.size() == 0) {
        file.cancelWriting();
        clearResponse(info, r);
        return false;
    }
    if (!file.commit())
        throw AppError(QStringLiteral("ファイル %1 に書き込めません").arg(path));
    readProperties(r, properties);
    clearResponse(info, r);
    return true;
}

// Writes into a device owned by the caller. perform seeks it to 0 and truncates it before each
// attempt, so it must be seekable and resizable, and after a refusal it is left empty.
bool S3StorageService::GetObjectToDevice(const QString& bucket, const QString& key, QFileDevice& sink,
                                         S3ResponseInfo* info, S3ObjectProperties* properties) {
    if (refuseIncomplete(info, bucket, &key))
        return false;
    Request request;
    request.bucket = bucket;
    request.key = key;
    request.sink = &sink;
    request.reportProgress = true;
    const Response r = perform(request);
    if (!r.ok()) {
        fillRefusal(info, r);
        return false;
    }
    readProperties(r, properties);
    clearResponse(info, r);
    return true;
}

// A HEAD answer has no body, so a refusal such as 404 is described by the reason phrase alone.
bool S3StorageService::HeadObject(const QString& bucket, const QString& key, S3ObjectProperties& properties,
                                  S3ResponseInfo* info) {
    if (refuseIncomplete(info, bucket, &key))
        return false;
    Request request;
    request.method = "HEAD";
    request.bucket = bucket;
    request.key = key;
    const Response r = perform(request);
    if (!r.ok()) {
        fillRefusal(info, r);
        return false;
    }
    readProperties(r, &properties);
    clearResponse(info, r);
    return true;
}

// A single PUT from memory. The SHA-256 is signed and the MD5 lets the service check the bytes it
// received.
bool S3StorageService::UploadObject(const QString& bucket, const QString& key, const QByteArray& content,
                                    const QStringList& metadata, S3ResponseInfo* info) {
    if (refuseIncomplete(info, bucket, &key))
        return false;
    Request request;
    request.method = "PUT";
    request.bucket = bucket;
    request.key = key;
    request.headers = objectHeaders(metadata);
    request.bytes = &content;
    request.length = content.size();
    const PayloadDigests digests = digestBytes(content);
    request.payloadHash = digests.sha256Hex;
    request.contentMd5 = digests.md5Base64;
    return reportOutcome(info, perform(request));
}

// Hands the upload to a ParallelUploads pool and pumps it in 50 ms steps. Progress is reported
// while the file is in flight, and a stop gives the pool 10 s to halt. The final state decides the
// result: Stored is success, Refused copies the pool's refusal, and any other state rethrows the
// pool's error.
bool S3StorageService::UploadFile(const QString& bucket, const QString& key, const QString& path,
                                  const QStringList& metadata, S3ResponseInfo* info) {
    if (refuseIncomplete(info, bucket, &key))
        return false;
    ParallelUploads pool(m_info, 1, bucket, metadata);
    const int file = pool.start(key, path);
    while (!pool.idle()) {
        pool.pump(50);
        if (stopping())
            pool.stopNow(10000);
        else if (m_progress && pool.state(file) == ParallelUploads::State::InFlight && pool.size(file) > 0)
            m_progress(pool.bytesSent(file), pool.size(file));
    }
    switch (pool.state(file)) {
    case ParallelUploads::State::Stored:
        if (m_progress)
            m_progress(pool.size(file), pool.size(file));
        if (info) {
            *info = S3ResponseInfo();
            info->StatusCode = 200;
            info->StatusMessage = QStringLiteral("OK (HTTP 200)");
        }
        return true;
    case ParallelUploads::State::Refused:
        if (info)
            *info = pool.refusal(file);
        return false;
    default:
        std::rethrow_exception(pool.error(file));
    }
}

// A single PUT of the first size bytes of the file; the file is read once for the digests and
// again while sending.
bool S3StorageService::PutFile(const QString& bucket, const QString& key, const QString& path, qint64 size,
                               const QStringList& metadata, S3ResponseInfo* info) {
    if (refuseIncomplete(info, bucket, &key))
        return false;
    Request request;
    request.method = "PUT";
    request.bucket = bucket;
    request.key = key;
    request.headers = objectHeaders(metadata);
    request.filePath = path;
    request.length = size;
    const PayloadDigests digests = digestFileRange(path, 0, size);
    request.payloadHash = digests.sha256Hex;
    request.contentMd5 = digests.md5Base64;
    request.reportProgress = true;
    return reportOutcome(info, perform(request));
}

// Starts a multipart upload and returns its UploadId. A missing UploadId in a successful answer is
// thrown as an unreadable answer.
std::optional<QString> S3StorageService::InitiateMultipartUpload(const QString& bucket, const QString& key,
                                                                 const QStringList& metadata, S3ResponseInfo* info) {
    if (refuseIncomplete(info, bucket, &key))
        return std::nullopt;
    Request start;
    start.method = "POST";
    start.bucket = bucket;
    start.key = key;
    start.query = {{QStringLiteral("uploads"), QString()}};
    start.headers = objectHeaders(metadata);
    // Times every attempt including the pauses, giving abortOrphanedUploads the width of its
    // search window.
    QElapsedTimer timer;
    timer.start();
    const Response started = perform(start);
    if (!started.ok()) {
        fillRefusal(info, started);
        return std::nullopt;
    }
    pugi::xml_document startDoc;
    const QString uploadId =
        xmlText(parseXml(startDoc, started.body, "InitiateMultipartUploadResult", "CreateMultipartUpload"), "UploadId");
    if (uploadId.isEmpty())
        throw AppError(QStringLiteral("S3 サーバーの応答を読み取れません（CreateMultipartUpload）"));
    // With more than one attempt, an earlier one may have created an upload whose answer was lost.
    if (started.attempts > 1)
        abortOrphanedUploads(bucket, key, uploadId, timer.elapsed());
    clearResponse(info, started);
    return uploadId;
}

// Aborts uploads of the same key initiated within initiateMs + 2 s before ours, judged by the
// service's Initiated times. For example, with ours at t = 100.000 s and initiateMs 7000, uploads
// from 91.000 s to 100.000 s are aborted. Every failure is swallowed so that cleanup never fails
// the initiate itself.
void S3StorageService::abortOrphanedUploads(const QString& bucket, const QString& key, const QString& uploadId,
                                            qint64 initiateMs) {
    // Only uploads of this key that the service started while this initiate was being sent (its earlier tries),
    // judged on the service's own clock: another writer's upload of the same key is left alone.
    try {
        const auto uploads = ListMultipartUploads(bucket, key);
        if (!uploads)
            return;
        QDateTime ours;
        // The listing filters by prefix, so other keys that merely start with this one are skipped
        // by the exact comparison.
        for (const auto& u : *uploads)
            if (u.Key == key && u.UploadId == uploadId)
                ours = QDateTime::fromString(u.Initiated, Qt::ISODateWithMs);
        if (!ours.isValid())
            return;
        const QDateTime earliest = ours.addMSecs(-(initiateMs + 2000));
        for (const auto& u : *uploads) {
            const QDateTime initiated = QDateTime::fromString(u.Initiated, Qt::ISODateWithMs);
            if (u.Key == key && u.UploadId != uploadId && initiated.isValid() && initiated >= earliest &&
                initiated <= ours)
                AbortMultipartUpload(bucket, key, u.UploadId);
        }
    } catch (const AppError&) {
    }
}

// Sends one part from a byte range of the file. On success it returns the ETag header as sent,
// which is empty when the service gave none.
std::optional<QByteArray> S3StorageService::UploadPart(const QString& bucket, const QString& key,
                                                       const QString& uploadId, int partNumber, const QString& path,
                                                       qint64 offset, qint64 length, S3ResponseInfo* info) {
    Request part;
    part.method = "PUT";
    part.bucket = bucket;
    part.key = key;
    part.query = {{QStringLiteral("partNumber"), QString::number(partNumber)}, {QStringLiteral("uploadId"), uploadId}};
    part.filePath = path;
    part.fileOffset = offset;
    part.length = length;
    const PayloadDigests digests = digestFileRange(path, offset, length);
    part.payloadHash = digests.sha256Hex;
    part.contentMd5 = digests.md5Base64;
    part.reportProgress = true;
    const Response r = perform(part);
    if (!r.ok()) {
        fillRefusal(info, r);
        return std::nullopt;
    }
    clearResponse(info, r);
    return r.header("etag");
}

// Each etags[i] is sent as part number i + 1, so the list must hold every part in order from part
// 1.
bool S3StorageService::CompleteMultipartUpload(const QString& bucket, const QString& key, const QString& uploadId,
                                               const QList<QByteArray>& etags, S3ResponseInfo* info) {
    QByteArray xml = "<CompleteMultipartUpload xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">";
    for (int i = 0; i < etags.size(); ++i)
        xml += "<Part><PartNumber>" + QByteArray::number(i + 1) + "</PartNumber><ETag>" +
               QString::fromLatin1(etags[i]).toHtmlEscaped().toLatin1() + "</ETag></Part>";
    xml += "</CompleteMultipartUpload>";
    Request complete;
    complete.method = "POST";
    complete.bucket = bucket;
    complete.key = key;
    complete.query = {{QStringLiteral("uploadId"), uploadId}};
    complete.headers = {{"content-type", "application/xml"}};
    complete.bytes = &xml;
    complete.length = xml.size();
    complete.payloadHash = Sha256Hex(xml);
    // The completion of a large upload may answer with nothing but spaces, or nothing at all, for a long time.
    complete.lowSpeedLimit = 1;
    complete.lowSpeedSeconds = std::max(kCompleteQuietSeconds, long(m_info.StallSeconds));
    Response done = perform(complete);
    // The service may report a failed completion inside a 200 answer.
    pugi::xml_document doc;
    // Turning a 200 that carries an Error document into 500 makes reportOutcome fill the refusal
    // from that document; perform has already returned, so this is not retried.
    if (done.ok() && doc.load_buffer(done.body.constData(), size_t(done.body.size())) && doc.child("Error"))
        done.status = 500;
    return reportOutcome(info, done);
}

// Aborts an upload and reports only whether nothing remains open; every AppError, including a
// stop, becomes false.
bool S3StorageService::AbortMultipartUpload(const QString& bucket, const QString& key, const QString& uploadId) {
    try {
        Request abort;
        abort.method = "DELETE";
        abort.bucket = bucket;
        abort.key = key;
        abort.query = {{QStringLiteral("uploadId"), uploadId}};
        const Response r = perform(abort);
        // NoSuchUpload: completed or aborted already, nothing left open.
        return r.ok() || r.status == 404;
    } catch (const AppError&) {
        return false;
    }
}

// Lists open multipart uploads, following key-marker and upload-id-marker until IsTruncated is
// false. Each page is appended to one list, which is returned whole.
std::optional<QList<S3StorageService::MultipartUploadEntry>>
S3StorageService::ListMultipartUploads(const QString& bucket, const QString& prefix, S3ResponseInfo* info) {
    if (refuseIncomplete(info, bucket, nullptr))
        return std::nullopt;
    QList<MultipartUploadEntry> uploads;
    QString keyMarker, idMarker;
    for (;;) {
        Request request;
        request.bucket = bucket;
        request.query = {{QStringLiteral("uploads"), QString()},
                         {QStringLiteral("encoding-type"), QStringLiteral("url")}};
        if (!prefix.isEmpty())
            request.query.append({QStringLiteral("prefix"), prefix});
        if (!keyMarker.isEmpty())
            request.query.append({QStringLiteral("key-marker"), keyMarker});
        if (!idMarker.isEmpty())
            request.query.append({QStringLiteral("upload-id-marker"), idMarker});
        const Response r = perform(request);
        if (!r.ok()) {
            fillRefusal(info, r);
            return std::nullopt;
        }
        pugi::xml_document doc;
        const auto root = parseXml(doc, r.body, "ListMultipartUploadsResult", "ListMultipartUploads");
        const bool urlEncoded = xmlText(root, "EncodingType").compare(QLatin1String("url"), Qt::CaseInsensitive) == 0;
        for (const auto& u : root.children("Upload"))
            uploads.append({listedKey(u, urlEncoded), xmlText(u, "UploadId"), xmlText(u, "Initiated")});
        if (!root.child("IsTruncated").text().as_bool()) {
            clearResponse(info, r);
            return uploads;
        }
        const QString nextKey = xmlText(root, "NextKeyMarker");
        const QString nextId = xmlText(root, "NextUploadIdMarker");
        // No markers at all, or markers that repeat the previous page's, would loop forever, so
        // they count as an unreadable answer.
        if ((nextKey.isEmpty() && nextId.isEmpty()) || (nextKey == keyMarker && nextId == idMarker))
            throw AppError(
                QStringLiteral("S3 サーバーの応答を読み取れません（ListMultipartUploads の続きがありません）"));
        // Decoded because query pairs are passed decoded and S3Signer encodes them again.
        keyMarker = urlEncoded ? decodeListedText(nextKey.toUtf8()) : nextKey;
        idMarker = nextId;
    }
}

// us-east-1 takes no location body; any other region is named in a CreateBucketConfiguration, with
// its text XML-escaped.
bool S3StorageService::CreateBucket(const QString& bucket, S3ResponseInfo* info) {
    if (refuseIncomplete(info, bucket, nullptr))
        return false;
    Request request;
    request.method = "PUT";
    request.bucket = bucket;
    request.headers = {{"x-amz-acl", "private"}};
    QByteArray body;
    if (m_info.Region != QLatin1String("us-east-1")) {
        body = "<CreateBucketConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><LocationConstraint>" +
               m_info.Region.toHtmlEscaped().toUtf8() + "</LocationConstraint></CreateBucketConfiguration>";
        request.headers.append({QByteArray("content-type"), QByteArray("application/xml")});
    }
    // Even the empty body counts as a body here, so the PUT is sent with Content-Length 0 and no
    // Expect header.
    request.bytes = &body;
    request.length = body.size();
    request.payloadHash = Sha256Hex(body);
    return reportOutcome(info, perform(request));
}

// The bucket check matters most here: a DELETE whose bucket name is empty would be sent to the
// endpoint root.
bool S3StorageService::DeleteBucket(const QString& bucket, S3ResponseInfo* info) {
    if (refuseIncomplete(info, bucket, nullptr))
        return false;
    Request request;
    request.method = "DELETE";
    request.bucket = bucket;
    return reportOutcome(info, perform(request));
}

// The key is required, since a key-less DELETE would address the bucket itself.
bool S3StorageService::DeleteObject(const QString& bucket, const QString& key, S3ResponseInfo* info) {
    if (refuseIncomplete(info, bucket, &key))
        return false;
    Request request;
    request.method = "DELETE";
    request.bucket = bucket;
    request.key = key;
    return reportOutcome(info, perform(request));
}
