#include "cloud/S3Signer.h"
#include "cloud/S3StorageService.h"

#include <QTest>

// The published Signature Version 4 examples of the S3 REST API: bucket "examplebucket" in us-east-1,
// 24 May 2013, with the documentation's example keys.
using QueryList = QList<QPair<QString, QString>>;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

class TestS3Signer : public QObject {
    Q_OBJECT

    static S3SigningInput example(QByteArray method, QByteArray uri, QList<QPair<QString, QString>> query,
                                  QList<QPair<QByteArray, QByteArray>> extraHeaders, QByteArray payloadHash) {
        S3SigningInput in;
        in.method = method;
        in.canonicalUri = uri;
        in.query = query;
        in.amzDate = "20130524T000000Z";
        in.region = "us-east-1";
        in.payloadHash = payloadHash;
        in.headers = {{"Host", "examplebucket.s3.amazonaws.com"},
                      {"x-amz-date", "20130524T000000Z"},
                      {"x-amz-content-sha256", payloadHash}};
        in.headers += extraHeaders;
        return in;
    }

private slots:
    void publishedExamples_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QueryList>("query");
        QTest::addColumn<HeaderList>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("canonicalRequest");
        QTest::addColumn<QByteArray>("canonicalHash");
        QTest::addColumn<QByteArray>("signature");

        const QByteArray empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        QTest::newRow("GET Object") << QByteArray("GET") << QStringLiteral("test.txt")
                                    << QList<QPair<QString, QString>>{}
                                    << QList<QPair<QByteArray, QByteArray>>{{"Range", "bytes=0-9"}} << QByteArray()
                                    << QByteArray("GET\n/test.txt\n\n"
                                                  "host:examplebucket.s3.amazonaws.com\n"
                                                  "range:bytes=0-9\n"
                                                  "x-amz-content-sha256:" +
                                                  empty +
                                                  "\n"
                                                  "x-amz-date:20130524T000000Z\n\n"
                                                  "host;range;x-amz-content-sha256;x-amz-date\n" +
                                                  empty)
                                    << QByteArray("7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972")
                                    << QByteArray("f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
        const QByteArray welcome = "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072";
        QTest::newRow("PUT Object") << QByteArray("PUT") << QStringLiteral("test$file.text")
                                    << QList<QPair<QString, QString>>{}
                                    << QList<QPair<QByteArray, QByteArray>>{{"Date", "Fri, 24 May 2013 00:00:00 GMT"},
                                                                            {"x-amz-storage-class",
                                                                             "REDUCED_REDUNDANCY"}}
                                    << QByteArray("Welcome to Amazon S3.")
                                    << QByteArray("PUT\n/test%24file.text\n\n"
                                                  "date:Fri, 24 May 2013 00:00:00 GMT\n"
                                                  "host:examplebucket.s3.amazonaws.com\n"
                                                  "x-amz-content-sha256:" +
                                                  welcome +
                                                  "\n"
                                                  "x-amz-date:20130524T000000Z\n"
                                                  "x-amz-storage-class:REDUCED_REDUNDANCY\n\n"
                                                  "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class\n" +
                                                  welcome)
                                    << QByteArray("9e0e90d9c76de8fa5b200d8c849cd5b8dc7a3be3951ddb7f6a76b4158342019d")
                                    << QByteArray("98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd");
        QTest::newRow("GET Bucket Lifecycle")
            << QByteArray("GET") << QString()
            << QList<QPair<QString, QString>>{{QStringLiteral("lifecycle"), QString()}}
            << QList<QPair<QByteArray, QByteArray>>{} << QByteArray()
            << QByteArray("GET\n/\nlifecycle=\n"
                          "host:examplebucket.s3.amazonaws.com\n"
                          "x-amz-content-sha256:" +
                          empty +
                          "\n"
                          "x-amz-date:20130524T000000Z\n\n"
                          "host;x-amz-content-sha256;x-amz-date\n" +
                          empty)
            << QByteArray("9766c798316ff2757b517bc739a67f6213b4ab36dd5da2f94eaebf79c77395ca")
            << QByteArray("fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543");
        // The query is given out of order: the canonical form sorts it.
        QTest::newRow("GET Bucket (List Objects)")
            << QByteArray("GET") << QString()
            << QList<QPair<QString, QString>>{{QStringLiteral("prefix"), QStringLiteral("J")},
                                              {QStringLiteral("max-keys"), QStringLiteral("2")}}
            << QList<QPair<QByteArray, QByteArray>>{} << QByteArray()
            << QByteArray("GET\n/\nmax-keys=2&prefix=J\n"
                          "host:examplebucket.s3.amazonaws.com\n"
                          "x-amz-content-sha256:" +
                          empty +
                          "\n"
                          "x-amz-date:20130524T000000Z\n\n"
                          "host;x-amz-content-sha256;x-amz-date\n" +
                          empty)
            << QByteArray("df57d21db20da04d7fa30298dd4488ba3a2b47ca3a489c74750e0f1e7df1b9b7")
            << QByteArray("34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7");
    }

    void publishedExamples() {
        QFETCH(QByteArray, method);
        QFETCH(QString, key);
        QFETCH(QueryList, query);
        QFETCH(HeaderList, headers);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, canonicalRequest);
        QFETCH(QByteArray, canonicalHash);
        QFETCH(QByteArray, signature);

