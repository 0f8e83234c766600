#pragma once

#include "settings/ProfileDefinition.h"

#include <QDateTime>
#include <QStringList>

class RunHost;
class S3StorageService;

// What a run of the cloud profile would upload, decided as the run decides (one listing of the profile's
// folder, the same walk, exclusions and comparison with each object's date) without uploading anything.
// Files appends the files that would go up in the run's order; FailedFiles what the walk could not read and
// the files whose key another file of the run already takes. The journal of open uploads is not touched.
void PreviewCloudBackup(RunHost& host, const TDirBuckupInfo& Profile, const QDateTime& Since, S3StorageService& Service,
                        const QStringList& ExcludedDirs, QStringList& Files, QStringList& FailedFiles);
