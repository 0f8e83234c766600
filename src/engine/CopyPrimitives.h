#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

class RunHost;

// File attribute bits as the profile and run logic test them.
namespace FileAttribute {
constexpr quint16 ReadOnly = 0x0001;
constexpr quint16 Hidden = 0x0002;
constexpr quint16 System = 0x0004;
constexpr quint16 Directory = 0x0010;
constexpr quint16 Normal = 0x0080;
} // namespace FileAttribute

// True when every bit of Attributes is set for Path (links followed). A path that cannot be read
// reports every bit, so a missing path counts as a folder.
bool FileHasAttributes(const QString& Path, quint16 Attributes);

// P with its extension replaced by ".~TMP" (appended when the name has none).
QString SetAsideFile(const QString& P);
// Moves an existing P to SetAsideFile(P), replacing an older set-aside file. A missing P leaves the
// set-aside file as it is. Throws AppError(P + "を\r\n" + aside + "へ変更できません") when the rename fails.
void setAsideTarget(const QString& P);
// When P is missing, renames the set-aside file back to P (a copy under P is whole and stays).
// Throws AppError(aside + "を\r\n" + P + "へ書き戻すことができません") when that rename fails.
void putBackTarget(const QString& P);

// While one exists (a preview), the run's copy loop decides every file and copies none, TargetFolderMaker
// makes no folder, and the copy functions below open the source and answer as if they had copied.
class PreviewScope {
public:
    PreviewScope();
    ~PreviewScope();
    PreviewScope(const PreviewScope&) = delete;
    PreviewScope& operator=(const PreviewScope&) = delete;
    static bool active();
};

// Chunk size of CopyFileBuffered for a file of the given size.
qint64 copyBufferSize(qint64 Size);

// Copies Source into Dest (a folder, or an existing file replaced). Size chooses the chunk and drives the
// progress shown above 10,000,000 bytes, where the host can cancel between chunks. The data goes to a
// temporary name beside the target and is renamed into place complete, with the source's modification
// time. Returns false when cancelled (the previous target is untouched). Throws AppError
// "Cannot open file %s" / "Cannot create file %s", with the system's message when a read fails, or
// writeFailureText when writing the target fails. SetAside: the previous copy is kept as SetAsideFile(target),
// moved there only once the new copy is complete.
bool CopyFileBuffered(RunHost& host, const QString& Source, const QString& Dest, qint64 Size, bool SetAside = false);

// What became of a whole-file copy.
enum class CopyOutcome {
    Copied,
    SourceMissing, // the source no longer exists; nothing was touched
    Cancelled      // the user cancelled in the middle; the temporary copy is gone, the previous copy untouched
};

// The whole-file copy of the directory run: contents (holes kept), permission bits and exact modification
// time, through a temporary name renamed into place. An existing read-only Dest is refused unless set aside.
// A large file goes in chunks of a bounded time; between them the host's poll point runs (events, cancel),
// so the window stays live and a cancel takes effect within a fraction of a second. Throws AppError with
// the system's message on a failure (writeFailureText for a write). SetAside as for CopyFileBuffered.
// OwnFolder: Dest's folder is one no other run cleans up (a restore's new folder); its temporary goes unlocked.
CopyOutcome copyWholeFile(const QString& Source, const QString& Dest, bool SetAside = false, RunHost* host = nullptr,
                          bool OwnFolder = false);

// Tests only: called when a protected copy has set the previous copy aside and has not yet put the new one in
// place, the moment a crash must not lose anything.
extern void (*SetAsideCrashProbe)(const QString& target);

// "<target>に書き込めません" and the reason, for a target that could not be written.
QString writeFailureText(const QString& target, int error);

// Dest made absolute against the working folder (not cleaned: the runs join paths as typed).
QString expandFullPath(const QString& path);
// The part of a path after its last "/".
QString fileNameOfPath(const QString& path);
// The folder part of a path without its trailing "/" (the root stays "/").
QString folderOfPath(const QString& path);

// Creates target folders with their missing parents, remembering the last one so that the files of one
// folder cost one check. Throws AppError with the system's message when a folder cannot be created. The
// first time a folder is met, the temporary files that killed runs left in it are removed.
class TargetFolderMaker {
public:
    void ensure(QStringView folder);

private:
    QSet<QString> m_swept;
    QString m_last;
    bool m_haveLast = false;
};
