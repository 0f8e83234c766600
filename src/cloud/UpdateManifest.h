#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The signed statement of one released file: its bare name, version, size and SHA-256. The publisher signs
// the manifest (<file>.manifest, signature <file>.manifest.sig); the file is bound to it by size and digest,
// so the signature covers both, and the version keeps an older signed release from being installed again.
//
//   name=hozamo
//   version=2.1.0
//   size=1234567
//   sha256=<64 lower-case hex digits>

struct UpdateManifest {
    QString name;
    QString version;
    qint64 size = -1;
    QByteArray sha256; // 32 bytes
};

QString UpdateManifestFile(const QString& file);

// A name without any folder: not empty, no "/" or "\", not "." or "..".
bool IsBareFileName(const QString& name);

// Dotted decimal versions ("2", "2.1", "2.1.10"). Missing parts count as 0.
bool IsValidVersion(const QString& version);
// Negative, 0 or positive as a is older than, the same as or newer than b (both valid).
int CompareVersions(const QString& a, const QString& b);

// Parses manifest text; on failure returns nothing and the reason in Japanese.
std::optional<UpdateManifest> ParseUpdateManifest(const QByteArray& text, QString* reason);

struct ManifestCheck {
    bool valid = false;
    QString reason; // in Japanese; empty when valid
    UpdateManifest manifest;
};

// Reads manifestFile, verifies it against manifestFile.sig with the public key, parses it and checks that it
// names expectedName.
ManifestCheck ReadSignedManifest(const QString& manifestFile, const QString& publicKey, const QString& expectedName);

// Empty when the bytes, or the file, have the manifest's size and digest; else the reason in Japanese.
QString ManifestMismatch(const QByteArray& bytes, const UpdateManifest& manifest);
QString ManifestMismatchOfFile(const QString& file, const UpdateManifest& manifest);

// The refusal of a release that is not newer than the version in use.
QString VersionNotNewerText(const QString& name, const QString& offered, const QString& current);
