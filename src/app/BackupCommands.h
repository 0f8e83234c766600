#pragma once

#include <QString>
#include <QStringList>

// The command line's exit status, the same for runs, previews, restores and checks (1: failed files, or a
// check's differences).
enum ExitStatus { kExitOk = 0, kExitFailedFiles = 1, kExitDifferences = 1, kExitError = 2, kExitCancelled = 3 };

// The commands that read a backup instead of making one: restore and check. The profile table is loaded.
struct BackupCommandOptions {
    QString profile;             // --restore / --check
    QString group;               // --check-group
    QString destination;         // --to
    QStringList only;            // --only, each a file or folder of the backup
    bool content = false;        // --check --content
    bool nullTerminated = false; // --null
};

// Exit status as for a run: 0 everything restored, 1 some file failed, 2 could not restore, 3 cancelled.
int RunRestoreCommand(const BackupCommandOptions& options);
// 0 the backup is complete, 1 differences found, 2 could not check (3 cancelled).
int RunCheckCommand(const BackupCommandOptions& options);

// What the run commands would copy or upload, decided as a run decides, with nothing written: no copy, no
// folder, no object, no settings. kind: 0 one profile (name), 1 the checked profiles of a storage kind
// (cloud true), 2 a group (name). Exit status as the run would give.
struct PreviewOptions {
    int scope = 0;
    QString name;
    bool cloud = false;
    bool fullScan = false;
    bool nullTerminated = false;
};
int RunPreviewCommand(const PreviewOptions& options);
