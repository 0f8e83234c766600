/*
 * Works out where the program keeps its settings from the executable's name and the roaming
 * configuration folder, stores those paths in the globals, creates the folders, and builds the
 * error messages for a folder or file that fails. resolveSettingsPaths must run before anything
 * reads the globals or the error texts, which are empty until then.
 */
#include "settings/SettingsPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ExeBaseName;
QString SettingsFolder;
QString SettingsFile;
QString DicFolder;
QString TempFolder;

QString roamingConfigFolder() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative values are invalid for XDG and are ignored.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

bool resolveSettingsPaths() {
    const QString exe =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QCoreApplication::applicationName();
    ExeBaseName = QFileInfo(exe).completeBaseName();
    // The command-line program shares the settings of the window program it comes with.
    if (ExeBaseName.endsWith(QStringLiteral("-cli")))
        ExeBaseName.chop(4);
    // Covers an executable named just "-cli", or no name at all.
    if (ExeBaseName.isEmpty())
        ExeBaseName = QStringLiteral("hozamo");
    SettingsFolder = roamingConfigFolder() + QStringLiteral("/Mirudo/") + ExeBaseName;
    // Only this folder decides the result; failures creating DIC or TEMP are ignored.
    const bool created = QDir().mkpath(SettingsFolder);
    SettingsFile = SettingsFolder + u'/' + ExeBaseName + QStringLiteral(".ini");
    DicFolder = SettingsFolder + QStringLiteral("/DIC");
    QDir().mkpath(DicFolder);
    TempFolder = SettingsFolder + QStringLiteral("/TEMP");
    QDir().mkpath(TempFolder);
    return created;
}

// Built from SettingsFolder, so it names a real path only after resolveSettingsPaths.
QString settingsFolderErrorText() {
    return QStringLiteral("INIフォルダー") + QDir::toNativeSeparators(SettingsFolder) + QStringLiteral(">") +
           QStringLiteral("\r\n") + QStringLiteral("の作成に失敗しました(x.x)") + QStringLiteral("\r\n") +
           QStringLiteral("プログラムを中止します");
}

QString settingsFileReadErrorText(const QString& reason) {
    return QStringLiteral("設定ファイル %1 を読み込めません").arg(QDir::toNativeSeparators(SettingsFile)) +
           QStringLiteral("\r\n") + reason;
}
