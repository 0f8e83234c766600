#pragma once

#include <QString>
#include <QStringList>

class RunHost;

// What a restore was given and what became of it. Restored and Failed hold the destination paths of the
// files put back and, for a failure, the path and the reason.
struct RestoreResult {
    QStringList Restored;
    QStringList Failed;
    bool Cancelled = false;
};

// Whether a folder can receive a restore: absent (created then) or an empty folder, and not inside the backup
// folder (whose walk would find the restored files). A restore never writes over anything, so it can never
// damage the source. Returns the text shown to the user, empty when usable.
QString restoreDestinationProblem(const QString& destination, const QString& backupRoot = {});
// Whether a backup folder is there to restore from: the text shown when it is not, empty when it is.
QString restoreSourceProblem(const QString& backupRoot);
// The path made absolute and clean, without a trailing "/".
QString cleanRestorePath(const QString& path);
// Creates the destination with its missing parents. Returns the text shown, empty when it is there.
QString prepareRestoreDestination(const QString& destination);

// Whether a path relative to the backup is among the --only selections (each a file or a folder, relative
// to the backup, "/" separated); an empty selection takes everything.
bool isRestoreSelected(QStringView relative, const QStringList& only);
// The selection paths made relative to the backup: a path under the profile's source folder loses that
// folder, surrounding "/" go.
QStringList normalizeRestoreSelection(const QStringList& only, const QString& sourceFolder);

// Copies the files kept in a backup folder into destination, keeping the tree (Recurse) or the top level
// only, with their contents, permission bits and exact times, each through a temporary name renamed into
// place. Hidden entries (temporaries of a killed run; a run never takes hidden files) and the previous
// copies set aside as ".~TMP" are not restored. A file that fails is listed and the rest go on; a cancel
// stops between files or within a large one, leaving no partial file under its final name.
void restoreFolder(RunHost& host, const QString& backupRoot, bool Recurse, const QString& destination,
                   const QStringList& only, RestoreResult& result);
