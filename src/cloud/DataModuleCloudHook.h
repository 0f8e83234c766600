#pragma once

#include "cloud/CloudRunHook.h"

class TdmAws;

// The cloud side of the run commands over the data module's shared connection.
class DataModuleCloudHook : public CloudRunHook {
public:
    // The text shown when no client can be built from the credentials file.
    static const QString kNotConnectedText;

    // host receives the message of a failed connection.
    DataModuleCloudHook(TdmAws& dataModule, RunHost& host) : m_dm(dataModule), m_host(host) {}

    bool HasService() const override;
    bool Connect() override;
    int RunBackup(RunHost& host, qint64 TempSize, const TDirBuckupInfo& Profile, const QDateTime& Since,
                  QStringList& Candidates, QStringList& CopiedFiles, QStringList& ExcludedDirs,
                  QStringList& FailedFiles) override;
    void Free() override;

    // True once a connection of this hook failed: a run that needed the cloud could not upload at all.
    bool ConnectFailed() const { return m_connectFailed; }

private:
    TdmAws& m_dm;
    RunHost& m_host;
    bool m_connectFailed = false;
};
