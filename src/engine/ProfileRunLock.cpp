/*
 * Takes a lock file for each profile, named by a hash of the case-folded profile name, and builds
 * the message shown when another run holds it.
 */
#include "engine/ProfileRunLock.h"

#include "settings/AppError.h"
#include "settings/SettingsPaths.h"

#include <QCryptographicHash>

ProfileRunLock::ProfileRunLock(const QString& name) {
    if (SettingsFolder.isEmpty())
        return;
    m_lock.emplace(LockFilePath(name));
    // The run is refused only when tryLock fails and error() is 0; a failure that carries an error
    // code lets the run go on without the lock.
    if (!m_lock->tryLock() && m_lock->error() == 0)
        throw AppError(ProfileRunningText(name));
}

QString ProfileRunLock::LockFilePath(const QString& name) {
    const QByteArray hash =
        QCryptographicHash::hash(name.toCaseFolded().toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return SettingsFolder + QStringLiteral("/") + ExeBaseName + QStringLiteral(".run-") + QString::fromLatin1(hash) +
           QStringLiteral(".lock");
}

QString ProfileRunLock::ProfileRunningText(const QString& name) {
    return QStringLiteral("プロファイル「%1」は別のバックアップで実行中です。\r\n終わってからもう一度実行してください")
        .arg(name);
}
