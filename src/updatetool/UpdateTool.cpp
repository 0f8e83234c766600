/*
 * Replaces an installed program with a downloaded one after checking a signed manifest, then
 * starts the new program. RunUpdateTool reads option and value pairs, verifies the manifest's
 * signature over its raw bytes, parses it and matches its name to the target's file name, waits
 * for the given process to end, requires a newer version, and checks the source bytes against the
 * manifest. Only those same bytes are written. The previous file is kept as .old until the new
 * program has started, and is put back if it cannot start.
 */
#include "updatetool/UpdateTool.h"

#include "cloud/UpdateManifest.h"
#include "cloud/UpdateSignature.h"
#include "platform/Processes.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTextStream>
#include <QThread>

namespace {

// How long, in seconds, the updater waits for the --wait-pid process to end before returning
// StillRunning; it polls every 100 ms.
constexpr int kWaitSeconds = 120;

// Milliseconds the installed program gets to answer --version before it is killed.
constexpr int kVersionQueryMs = 10000;

enum Exit { Done = 0, BadArguments = 1, Refused = 2, StillRunning = 3, NotReplaced = 4, NotNewer = 5 };

// The version the installed program reports with --version ("hozamo 2.0.0"), or empty.
QString askVersion(const QString& program) {
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    // On timeout the process is killed and waited for, so no child is left running, and the
    // version counts as unknown.
    if (!process.waitForFinished(kVersionQueryMs)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    // Example: output "hozamo 2.0.0" and then more lines keeps the first line, and its last
    // space-separated word "2.0.0" is the version.
    const QString first = QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    const QString version = first.trimmed().section(QLatin1Char(' '), -1);
    return IsValidVersion(version) ? version : QString();
}

} // namespace

int RunUpdateTool(const QStringList& arguments, QTextStream& errors) {
    qint64 pid = 0;
    QString source;
    QString target;
    QString manifestFile;
    QString signature;
    QString installedVersion;
    QString publicKey = BuiltInUpdatePublicKey();
    // Every option takes exactly one value, so arguments are read in pairs; an option given twice
    // keeps its last value.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        // Example: {"--wait-pid"} alone gives i = 0 and 0 + 1 >= 1, so the missing value is
        // reported.
        if (i + 1 >= arguments.size()) {
            errors << "hozamo-update: " << option << " に値がありません\n";
            return BadArguments;
        }
        const QString value = arguments.at(++i);
        if (option == QLatin1String("--wait-pid"))
            pid = value.toLongLong();
        else if (option == QLatin1String("--source"))
            source = value;
        else if (option == QLatin1String("--target"))
            target = value;
        else if (option == QLatin1String("--manifest"))
            manifestFile = value;
        else if (option == QLatin1String("--signature"))
            signature = value;
        else if (option == QLatin1String("--installed-version"))
            installedVersion = value;
        else if (option == QLatin1String("--public-key"))
            publicKey = value;
        else {
            errors << "hozamo-update: 不明なオプション " << option << "\n";
            return BadArguments;
        }
    }
    if (source.isEmpty() || target.isEmpty()) {
        errors << "使い方: hozamo-update --wait-pid PID --source FILE --target FILE [--public-key KEY] "
                  "[--manifest FILE] [--signature FILE] [--installed-version VERSION]\n";
        return BadArguments;
    }
    if (!installedVersion.isEmpty() && !IsValidVersion(installedVersion)) {
        errors << "hozamo-update: バージョン " << installedVersion << " を読めません\n";
        return BadArguments;
    }
    if (manifestFile.isEmpty())
        manifestFile = UpdateManifestFile(source);
    if (signature.isEmpty())
        signature = UpdateSignatureFile(manifestFile);

