/*
 * Implements the S3 helpers that need no connection: endpoint and bucket-name checks that choose
 * the addressing, opening a source file and checking later that it did not change, SHA-256 and MD5
 * digests of a body or a file range through OpenSSL, header values and object headers, and reading
 * the service's XML. The functions stand alone. Both digest functions end through finish, which
 * closes and frees the two contexts they open.
 */
#include "cloud/S3RequestParts.h"

#include "settings/AppError.h"

#include <QFile>

#include <openssl/evp.h>

#include <cstring>

namespace s3parts {

namespace {
// The largest block digestFileRange reads at once, so a part is hashed without holding all of it
// in memory.
constexpr qint64 kHashBuffer = 1024 * 1024;
}

QString hostName(const QString& endpoint) {
    // host[:port]; an IPv6 literal comes in brackets.
    if (endpoint.startsWith(QLatin1Char('['))) {
        // "[::1]:9000" gives "::1"; a bracket that is never closed returns the endpoint unchanged.
        const auto close = endpoint.indexOf(QLatin1Char(']'));
        return close < 0 ? endpoint : endpoint.mid(1, close - 1);
    }
    const auto colon = endpoint.lastIndexOf(QLatin1Char(':'));
    // "host:443" gives "host"; an endpoint without a colon is its own host.
    return colon < 0 ? endpoint : endpoint.left(colon);
}

bool isServiceEndpoint(const QString& endpoint) {
    // Lower-cased, so the match ignores letter case: "S3.AMAZONAWS.COM:443" counts and
    // "minio.local:9000" does not.
    const QString host = hostName(endpoint).toLower();
    return host == QLatin1String("amazonaws.com") || host.endsWith(QLatin1String(".amazonaws.com"));
}

// A bucket name that can be the first label of a host name. Names with dots are left to path-style over
// HTTPS, since the service's wildcard certificate covers one label only.
bool isDnsSafeBucket(const QString& bucket, bool https) {
    if (bucket.size() < 3 || bucket.size() > 63)
        return false;
    for (const QChar c : bucket) {
        // Only lower-case ASCII letters, digits and hyphens pass; a dot passes only when the
        // request is not HTTPS.
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                        (!https && c == QLatin1Char('.'));
        if (!ok)
            return false;
    }
    const auto edgeOk = [](QChar c) { return c.isLetterOrNumber(); };
    // The loop above already limits the characters to ASCII, so this rejects names such as "-abc"
    // or "abc." whose first or last character is a hyphen or a dot.
    if (!edgeOk(bucket.front()) || !edgeOk(bucket.back()))
        return false;
    if (bucket.contains(QLatin1String("..")) || bucket.contains(QLatin1String(".-")) ||
        bucket.contains(QLatin1String("-.")))
        return false;
    return true;
}

bool SourceFile::open(const QString& path) {
    // The status is read from the open descriptor, so it describes the file that was opened and
    // not whatever the path names later. Directories and devices are refused.
    if (m_input.open(path) != 0 || m_input.status(m_status) != 0 || m_status.type != platform::FileType::Regular)
        return false;
    // DontCloseHandle leaves the descriptor to m_input, so it is closed exactly once.
    return m_file.open(m_input.handle(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
}

bool unchangedSince(const QString& path, const platform::FileStatus& before) {
    platform::FileStatus now;
    // A path that can no longer be read, for example a removed file, counts as changed.
    if (platform::readStatus(path, now) != 0)
        return false;
    return now.type == before.type && now.size == before.size && now.modified == before.modified &&
           now.changed == before.changed;
}

QString mtimeMetadata(FileTimeNs modified) {
    const qint64 seconds = fileTimeSeconds(modified);
    // If fileTimeSeconds gives 12 for 12000000005 ns, the remainder is 5 and the entry reads
    // mtime=12.000000005. The fraction is padded to nine digits.
    const qint64 nanoseconds = modified - seconds * 1000000000;
    return QStringLiteral("mtime=%1.%2").arg(seconds).arg(nanoseconds, 9, 10, QLatin1Char('0'));
}

namespace {
// Closes both digests, hex-encodes SHA-256 and base64-encodes MD5, then frees both contexts; they
// cannot be used after this.
PayloadDigests finish(EVP_MD_CTX* sha, EVP_MD_CTX* md5) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    PayloadDigests d;
    EVP_DigestFinal_ex(sha, out, &len);
    d.sha256Hex = QByteArray(reinterpret_cast<const char*>(out), int(len)).toHex();
    EVP_DigestFinal_ex(md5, out, &len);
    d.md5Base64 = QByteArray(reinterpret_cast<const char*>(out), int(len)).toBase64();
    EVP_MD_CTX_free(sha);
    EVP_MD_CTX_free(md5);
    return d;
}
} // namespace

PayloadDigests digestBytes(const QByteArray& bytes) {
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    EVP_MD_CTX* md5 = EVP_MD_CTX_new();
    EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
    EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
    EVP_DigestUpdate(sha, bytes.constData(), size_t(bytes.size()));
    EVP_DigestUpdate(md5, bytes.constData(), size_t(bytes.size()));
    return finish(sha, md5);
}

PayloadDigests digestFileRange(const QString& path, qint64 offset, qint64 length) {
    SourceFile source;
    QFile& file = source.file();
    if (!source.open(path) || !file.seek(offset))
        throw AppError(QStringLiteral("ファイル %1 を読み込めません").arg(path));
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    EVP_MD_CTX* md5 = EVP_MD_CTX_new();
    EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
    EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
    // For a 300 KiB range the buffer is 300 KiB and one read does it; for 5 MiB the buffer stays
    // at 1 MiB and five reads are made. A zero length returns the digests of no bytes.
    QByteArray buffer(int(qMin(length, kHashBuffer)), Qt::Uninitialized);
    qint64 left = length;
    while (left > 0) {
        const qint64 n = file.read(buffer.data(), qMin<qint64>(left, buffer.size()));
        // A file that ends before the range does, such as one truncated meanwhile, throws instead
        // of hashing fewer bytes. finish is called here only to free the contexts.
        if (n <= 0) {
            finish(sha, md5);
            throw AppError(QStringLiteral("ファイル %1 を読み込めません").arg(path));
        }
        EVP_DigestUpdate(sha, buffer.constData(), size_t(n));
        EVP_DigestUpdate(md5, buffer.constData(), size_t(n));
        left -= n;
    }
    return finish(sha, md5);
}

QByteArray headerValue(const QString& value) {
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return "=?UTF-8?B?" + value.toUtf8().toBase64() + "?=";
    return value.toLatin1();
}

QString decodeHeaderValue(const QByteArray& value) {
    if (value.startsWith("=?UTF-8?B?") && value.endsWith("?="))
        return QString::fromUtf8(QByteArray::fromBase64(value.mid(10, value.size() - 12)));
    return QString::fromUtf8(value);
}

bool isHeaderToken(const QString& name) {
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        // A name needs printable ASCII without spaces or separators: "Content-Type" passes, "my
        // key" does not.
        if (u <= 0x20 || u >= 0x7f || strchr("()<>@,;:\\\"/[]?={}", char(u)))
            return false;
    }
    return true;
}

QList<QPair<QByteArray, QByteArray>> objectHeaders(const QStringList& metadata) {
    QList<QPair<QByteArray, QByteArray>> headers;
    bool typeSet = false;
    for (const QString& entry : metadata) {
        const auto eq = entry.indexOf(QLatin1Char('='));
        // An entry without "=" is a name with an empty value. Both sides are trimmed.
        const QString name = (eq < 0 ? entry : entry.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : entry.mid(eq + 1).trimmed();
        if (!isHeaderToken(name))
            throw AppError(QStringLiteral("メタデータの名前 \"%1\" は使えません").arg(name));
        // Only the first Content-Type entry, in any letter case, becomes content-type. Every
        // entry, that one included, also goes out as x-amz-meta-<lower-cased name>, so
        // "Content-Type=text/plain" yields two headers.
        if (!typeSet && name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0) {
            headers.append({"content-type", headerValue(value)});
            typeSet = true;
        }
        headers.append({"x-amz-meta-" + name.toLower().toLatin1(), headerValue(value)});
    }
    // Every object is sent with the private ACL, appended after the caller's entries.
    headers.append({QByteArray("x-amz-acl"), QByteArray("private")});
    return headers;
}

QString xmlText(const pugi::xml_node& node, const char* child) {
    // A missing child gives an empty text, not an error.
    return QString::fromUtf8(node.child(child).text().as_string());
}

pugi::xml_node parseXml(pugi::xml_document& doc, const QByteArray& body, const char* root, const char* what) {
    if (!doc.load_buffer(body.constData(), size_t(body.size()), pugi::parse_default & ~pugi::parse_eol) ||
        !doc.child(root))
        throw AppError(QStringLiteral("S3 サーバーの応答を読み取れません（%1）").arg(QLatin1String(what)));
    return doc.child(root);
}

QString listedKey(const pugi::xml_node& contents, bool urlEncoded) {
    const char* key = contents.child("Key").text().as_string();
    if (!urlEncoded)
        return QString::fromUtf8(key);
    // A service that ignored encoding-type sends the key as plain UTF-8, handled above.
    return decodeListedText(QByteArray(key));
}

QString decodeListedText(const QByteArray& encoded) {
    QByteArray text = encoded;
    // "+" becomes a space before percent-decoding, so "a+b%2Bc" decodes to "a b+c"; in the reverse
    // order the encoded plus would turn into a space.
    text.replace('+', ' '); // a "+" of the key itself comes as %2B
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

} // namespace s3parts
