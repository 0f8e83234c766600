#pragma once

// Pieces of S3 requests and answers that need no connection: addressing, payload hashes, object headers
// and reading the service's XML. Used by S3StorageService only.

#include "platform/InputFile.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

namespace s3parts {

// The host of host[:port] (an IPv6 literal without its brackets).
QString hostName(const QString& endpoint);
// The service's own endpoints, where buckets are addressed as host names.
bool isServiceEndpoint(const QString& endpoint);
// A bucket name that can be the first label of a host name.
bool isDnsSafeBucket(const QString& bucket, bool https);
// A file to upload, opened through the platform layer so that a name whose bytes are not UTF-8 opens as
// well, and read through a QFile.
class SourceFile {
public:
    // False when it cannot be opened or is not a regular file.
    bool open(const QString& path);
    QFile& file() { return m_file; }
    qint64 size() const { return m_status.size; }
    // The status of the open file, read when it was opened.
    const platform::FileStatus& status() const { return m_status; }

private:
    platform::InputFile m_input; // owns the descriptor; m_file only borrows it and goes first
    QFile m_file;
    platform::FileStatus m_status;
};

// True when the file at path still has the size, modification and change times of an earlier status (a file
// replaced by another one under the same name has other times).
bool unchangedSince(const QString& path, const platform::FileStatus& before);
// The x-amz-meta-mtime entry of a metadata list: the modification time in seconds since 1970 with the fraction.
QString mtimeMetadata(FileTimeNs modified);

// The digests of a body: hex SHA-256 for the signature and base64 MD5 for Content-MD5, which the service checks
// against what it received.
struct PayloadDigests {
    QByteArray sha256Hex;
    QByteArray md5Base64;
};
PayloadDigests digestBytes(const QByteArray& bytes);
// The same of a range of a file, read in blocks once; throws AppError when the file cannot be read.
PayloadDigests digestFileRange(const QString& path, qint64 offset, qint64 length);
// A header value; outside printable ASCII in the encoded-word form the service and its SDKs use.
QByteArray headerValue(const QString& value);
QString decodeHeaderValue(const QByteArray& value);
bool isHeaderToken(const QString& name);
// Content-Type, x-amz-meta- and the private ACL from a name=value metadata list.
QList<QPair<QByteArray, QByteArray>> objectHeaders(const QStringList& metadata);
QString xmlText(const pugi::xml_node& node, const char* child);
// The root element of an answer; throws AppError naming the request when the answer is not that.
// Line ends are kept as sent: a key may hold a carriage return, which XML's end-of-line rule would turn into LF.
pugi::xml_node parseXml(pugi::xml_document& doc, const QByteArray& body, const char* root, const char* what);
// A listing's key as stored: listings are asked for with encoding-type=url, and a service that honours it says so.
QString listedKey(const pugi::xml_node& contents, bool urlEncoded);
// A text of a listing asked for with encoding-type=url: the service encodes it as form data, a space as "+".
QString decodeListedText(const QByteArray& encoded);

} // namespace s3parts
