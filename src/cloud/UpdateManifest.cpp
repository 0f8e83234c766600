/*
 * Reads, verifies and checks signed update manifests. ReadSignedManifest reads a manifest of at
 * most 4096 bytes once and verifies its signature over those bytes. It then parses them with
 * ParseUpdateManifest, which needs exactly one each of name, version, size and sha256, and
 * requires the expected name. ManifestMismatch and ManifestMismatchOfFile then hold a payload to
 * the manifest's size and SHA-256. CompareVersions orders dotted versions part by part as numbers.
 */
#include "cloud/UpdateManifest.h"

#include "cloud/UpdateSignature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QRegularExpression>

namespace {

// A manifest is a few lines; anything larger is not one.
constexpr qint64 kMaxManifestBytes = 4096;

// A part that is not a number becomes 0. Versions passing IsValidVersion have at most 9 digits per
// part, so every part fits in quint64.
QList<quint64> versionParts(const QString& version) {
    QList<quint64> parts;
    for (const QString& part : version.split(QLatin1Char('.')))
        parts.append(part.toULongLong());
    return parts;
}

} // namespace

QString UpdateManifestFile(const QString& file) {
    return file + QStringLiteral(".manifest");
}

bool IsBareFileName(const QString& name) {
    // An embedded NUL character is refused too.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool IsValidVersion(const QString& version) {
    // One to six parts of 1–9 digits each: "2.1.10" passes, while "2.", ".1" and "v2" fail.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,5}$"));
    return pattern.match(version).hasMatch();
}

int CompareVersions(const QString& a, const QString& b) {
    const QList<quint64> left = versionParts(a);
    const QList<quint64> right = versionParts(b);
    // The shorter list is padded with 0 and the parts are compared as numbers. "2.1" equals
    // "2.1.0", "2.1" is older than "2.1.1", and "2.10" is newer than "2.9".
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const quint64 l = left.value(i, 0);
        const quint64 r = right.value(i, 0);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateManifest> ParseUpdateManifest(const QByteArray& text, QString* reason) {
    auto fail = [reason](const QString& why) -> std::optional<UpdateManifest> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    UpdateManifest manifest;
    bool haveName = false;
    bool haveVersion = false;
    bool haveSize = false;
    bool haveDigest = false;
    // Both LF and CRLF line ends are read, and blank lines are skipped.
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype equals = line.indexOf('=');
        // −1 means the line has no "=", and 0 means the key is empty; both are refused.
        if (equals <= 0)
            return fail(QStringLiteral("マニフェストの行 %1 を読めません").arg(QString::fromUtf8(line)));
        const QByteArray key = line.left(equals);
        // The value is everything after the first "=", so a value may itself contain "=".
        const QString value = QString::fromUtf8(line.mid(equals + 1));
        bool* seen = key == "name"      ? &haveName
                     : key == "version" ? &haveVersion
                     : key == "size"    ? &haveSize
                     : key == "sha256"  ? &haveDigest
                                        : nullptr;
        if (!seen)
            continue; // later releases may add lines
        // A known key given twice is refused instead of letting the later line win.
        if (*seen)
            return fail(QStringLiteral("マニフェストに %1 が二つあります").arg(QString::fromLatin1(key)));
        *seen = true;
        if (key == "name") {
            if (!IsBareFileName(value))
                return fail(QStringLiteral("マニフェストのファイル名 %1 は使えません").arg(value));
            manifest.name = value;
        } else if (key == "version") {
            if (!IsValidVersion(value))
                return fail(QStringLiteral("マニフェストのバージョン %1 を読めません").arg(value));
            manifest.version = value;
        } else if (key == "size") {
            bool ok = false;
            manifest.size = value.toLongLong(&ok);
            // Negative sizes and sizes with a leading "+" are refused.
            if (!ok || manifest.size < 0 || value.startsWith(QLatin1Char('+')))
                return fail(QStringLiteral("マニフェストのサイズ %1 を読めません").arg(value));
        } else {
            // Only exactly 64 lower-case hex digits pass, which decode to the 32-byte digest.
            static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
            if (!hex.match(value).hasMatch())
                return fail(QStringLiteral("マニフェストの SHA-256 を読めません"));
            manifest.sha256 = QByteArray::fromHex(value.toLatin1());
        }
    }
    // Each of the four keys is required; a manifest with only unknown lines fails here.
    if (!haveName || !haveVersion || !haveSize || !haveDigest)
        return fail(QStringLiteral("マニフェストに name, version, size, sha256 のいずれかがありません"));
    return manifest;
}

ManifestCheck ReadSignedManifest(const QString& manifestFile, const QString& publicKey, const QString& expectedName) {
    ManifestCheck check;
    QFile file(manifestFile);
    // A missing manifest is reported apart from one that cannot be opened or is over
    // kMaxManifestBytes.
    if (!file.exists()) {
        check.reason = QStringLiteral("マニフェスト %1 がありません").arg(manifestFile);
        return check;
    }
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxManifestBytes) {
        check.reason = QStringLiteral("マニフェスト %1 を読めません").arg(manifestFile);
        return check;
    }
    // The bytes that are verified are the bytes that are parsed.
    const QByteArray text = file.readAll();
    const UpdateSignatureResult signature =
        VerifyUpdateSignatureOfBytes(text, UpdateSignatureFile(manifestFile), publicKey);
    if (!signature.valid) {
        check.reason = signature.reason;
        return check;
    }
    // A parse failure writes its reason straight into check.reason, and valid stays false.
    const std::optional<UpdateManifest> parsed = ParseUpdateManifest(text, &check.reason);
    if (!parsed)
        return check;
    // The name must match exactly, so a validly signed manifest for a different file is refused.
    if (parsed->name != expectedName) {
        check.reason = QStringLiteral("マニフェストは %1 ではなく %2 のものです").arg(expectedName, parsed->name);
        return check;
    }
    check.manifest = *parsed;
    check.valid = true;
    return check;
}

QString ManifestMismatch(const QByteArray& bytes, const UpdateManifest& manifest) {
    // Sizes are compared first, so bytes of the wrong length are never hashed.
    if (bytes.size() != manifest.size)
        return QStringLiteral("大きさがマニフェストと違います");
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != manifest.sha256)
        return QStringLiteral("内容がマニフェストの SHA-256 と違います");
    return QString();
}

QString ManifestMismatchOfFile(const QString& path, const UpdateManifest& manifest) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 を読めません").arg(path);
    // The size is checked before reading. addData then streams the file, so it is never held in
    // memory whole.
    if (file.size() != manifest.size)
        return QStringLiteral("大きさがマニフェストと違います");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QStringLiteral("%1 を読めません").arg(path);
    if (hash.result() != manifest.sha256)
        return QStringLiteral("内容がマニフェストの SHA-256 と違います");
    return QString();
}

QString VersionNotNewerText(const QString& name, const QString& offered, const QString& current) {
    return QStringLiteral(
               "配布された %1 のバージョン %2 は、使用中のバージョン %3 より新しくないため更新しませんでした")
        .arg(name, offered, current);
}
