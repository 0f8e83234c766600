// The S3 service's XML answers as the client reads them: an object listing (with and without URL-encoded
// keys), a bucket listing, an error document and a header value. Any bytes give a result or the program's
// own error, never a crash.

#include "cloud/S3RequestParts.h"
#include "settings/AppError.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        pugi::xml_document doc;
        const auto root = s3parts::parseXml(doc, body, "ListBucketResult", "ListObjectsV2");
        const bool urlEncoded =
            s3parts::xmlText(root, "EncodingType").compare(QLatin1String("url"), Qt::CaseInsensitive) == 0;
        for (const auto& c : root.children("Contents")) {
            (void)s3parts::listedKey(c, urlEncoded);
            (void)s3parts::listedKey(c, !urlEncoded);
            (void)s3parts::xmlText(c, "LastModified");
            (void)c.child("Size").text().as_llong();
            (void)s3parts::xmlText(c.child("Owner"), "DisplayName");
        }
        (void)root.child("IsTruncated").text().as_bool();
        (void)s3parts::xmlText(root, "NextContinuationToken");
    } catch (const AppError&) {
    }
    try {
        pugi::xml_document doc;
        const auto root = s3parts::parseXml(doc, body, "ListAllMyBucketsResult", "ListBuckets");
        for (const auto& b : root.child("Buckets").children("Bucket")) {
            (void)s3parts::xmlText(b, "Name");
            (void)s3parts::xmlText(b, "CreationDate");
        }
    } catch (const AppError&) {
    }
    try {
        pugi::xml_document doc;
        const auto root = s3parts::parseXml(doc, body, "Error", "Error");
        (void)s3parts::xmlText(root, "Code");
        (void)s3parts::xmlText(root, "Message");
    } catch (const AppError&) {
    }
    (void)s3parts::decodeHeaderValue(body);
    return 0;
}
