#pragma once

#include <QByteArray>
#include <QString>

// The authenticity check of an update: a detached Ed25519 signature (<file>.sig, the 64 signature bytes)
// over a file's bytes, verified against the publisher's public key. Releases sign their manifest
// (UpdateManifest.h), which binds the released file by size and SHA-256.

// The key compiled in by the build (HOZAMO_UPDATE_PUBLIC_KEY), or empty when the build has none.
QString BuiltInUpdatePublicKey();

// The signature file that belongs to a file.
QString UpdateSignatureFile(const QString& file);

struct UpdateSignatureResult {
    bool valid = false;
    QString reason; // why it failed, in Japanese; empty when valid
};

// Verifies file against signatureFile with the public key, given as the base64 text of the 32 key bytes or
// of a DER public key, or as PEM text. No key, a missing or unreadable file or signature, or a signature
// that does not match: not valid.
UpdateSignatureResult VerifyUpdateSignature(const QString& file, const QString& signatureFile,
                                            const QString& publicKey);

// The same for bytes already read (the signature still comes from signatureFile).
UpdateSignatureResult VerifyUpdateSignatureOfBytes(const QByteArray& bytes, const QString& signatureFile,
                                                   const QString& publicKey);

// Why the key cannot check updates ("not set", "unreadable"), or empty when it can.
QString UpdatePublicKeyProblem(const QString& publicKey);

// The message shown when a file failed the check and was not used.
QString SignatureRefusedText(const QString& file, const UpdateSignatureResult& result);
