#include "updatetool/UpdateTool.h"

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

constexpr int kWaitSeconds = 120;

enum Exit { Done = 0, BadArguments = 1, Refused = 2, StillRunning = 3, NotReplaced = 4 };

} // namespace

int RunUpdateTool(const QStringList& arguments, QTextStream& errors) {
    qint64 pid = 0;
    QString source;
    QString target;
    QString signature;
    QString publicKey = BuiltInUpdatePublicKey();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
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
        else if (option == QLatin1String("--signature"))
            signature = value;
        else if (option == QLatin1String("--public-key"))
            publicKey = value;
        else {
            errors << "hozamo-update: 不明なオプション " << option << "\n";
            return BadArguments;
        }
    }
    if (source.isEmpty() || target.isEmpty()) {
        errors << "使い方: hozamo-update --wait-pid PID --source FILE --target FILE [--public-key KEY] "
                  "[--signature FILE]\n";
        return BadArguments;
    }
    if (signature.isEmpty())
        signature = UpdateSignatureFile(source);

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

    // The bytes that are checked are the bytes that are put in place.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        errors << "hozamo-update: " << source << " を開けません: " << in.errorString() << "\n";
        return NotReplaced;
    }
    const QByteArray program = in.readAll();
    if (program.size() != in.size()) {
        errors << "hozamo-update: " << source << " を読めません\n";
        return NotReplaced;
    }
    const UpdateSignatureResult checked = VerifyUpdateSignatureOfBytes(program, signature, publicKey);
    if (!checked.valid) {
        errors << "hozamo-update: "
               << SignatureRefusedText(source, checked).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) << "\n";
        return Refused;
    }

    const bool hadTarget = QFileInfo(target).isFile();
    const QFileDevice::Permissions permissions =
        hadTarget ? QFile::permissions(target)
                  : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                        QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QString old = target + QStringLiteral(".old");
    QFile::remove(old);
    if (hadTarget && !QFile::copy(target, old)) {
        errors << "hozamo-update: " << target << " を " << old << " に残せないため更新しませんでした\n";
        return NotReplaced;
    }
    // Written beside the target, flushed and renamed over it in one step.
    QSaveFile replacement(target);
    if (!replacement.open(QIODevice::WriteOnly) || replacement.write(program) != program.size() ||
        !replacement.setPermissions(permissions) || !replacement.commit()) {
        errors << "hozamo-update: " << target << " を置き換えられません: " << replacement.errorString() << "\n";
        QFile::remove(old);
        return NotReplaced;
    }

    if (!QProcess::startDetached(target, {}, QFileInfo(target).absolutePath())) {
        errors << "hozamo-update: 新しい " << target << " を起動できないため元に戻しました\n";
        if (hadTarget) {
            QFile::remove(target);
            QFile::rename(old, target);
        }
        return NotReplaced;
    }
    QFile::remove(old);
    return Done;
}
