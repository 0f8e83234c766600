// The main window's commands: the backup runs, and the Tool, Help and group menus.
#include "app/LoginDialog.h"
#include "app/NetworkCommands.h"
#include "app/RunOrchestrator.h"
#include "app/TfmFileSave.h"
#include "cloud/DataModuleCloudHook.h"
#include "cloud/TS3ClientForm.h"
#include "cloud/TdmAws.h"
#include "platform/FileNameCodec.h"
#include "settings/AppError.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsPaths.h"
#include "ui/MessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/ShownText.h"
#include "ui/SmallHelpers.h"
#include "ui/TErrListDlg.h"
#include "ui/TList_Dlg.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QUrl>

namespace {

// The maker's lines of the version box and the address of "開発元" are settings with these defaults.
QString makerSetting(const QString& key, const QString& fallback) {
    // An empty value, whether the key is missing or stored empty, falls back to the given default.
    const QString value = readIniString(Ini::MAKER_INFO::Section, key);
    return value.isEmpty() ? fallback : value;
}

} // namespace

// --- Run commands ----------------------------------------------------------------------------------------------

bool TfmFileSave::runCommand(const std::function<bool()>& command) {
    // One command at a time: the engines let clicks through while they run.
    if (m_orchestrator->IsRunning()) {
        // The beep is the only feedback for a refused click; false tells the caller the command
        // never started.
        QApplication::beep();
        return false;
    }
    try {
        return command();
    } catch (const AppError& error) {
        MessageBox::critical(this, error.text());
    } catch (const std::exception& error) {
        MessageBox::critical(this, QString::fromLocal8Bit(error.what()));
    }
    // A caught error has already been shown as a critical message and counts as handled, so false
    // means only a refusal or the command's own false.
    return true;
}

// Every run button and menu entry goes through runCommand, so a click during a run only beeps and
// a failing run ends in a message box.
void TfmFileSave::sb_onpremisClick() {
    runCommand([this] { return m_orchestrator->RunChecked(ProfileKind::OnPremises); });
}

void TfmFileSave::sb_AllClick() {
    // This button passes the cloud kind to RunChecked.
    runCommand([this] { return m_orchestrator->RunChecked(ProfileKind::Cloud); });
}

void TfmFileSave::Save_BtnClick() {
    runCommand([this] { return m_orchestrator->RunFromSaveButton(); });
}

void TfmFileSave::RunProfileFromMenu(const QString& caption) {
    runCommand([this, caption] { return m_orchestrator->RunProfileFromMenu(caption); });
}

void TfmFileSave::RunGroupFromMenu(const QString& caption) {
    runCommand([this, caption] { return m_orchestrator->RunGroupFromMenu(caption); });
}

// --- Tool menu -------------------------------------------------------------------------------------------------

void TfmFileSave::COPY_MODE_HIClick() {
    // setCopyModeColour also records the mode that GetCopyMode returns and that FormDestroy
    // stores. The fast mode restores the plain title; the full scan title tells how to switch
    // back.
    setCopyModeColour(true);
    setWindowTitle(QStringLiteral("Hozamo"));
}

void TfmFileSave::COPY_MODE_ALLClick() {
    setCopyModeColour(false);
    setWindowTitle(
        QStringLiteral("Hozamo は丁寧モードで作動中(対象ファイルを全てスキャン)です、動作を早くするにはツール→"
                       "コピーモード→高速をクリック"));
}

// Written at once; the bold mark follows at the next load.
void TfmFileSave::setBackupTempSize(qint32 value) {
    // The member is set before the write, so if the write fails this session's runs still use the
    // new size while the file keeps the old one.
    BACKUP_TEMP_SIZE = value;
    try {
        writeIniInt(Ini::fmFileSave::Section, Ini::fmFileSave::BACKUP_TEMP_SIZE, value);
    } catch (const AppError& error) {
        MessageBox::critical(this, error.text());
    }
}

void TfmFileSave::N4Click() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(SettingsFile));
}

void TfmFileSave::Item_LogOnClick() {
    NetworkLogon(ErrNetDir, QCursor::pos());
}

void TfmFileSave::NetPCClick() {
    ShowNetworkIdentity(qInfoLines);
}

void TfmFileSave::MAC1Click() {
    ShowMacAddress();
}

void TfmFileSave::netBrowseClick() {
    ShowNetworkList(qInfoLines);
}

