#pragma once

#include "engine/BackupCheck.h"

class S3StorageService;

// Compares the source of a cloud profile with its objects (one listing of the profile's folder): each file a
// run takes must have an object that is at least as new (to the second) and of the same size; with content,
// the same MD5: the ETag where it is the MD5 of a single-part upload, else the object is downloaded to a
// temporary file and hashed. Throws AppError when the bucket cannot be listed.
CheckProgress CheckCloudBackup(RunHost& host, S3StorageService& service, const TDirBuckupInfo& profile,
                               const QStringList& exclusions, bool content, std::vector<BackupDifference>& differences);
