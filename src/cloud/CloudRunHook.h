#pragma once

#include <QDateTime>
#include <QStringList>

class RunHost;
struct TDirBuckupInfo;

// The cloud side of a run command: the shared S3 service object of the data module and the cloud engine.
// The run orchestration calls it for cloud profiles only; without one, cloud profiles cannot run.
class CloudRunHook {
public:
    virtual ~CloudRunHook() = default;

    // True when the shared S3 service object exists.
    virtual bool HasService() const = 0;
    // Creates the shared service object (CONECT_S3Service(true) on the credentials file); shows its own
    // messages on failure. True when the service object exists afterwards.
    virtual bool Connect() = 0;
    // RunCloudBackup with the shared service object. Called only when HasService() is true.
    virtual int RunBackup(RunHost& host, qint64 TempSize, const TDirBuckupInfo& Profile, const QDateTime& Since,
                          QStringList& Candidates, QStringList& CopiedFiles, QStringList& ExcludedDirs,
                          QStringList& FailedFiles) = 0;
    // Free_S3Service(true): drops the shared service object; does nothing when there is none.
    virtual void Free() = 0;
};