void TfmFileSave::test1Click() {
    LoginDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("ログイン画面"));
    dialog.DatabaseName->clear();
    dialog.exec();
}

void TfmFileSave::AWSS31Click() {
    TS3ClientForm::instance()->exec();
}

// --- Help menu -------------------------------------------------------------------------------------------------

void TfmFileSave::N2Click() {
    // The current year completes the range in the notice line, whether the notice comes from the
    // settings or from the default.
    const QString year = QString::number(QDate::currentDate().year());
    const QStringList maker = {
        makerSetting(Ini::MAKER_INFO::DEVELOPMENT, QStringLiteral("開発環境 C++20 / Qt 6 Widgets")),
        makerSetting(Ini::MAKER_INFO::WEB, QStringLiteral("https://www.mirudo.example/")),
        makerSetting(Ini::MAKER_INFO::MAIL, QStringLiteral("support@mirudo.example")),
        makerSetting(Ini::MAKER_INFO::NOTICE, QStringLiteral("Copyright (C) Mirudo 2012-")) + year,
    };
    // The executable's last-modified date serves as the update date, shown in the locale's short
    // format.
    const QDate modified = QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date();
    QString text = QStringLiteral("Hozamo2\r\n\r\n バージョン: ") + GetFileVersionText() + QStringLiteral("\r\n");
    for (const QString& line : maker)
        text += line + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n最終更新日 ") + QLocale().toString(modified, QLocale::ShortFormat);
    MessageBox::information(this, text);
}

void TfmFileSave::N3Click() {
    // Only a web page is opened: the address comes from a file the user may edit.
    const QUrl url(makerSetting(Ini::MAKER_INFO::URL, QStringLiteral("https://www.mirudo.example/")));
    // Any other scheme, or a value that does not parse as a URL, is ignored without a message.
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        QDesktopServices::openUrl(url);
}

void TfmFileSave::readme1Click() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(SettingsFolder + QStringLiteral("/Readme.TXT")));
}

// --- Groups and results ----------------------------------------------------------------------------------------

void TfmFileSave::menue_group_editClick() {
    if (refuseWhileRunning())
        return;
    // The groups another program copy stored since the last load are the ones edited.
    reloadIfChangedOnDisk();
    // The edit works on a copy; GroupNames changes only when the editor returns true.
    QStringList edited;
    if (!EditNameListInto(QStringLiteral("グループ"), QCursor::pos(), GroupNames, edited))
        return;
    GroupNames = edited;
    try {
        WriteNameList(Ini::J_Group_NameList::Section, Ini::J_Group_NameList::Limit, GroupNames);
        // Updated only after a successful write, so reloadIfChangedOnDisk finds the file equal to
        // what is shown and does not reload for this window's own write.
        m_shownTable.groups = GroupNames;
    } catch (const AppError& error) {
        MessageBox::critical(this, error.text());
    }
    // Rebuilt even when the write failed, so the menu shows the groups held in memory.
    rebuildGroupPopup();
}

void TfmFileSave::sb_InfoClick() {
    // Both result lists belong to the orchestration and hold the last command's files; an empty
    // list gives a short message instead of an empty list window.
    if (m_orchestrator->qCopyFiles.isEmpty())
        MessageBox::information(this, QStringLiteral("直前に更新したファイルはありません"));
    else
        ShowMessageList(QStringLiteral("更新済みファイル一覧"), shownNames(m_orchestrator->qCopyFiles));
}

void TfmFileSave::sb_ErrClick() {
    if (m_orchestrator->qErrFiles.isEmpty())
        MessageBox::information(this, QStringLiteral("直前に更新に失敗したファイルはありません"));
    else
        ShowMessageList(QStringLiteral("更新に失敗したファイルの一覧"), shownNames(m_orchestrator->qErrFiles));
}

void TfmFileSave::sb_S3ConectClick() {
    // Without the cloud data module nothing happens, not even a status update.
    if (!dmAws)
        return;
    try {
        if (!dmAws->s3Service_1 && !dmAws->CONECT_S3Service(true, TdmAws::kCredentialsFileName))
            MessageBox::information(this, DataModuleCloudHook::kNotConnectedText);
    } catch (const AppError& error) {
        MessageBox::critical(this, error.text());
    }
    // The endpoint is shown whether or not the connection succeeded.
    SetStatusText(dmAws->AmazonConnectionInfo1.StorageEndpoint());
}
