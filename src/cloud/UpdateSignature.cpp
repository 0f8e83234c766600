/*
 * Checks a detached Ed25519 signature over an update's bytes with OpenSSL. prepare turns the
 * configured key text into an EVP_PKEY through parsePublicKey and reads exactly 64 signature bytes
 * from the signature file. Both verify entry points call prepare first and return its refusal
 * unchanged; otherwise they hand the key, the signature and the data to verified.
 * VerifyUpdateSignature maps the file, or reads it whole when mapping fails or the file is empty,
 * while VerifyUpdateSignatureOfBytes takes bytes already in memory. A failure comes back as a
 * result with valid false and a Japanese reason.
 */
#include "cloud/UpdateSignature.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// An Ed25519 public key is 32 raw bytes and a signature is 64 bytes; the signature file must hold
// exactly kSignatureBytes.
constexpr int kRawKeyBytes = 32;
constexpr int kSignatureBytes = 64;

// These deleters let unique_ptr free each OpenSSL object on every return path, early refusals
// included.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Accepts PEM text (recognised by its BEGIN header), base64 of the 32 raw key bytes, or base64 of
// a DER public key; any decoded size other than 32 is tried as DER. Returns null on empty text,
// bad base64, an unparsable key, or a key of another algorithm.
PkeyPtr parsePublicKey(const QString& text) {
    // Trimming first keeps surrounding whitespace from defeating the BEGIN prefix test; Latin-1 is
    // enough for PEM and base64 text.
    const QByteArray trimmed = text.trimmed().toLatin1();
    if (trimmed.isEmpty())
        return nullptr;
    EVP_PKEY* key = nullptr;
    if (trimmed.startsWith("-----BEGIN")) {
        std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(trimmed.constData(), int(trimmed.size())));
        if (bio)
            key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    } else {
        // With AbortOnBase64DecodingErrors, a character outside the base64 alphabet fails the
        // decode instead of being skipped, so malformed text is refused rather than turned into
        // other bytes.
        const auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return nullptr;
        const QByteArray& bytes = *decoded;
        if (bytes.size() == kRawKeyBytes) {
            key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(bytes.constData()), kRawKeyBytes);
        } else {
            const auto* der = reinterpret_cast<const unsigned char*>(bytes.constData());
            key = d2i_PUBKEY(nullptr, &der, long(bytes.size()));
        }
    }
    // Ownership is taken before the type check, so a key of the wrong algorithm is freed when
    // nullptr is returned.
    PkeyPtr owned(key);
    // Only an Ed25519 key is the publisher's kind of key.
    if (owned && EVP_PKEY_get_id(owned.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return owned;
}

UpdateSignatureResult refused(const QString& reason) {
    return {false, reason};
}

} // namespace

// An empty key makes prepare refuse with the not-set reason.
QString BuiltInUpdatePublicKey() {
#ifdef HOZAMO_UPDATE_PUBLIC_KEY
    return QStringLiteral(HOZAMO_UPDATE_PUBLIC_KEY);
#else
    return QString();
#endif
}

QString UpdateSignatureFile(const QString& file) {
    // For example, update.zip gives update.zip.sig.
    return file + QStringLiteral(".sig");
}

namespace {

// Key and signature, or the reason why not.
UpdateSignatureResult prepare(const QString& signatureFile, const QString& publicKey, PkeyPtr& key,
                              QByteArray& signatureBytes) {
    // The key is checked before the signature file is touched, so a missing key is reported even
    // when the .sig file is also absent.
    if (publicKey.trimmed().isEmpty())
        return refused(QStringLiteral("署名を確かめる公開鍵が設定されていません"));
    key = parsePublicKey(publicKey);
    if (!key)
        return refused(QStringLiteral("設定された公開鍵を読めません"));

    QFile signature(signatureFile);
    if (!signature.exists())
        return refused(QStringLiteral("署名ファイル %1 がありません").arg(signatureFile));
    if (!signature.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("署名ファイル %1 を読めません").arg(signatureFile));
    // Reading one byte more than needed tells a 64-byte file from a longer one. 65 bytes read
    // means too long, fewer than 64 means too short, and both are refused.
    signatureBytes = signature.read(kSignatureBytes + 1);
    if (signatureBytes.size() != kSignatureBytes)
        return refused(QStringLiteral("署名ファイル %1 は署名ではありません").arg(signatureFile));
    return {true, QString()};
}

// Ed25519 takes no digest, hence the null md, and OpenSSL verifies it only in one shot over the
// whole message. Only a return of 1 counts as a match, so errors (negative returns) fail too.
bool verified(EVP_PKEY* key, const QByteArray& signatureBytes, const unsigned char* data, qint64 size) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signatureBytes.constData()),
                            size_t(kSignatureBytes), data, size_t(size)) == 1;
}

} // namespace

UpdateSignatureResult VerifyUpdateSignatureOfBytes(const QByteArray& bytes, const QString& signatureFile,
                                                   const QString& publicKey) {
    PkeyPtr key;
    QByteArray signatureBytes;
    const UpdateSignatureResult ready = prepare(signatureFile, publicKey, key, signatureBytes);
    if (!ready.valid)
        return ready;
    // constData of an empty QByteArray still points at its terminator, so empty content is
    // verified as a zero-length message.
    if (!verified(key.get(), signatureBytes, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()))
        return refused(QStringLiteral("署名が一致しません"));
    return {true, QString()};
}

UpdateSignatureResult VerifyUpdateSignature(const QString& file, const QString& signatureFile,
                                            const QString& publicKey) {
    PkeyPtr key;
    QByteArray signatureBytes;
    const UpdateSignatureResult ready = prepare(signatureFile, publicKey, key, signatureBytes);
    if (!ready.valid)
        return ready;
    QFile content(file);
    if (!content.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("%1 を読めません").arg(file));
    // Ed25519 signs the whole message at once: the file is mapped, not copied.
    const qint64 size = content.size();
    // An empty file is not mapped. A failed map leaves mapped null and falls back to readAll.
    const uchar* mapped = size > 0 ? content.map(0, size) : nullptr;
    QByteArray readBytes;
    const unsigned char* data = mapped;
    if (!mapped) {
        readBytes = content.readAll();
        // A short read is refused rather than verifying only part of the file.
        if (readBytes.size() != size)
            return refused(QStringLiteral("%1 を読めません").arg(file));
        data = reinterpret_cast<const unsigned char*>(readBytes.constData());
    }

    const bool valid = verified(key.get(), signatureBytes, data, size);
    // The mapping must stay valid until verified returns, so it is released only afterwards, on
    // both outcomes.
    if (mapped)
        content.unmap(const_cast<uchar*>(mapped));
    if (!valid)
        return refused(QStringLiteral("署名が一致しません"));
    return {true, QString()};
}

// Applies the same two key checks as prepare, with the same texts, without needing a signature
// file.
QString UpdatePublicKeyProblem(const QString& publicKey) {
    if (publicKey.trimmed().isEmpty())
        return QStringLiteral("署名を確かめる公開鍵が設定されていません");
    if (!parsePublicKey(publicKey))
        return QStringLiteral("設定された公開鍵を読めません");
    return QString();
}

QString SignatureRefusedText(const QString& file, const UpdateSignatureResult& result) {
    // The two-string arg substitutes %1 and %2 in one pass, so a % sequence inside the file name
    // is not replaced again.
    return QStringLiteral("%1\r\nは署名の確認に失敗したため使用しませんでした\r\n(%2)").arg(file, result.reason);
}