    // The manifest: its signature, then that it is the target's own and newer than the installed one.
    QFile manifestIn(manifestFile);
    QByteArray manifestText;
    // At most 4097 bytes are read, and the signature check and the parser both see exactly these
    // bytes; if the open fails, the text stays empty and isOpen below reports it.
    if (manifestIn.open(QIODevice::ReadOnly))
        manifestText = manifestIn.read(4097);
    const QString targetName = QFileInfo(target).fileName();
    auto refuse = [&](const QString& file, const QString& reason) {
        errors << "hozamo-update: "
               << SignatureRefusedText(file, {false, reason}).replace(QStringLiteral("\r\n"), QStringLiteral(" "))
               << "\n";
        return Refused;
    };
    if (!manifestIn.isOpen())
        return refuse(manifestFile, QStringLiteral("マニフェスト %1 がありません").arg(manifestFile));
    // The signature is checked on the raw bytes before parsing, so the parser only sees signed
    // content.
    const UpdateSignatureResult manifestSignature = VerifyUpdateSignatureOfBytes(manifestText, signature, publicKey);
    if (!manifestSignature.valid)
        return refuse(manifestFile, manifestSignature.reason);
    QString reason;
    const std::optional<UpdateManifest> manifest = ParseUpdateManifest(manifestText, &reason);
    if (!manifest)
        return refuse(manifestFile, reason);
    // Only file names are compared, not directories.
    if (manifest->name != targetName)
        return refuse(manifestFile,
                      QStringLiteral("マニフェストは %1 ではなく %2 のものです").arg(targetName, manifest->name));

    // The manifest checks come first, so a refused update returns at once without waiting for the
    // program to end.
    if (pid > 0) {
        const QDeadlineTimer deadline(kWaitSeconds * 1000);
        while (platform::processRunning(pid)) {
            if (deadline.hasExpired()) {
                errors << "hozamo-update: プログラム (PID " << pid << ") が終了しないため更新しませんでした\n";
                return StillRunning;
            }
            QThread::msleep(100);
        }
    }

    // Without --installed-version, an existing target is asked for its version, and a target that
    // cannot say is not replaced. With no target file, no version is compared.
    if (installedVersion.isEmpty() && QFileInfo(target).isFile()) {
        installedVersion = askVersion(target);
        if (installedVersion.isEmpty()) {
            errors << "hozamo-update: " << target << " のバージョンを確かめられないため更新しませんでした\n";
            return NotNewer;
        }
    }
    // A result of 0 or below is refused, so equal versions also count as not newer: manifest 2.0.0
    // against installed 2.0.0 is refused.
    if (!installedVersion.isEmpty() && CompareVersions(manifest->version, installedVersion) <= 0) {
        errors << "hozamo-update: " << VersionNotNewerText(targetName, manifest->version, installedVersion) << "\n";
        return NotNewer;
    }

    // The bytes that are checked are the bytes that are put in place.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        errors << "hozamo-update: " << source << " を開けません: " << in.errorString() << "\n";
        return NotReplaced;
    }
    const QByteArray program = in.readAll();
    // If fewer bytes arrive than the file's size, nothing is replaced.
    if (program.size() != in.size()) {
        errors << "hozamo-update: " << source << " を読めません\n";
        return NotReplaced;
    }
    const QString mismatch = ManifestMismatch(program, *manifest);
    if (!mismatch.isEmpty())
        return refuse(source, mismatch);

    const bool hadTarget = QFileInfo(target).isFile();
    const QFileDevice::Permissions permissions =
        hadTarget ? QFile::permissions(target)
                  : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                        QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QString old = target + QStringLiteral(".old");
    // A leftover .old is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(old);
    if (hadTarget && !QFile::copy(target, old)) {
        errors << "hozamo-update: " << target << " を " << old << " に残せないため更新しませんでした\n";
        return NotReplaced;
    }
    // Written beside the target, flushed and renamed over it in one step.
    QSaveFile replacement(target);
    // The steps run in order and stop at the first failure; an uncommitted QSaveFile leaves the
    // target untouched, and the .old copy is dropped.
    if (!replacement.open(QIODevice::WriteOnly) || replacement.write(program) != program.size() ||
        !replacement.setPermissions(permissions) || !replacement.commit()) {
        errors << "hozamo-update: " << target << " を置き換えられません: " << replacement.errorString() << "\n";
        QFile::remove(old);
        return NotReplaced;
    }

    // Only the launch is checked, not whether the new program keeps running.
    if (!QProcess::startDetached(target, {}, QFileInfo(target).absolutePath())) {
        errors << "hozamo-update: 新しい " << target << " を起動できないため元に戻しました\n";
        // With no previous target there is nothing to restore, and the new file stays.
        if (hadTarget) {
            QFile::remove(target);
            QFile::rename(old, target);
        }
        return NotReplaced;
    }
    QFile::remove(old);
    return Done;
}
