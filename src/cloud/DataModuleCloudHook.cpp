/*
 * Connects the run commands' cloud hook to the data module's shared S3 connection: connecting,
 * running a cloud backup over the client, and freeing it all go through the module, and a failed
 * connection is recorded and reported to the host.
 */
#include "cloud/DataModuleCloudHook.h"

#include "cloud/CloudBackup.h"
#include "cloud/TdmAws.h"
#include "engine/RunHost.h"

const QString DataModuleCloudHook::kNotConnectedText =
    QStringLiteral("AWS S3 に接続できません。\r\nアカウント情報が保存されていません。"
                   "接続情報設定（コマンドラインでは hozamo --set-credentials）で保存してください");

bool DataModuleCloudHook::HasService() const {
    return m_dm.s3Service_1 != nullptr;
}

bool DataModuleCloudHook::Connect() {
    // On failure the flag is set before the message is shown, so ConnectFailed stays true for the
    // rest of the run.
    if (m_dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName))
        return true;
    m_connectFailed = true;
    m_host.ShowMessage(kNotConnectedText);
    return false;
}

int DataModuleCloudHook::RunBackup(RunHost& host, qint64 TempSize, const TDirBuckupInfo& Profile,
                                   const QDateTime& Since, QStringList& Candidates, QStringList& CopiedFiles,
                                   QStringList& ExcludedDirs, QStringList& FailedFiles) {
    // s3Service_1 is dereferenced without a check: the caller must have seen HasService true or a
    // successful Connect first.
    return RunCloudBackup(host, TempSize, Profile, Since, *m_dm.s3Service_1, Candidates, CopiedFiles, ExcludedDirs,
                          FailedFiles);
}

void DataModuleCloudHook::Free() {
    m_dm.Free_S3Service(true);
}
