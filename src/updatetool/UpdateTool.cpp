#include "updatetool/UpdateTool.h"

#include "cloud/UpdateSignature.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitSeconds = 120;

enum Exit { Done = 0, BadArguments = 1, Refused = 2, StillRunning = 3, NotReplaced = 4 };

bool processRunning(qint64 pid) {
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The source's bytes into a new file beside the target, flushed to disk and closed (a file still open
// for writing cannot be started).
bool stage(const QString& source, const QString& stagedPath, QString& error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1 を開けません: %2").arg(source, in.errorString());
        return false;
    }
    QFile staged(stagedPath);
    if (!staged.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = QStringLiteral("%1 を作れません: %2").arg(stagedPath, staged.errorString());
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            error = QStringLiteral("%1 を読めません: %2").arg(source, in.errorString());
            return false;
        }
        if (got == 0)
            break;
        if (staged.write(buffer.constData(), got) != got) {
            error = QStringLiteral("%1 に書き込めません: %2").arg(staged.fileName(), staged.errorString());
            return false;
        }
    }
    if (!staged.flush() || ::fsync(staged.handle()) != 0) {
        error = QStringLiteral("%1 に書き込めません").arg(staged.fileName());
        return false;
    }
    staged.close();
    return true;
}

// Removes the staged file unless it has been put in place.
struct StagedFile {
    QString path;
    bool kept = false;
    ~StagedFile() {
        if (!kept && !path.isEmpty())
            QFile::remove(path);
    }
};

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
        while (processRunning(pid)) {
            if (deadline.hasExpired()) {
                errors << "hozamo-update: プログラム (PID " << pid << ") が終了しないため更新しませんでした\n";
                return StillRunning;
            }
            QThread::msleep(100);
        }
    }

    // The bytes that are checked are the bytes that are put in place: a copy beside the target.
    const QFileInfo targetInfo(target);
    StagedFile staged;
    {
        // A fresh name beside the target.
        QTemporaryFile name(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                            QStringLiteral(".new-XXXXXX"));
        if (!name.open()) {
            errors << "hozamo-update: " << targetInfo.absolutePath() << " に書き込めません\n";
            return NotReplaced;
        }
        staged.path = name.fileName();
    }
    QString error;
    if (!stage(source, staged.path, error)) {
        errors << "hozamo-update: " << error << "\n";
        return NotReplaced;
    }
    const UpdateSignatureResult checked = VerifyUpdateSignature(staged.path, signature, publicKey);
    if (!checked.valid) {
        errors << "hozamo-update: "
               << SignatureRefusedText(source, checked).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) << "\n";
        return Refused;
    }

    struct stat installed;
    const bool hadTarget = ::stat(native(target).constData(), &installed) == 0;
    const mode_t mode = hadTarget ? (installed.st_mode & 07777) : mode_t(0755);
    if (::chmod(native(staged.path).constData(), mode) != 0) {
        errors << "hozamo-update: " << staged.path << " の属性を設定できません\n";
        return NotReplaced;
    }

    const QString old = target + QStringLiteral(".old");
    QFile::remove(old);
    if (hadTarget && ::link(native(target).constData(), native(old).constData()) != 0 && !QFile::copy(target, old)) {
        errors << "hozamo-update: " << target << " を " << old << " に残せないため更新しませんでした\n";
        return NotReplaced;
    }
    if (std::rename(native(staged.path).constData(), native(target).constData()) != 0) {
        errors << "hozamo-update: " << target
               << " を置き換えられません: " << QString::fromLocal8Bit(std::strerror(errno)) << "\n";
        QFile::remove(old);
        return NotReplaced;
    }
    staged.kept = true;

    if (!QProcess::startDetached(target, {}, targetInfo.absolutePath())) {
        errors << "hozamo-update: 新しい " << target << " を起動できないため元に戻しました\n";
        if (hadTarget)
            std::rename(native(old).constData(), native(target).constData());
        return NotReplaced;
    }
    QFile::remove(old);
    return Done;
}
