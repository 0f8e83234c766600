#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// SHA-256 and HMAC-SHA-256 through OpenSSL.
QByteArray Sha256(const QByteArray& data);
QByteArray Sha256Hex(const QByteArray& data);
QByteArray HmacSha256(const QByteArray& key, const QByteArray& data);

// URI encoding of the S3 REST API: every byte of the UTF-8 form except A-Z a-z 0-9 - . _ ~ becomes %XX
// (upper-case hex), so a space is %20 and "+" is %2B. With keepSlash the "/" between key segments stays.
QByteArray S3UriEncode(const QString& text, bool keepSlash);

// The AWS Signature Version 4 of one request. Header names are given as sent; they are lower-cased,
// trimmed and sorted here. The query pairs are given decoded; they are encoded and sorted here.
struct S3SigningInput {
    QByteArray method;
    QByteArray canonicalUri; // already encoded, as it goes on the request line ("/" when empty)
    QList<QPair<QString, QString>> query;
    QList<QPair<QByteArray, QByteArray>> headers; // every header to sign, including host and x-amz-date
    QByteArray payloadHash;                       // hex SHA-256 of the body, the x-amz-content-sha256 value
    QByteArray amzDate;                           // yyyyMMddTHHmmssZ
    QByteArray region;
    QByteArray service = "s3";
};

class S3Signer {
public:
    S3Signer(QByteArray accessKeyId, QByteArray secretKey);

    static QByteArray CanonicalQuery(const QList<QPair<QString, QString>>& query);
    static QByteArray CanonicalRequest(const S3SigningInput& in);
    static QByteArray SignedHeaders(const S3SigningInput& in);
    static QByteArray Scope(const S3SigningInput& in);
    static QByteArray StringToSign(const S3SigningInput& in);
    QByteArray Signature(const S3SigningInput& in) const;
    // The value of the Authorization header. Holds no secret, but is never logged either.
    QByteArray Authorization(const S3SigningInput& in) const;

private:
    QByteArray m_accessKeyId;
    QByteArray m_secretKey;
};
