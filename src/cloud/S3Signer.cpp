/*
 * Computes AWS Signature Version 4 for S3 requests. The canonical request joins the method, URI,
 * sorted query, canonical headers and payload hash. The string to sign adds the date, the scope
 * and the hash of that request. A signing key chained by HMACs over date, region and service signs
 * it. The static steps depend only on S3SigningInput; only Signature and Authorization use the
 * stored keys.
 */
#include "cloud/S3Signer.h"

#include <QMap>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>

QByteArray Sha256(const QByteArray& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.constData(), size_t(data.size()), out, &len, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

QByteArray Sha256Hex(const QByteArray& data) {
    return Sha256(data).toHex();
}

// Returns raw bytes, not hex, because each result is the key of the next HMAC in the derivation.
QByteArray HmacSha256(const QByteArray& key, const QByteArray& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
         size_t(data.size()), out, &len);
    return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

QByteArray S3UriEncode(const QString& text, bool keepSlash) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Three bytes per input byte is the worst case, reached when every byte is escaped.
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        // Unreserved bytes stay and every other UTF-8 byte becomes %XX in upper-case hex: "a b/ü"
        // with keepSlash gives "a%20b/%C3%BC". A space is always %20, never "+".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || (keepSlash && c == '/')) {
            out.append(char(c));
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

S3Signer::S3Signer(QByteArray accessKeyId, QByteArray secretKey)
    : m_accessKeyId(std::move(accessKeyId)), m_secretKey(std::move(secretKey)) {}

QByteArray S3Signer::CanonicalQuery(const QList<QPair<QString, QString>>& query) {
    QList<QPair<QByteArray, QByteArray>> encoded;
    for (const auto& [name, value] : query)
        encoded.append({S3UriEncode(name, false), S3UriEncode(value, false)});
    // Sorted after encoding, by name and then by value, in byte order: uploadId=x and partNumber=2
    // give "partNumber=2&uploadId=x". An empty value still writes "name=".
    std::sort(encoded.begin(), encoded.end());
    QByteArray out;
    for (const auto& [name, value] : encoded) {
        if (!out.isEmpty())
            out.append('&');
        out.append(name).append('=').append(value);
    }
    return out;
}

namespace {

// Lower-cased names, values trimmed with inner runs of blanks folded, sorted by name.
QMap<QByteArray, QByteArray> canonicalHeaders(const S3SigningInput& in) {
    QMap<QByteArray, QByteArray> headers;
    for (const auto& [name, value] : in.headers) {
        const QByteArray key = name.trimmed().toLower();
        const QByteArray folded = value.simplified();
        // Repeated names are joined with commas in the order they were given. QMap keeps the keys
        // sorted, which gives the order the signature needs.
        if (headers.contains(key))
            headers[key].append(',').append(folded);
        else
            headers.insert(key, folded);
    }
    return headers;
}

} // namespace

QByteArray S3Signer::SignedHeaders(const S3SigningInput& in) {
    // Built from the same map as CanonicalRequest, so both list the same names in the same order.
    return canonicalHeaders(in).keys().join(';');
}

QByteArray S3Signer::CanonicalRequest(const S3SigningInput& in) {
    const auto headers = canonicalHeaders(in);
    QByteArray out;
    out.append(in.method).append('\n');
    out.append(in.canonicalUri.isEmpty() ? QByteArray("/") : in.canonicalUri).append('\n');
    out.append(CanonicalQuery(in.query)).append('\n');
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        out.append(it.key()).append(':').append(it.value()).append('\n');
    // The empty line ends the header block. The signed names and the payload hash as the caller
    // supplied it follow.
    out.append('\n');
    out.append(headers.keys().join(';')).append('\n');
    out.append(in.payloadHash);
    return out;
}

QByteArray S3Signer::Scope(const S3SigningInput& in) {
    // The first eight characters of amzDate are its day part, so the scope changes from day to
    // day.
    return in.amzDate.left(8) + '/' + in.region + '/' + in.service + "/aws4_request";
}

QByteArray S3Signer::StringToSign(const S3SigningInput& in) {
    return "AWS4-HMAC-SHA256\n" + in.amzDate + '\n' + Scope(in) + '\n' + Sha256Hex(CanonicalRequest(in));
}

QByteArray S3Signer::Signature(const S3SigningInput& in) const {
    // The key depends only on the secret, the day, the region and the service, not on the request;
    // changing any one of them changes every signature.
    QByteArray key = HmacSha256("AWS4" + m_secretKey, in.amzDate.left(8));
    key = HmacSha256(key, in.region);
    key = HmacSha256(key, in.service);
    key = HmacSha256(key, "aws4_request");
    return HmacSha256(key, StringToSign(in)).toHex();
}

QByteArray S3Signer::Authorization(const S3SigningInput& in) const {
    // The header names the access key ID and the scope, never the secret.
    return "AWS4-HMAC-SHA256 Credential=" + m_accessKeyId + '/' + Scope(in) + ", SignedHeaders=" + SignedHeaders(in) +
           ", Signature=" + Signature(in);
}
