#pragma once

#include "settings/ProfileDefinition.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class RunHost;
class S3StorageService;

// The object key of a source file: BucketDir + "/" + the file name, or the file name alone without a
// BucketDir. BucketDir is used as stored. A byte of the name that is not valid UTF-8 (held as U+DC00 + byte)
// is written as %XX in upper-case hex.
QString CloudObjectKey(const QString& BucketDir, const QString& sourcePath);

// One backup of a cloud profile: uploads the top-level files of FromDir (or the profile's file list for
// "FROM_FILE") into BucketName, under BucketDir, when they are newer than their object in one listing of the
// bucket taken at the start. Uploads stream from the file, up to the connection's Transfers at once; what the
// user is shown and the lists come in the visit order all the same (the copy loop of the local runs). A refused
// upload is listed in FailedFiles and the run goes on, as are a file passed over at the date prompt and one that
// kept changing while it went up (with the local runs' reasons); an error ends the run once the uploads under way
// have settled. A cancel starts no new upload.
// TempSize is not used. Returns the number of files uploaded.
int RunCloudBackup(RunHost& host, qint64 TempSize, TDirBuckupInfo Profile, const QDateTime& Since,
                   S3StorageService& Service, QStringList& Candidates, QStringList& CopiedFiles,
                   QStringList& ExcludedDirs, QStringList& FailedFiles);