        // The address the client computes for the service's own endpoint is the example's.
        S3ConnectionInfo info;
        info.Endpoint = QStringLiteral("s3.amazonaws.com");
        info.Region = QStringLiteral("us-east-1");
        const auto address = S3StorageService::AddressOf(info, QStringLiteral("examplebucket"), key);
        QCOMPARE(address.host, QByteArray("examplebucket.s3.amazonaws.com"));

        const S3SigningInput in = example(method, address.path, query, headers, Sha256Hex(body));
        QCOMPARE(S3Signer::CanonicalRequest(in), canonicalRequest);
        QCOMPARE(S3Signer::StringToSign(in), QByteArray("AWS4-HMAC-SHA256\n20130524T000000Z\n"
                                                        "20130524/us-east-1/s3/aws4_request\n") +
                                                 canonicalHash);
        const S3Signer signer("AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
        QCOMPARE(signer.Signature(in), signature);
        QCOMPARE(signer.Authorization(in), "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/"
                                           "aws4_request, SignedHeaders=" +
                                               S3Signer::SignedHeaders(in) + ", Signature=" + signature);
    }

    void uriEncoding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepSlash");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("unreserved kept") << QStringLiteral("AZaz09-._~") << true << QByteArray("AZaz09-._~");
        QTest::newRow("space and plus") << QStringLiteral("a b+c") << true << QByteArray("a%20b%2Bc");
        QTest::newRow("slash in a key") << QStringLiteral("dir/sub/f") << true << QByteArray("dir/sub/f");
        QTest::newRow("slash in a value") << QStringLiteral("a/b=c&d") << false << QByteArray("a%2Fb%3Dc%26d");
        QTest::newRow("reserved marks") << QStringLiteral("!'()*$") << true << QByteArray("%21%27%28%29%2A%24");
        QTest::newRow("Japanese, UTF-8 bytes") << QStringLiteral("日本") << true << QByteArray("%E6%97%A5%E6%9C%AC");
        QTest::newRow("double slash kept") << QStringLiteral("bk//a.txt") << true << QByteArray("bk//a.txt");
    }

    void uriEncoding() {
        QFETCH(QString, text);
        QFETCH(bool, keepSlash);
        QFETCH(QByteArray, encoded);
        QCOMPARE(S3UriEncode(text, keepSlash), encoded);
    }

    void addressing_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<int>("pathStyle");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("path");
        const QString aws = QStringLiteral("s3.ap-northeast-1.amazonaws.com");
        // clang-format off
        QTest::newRow("service endpoint: virtual-hosted") << aws << "https" << -1 << "my-bucket" << "a b/c.txt"
                                                          << QByteArray("my-bucket." + aws.toLatin1())
                                                          << QByteArray("/a%20b/c.txt");
        QTest::newRow("service endpoint, bucket request") << aws << "https" << -1 << "my-bucket" << ""
                                                          << QByteArray("my-bucket." + aws.toLatin1())
                                                          << QByteArray("/");
        QTest::newRow("bucket list") << aws << "https" << -1 << "" << "" << aws.toLatin1() << QByteArray("/");
        QTest::newRow("dotted bucket over https: path-style") << aws << "https" << -1 << "my.bucket" << "k"
                                                              << aws.toLatin1() << QByteArray("/my.bucket/k");
        QTest::newRow("upper-case bucket: path-style") << aws << "https" << -1 << "MyBucket" << "k" << aws.toLatin1()
                                                       << QByteArray("/MyBucket/k");
        QTest::newRow("other endpoint: path-style") << "127.0.0.1:9000" << "http" << -1 << "b1b" << "x+y"
                                                    << QByteArray("127.0.0.1:9000") << QByteArray("/b1b/x%2By");
        QTest::newRow("other endpoint, forced virtual-hosted") << "minio.example:9000" << "http" << 0 << "b1b" << "k"
                                                               << QByteArray("b1b.minio.example:9000")
                                                               << QByteArray("/k");
        QTest::newRow("service endpoint, forced path-style") << aws << "https" << 1 << "my-bucket" << "k"
                                                             << aws.toLatin1() << QByteArray("/my-bucket/k");
        // clang-format on
    }

    void addressing() {
        QFETCH(QString, endpoint);
        QFETCH(QString, protocol);
        QFETCH(int, pathStyle);
        QFETCH(QString, bucket);
        QFETCH(QString, key);
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, path);
        S3ConnectionInfo info;
        info.Endpoint = endpoint;
        info.Protocol = protocol;
        info.PathStyle = pathStyle;
        const auto a = S3StorageService::AddressOf(info, bucket, key);
        QCOMPARE(a.host, host);
        QCOMPARE(a.path, path);
    }

    void partSizes_data() {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<qint64>("partSize");
        const qint64 MiB = 1024 * 1024;
        QTest::newRow("just above the threshold") << 64 * MiB + 1 << 16 * MiB;
        QTest::newRow("10,000 parts of 16 MiB") << 10000 * 16 * MiB << 16 * MiB;
        QTest::newRow("one byte more doubles the part") << 10000 * 16 * MiB + 1 << 32 * MiB;
        QTest::newRow("5 TiB") << 5 * 1024 * 1024 * MiB << 1024 * MiB;
    }

    void partSizes() {
        QFETCH(qint64, fileSize);
        QFETCH(qint64, partSize);
        QCOMPARE(S3StorageService::PartSizeFor(fileSize), partSize);
        QVERIFY((fileSize + partSize - 1) / partSize <= S3StorageService::MaximumParts);
    }
};

QTEST_GUILESS_MAIN(TestS3Signer)
#include "tst_s3signer.moc"
