#pragma once

#include "app/RunWindowState.h"

#include <QString>
#include <QStringList>

class RunHost;
class S3StorageService;

// One profile's preview: the files its run would copy or upload now, in the run's order, decided as the run
// decides (the last backup time in the fast mode, the same walk, exclusions and comparisons) with nothing
// written. Failed receives what the run would list as failed. service: the connection for a cloud profile
// (null: a cloud profile cannot be previewed, false). Throws AppError as a run does.
bool PreviewProfile(RunHost& host, const QString& name, RunWindowState::CopyMode mode, qint64 tempSize,
                    S3StorageService* service, QStringList& files, QStringList& failed);
