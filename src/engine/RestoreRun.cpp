#include "engine/RestoreRun.h"

#include "engine/CopyPrimitives.h"
#include "engine/ProgressCore.h"
#include "engine/RunHost.h"
#include "platform/DataMover.h"
#include "platform/DirectoryReader.h"
#include "platform/FileNameCodec.h"
#include "platform/FileOperations.h"
#include "platform/FileStatus.h"
#include "platform/InputFile.h"
#include "platform/NativePath.h"
#include "platform/OpenFolder.h"
#include "platform/TemporaryFile.h"
#include "settings/AppError.h"

#include <QDir>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include <vector>

namespace {

const QString kSetAsideExtension = QStringLiteral(".~TMP");

struct RestoreItem {
    QString relative;
    qint64 size = -1;     // -1: not read in the walk (a plain file: the copy reads it)
    qsizetype nameAt = 0; // where the file's name starts in relative
};

// Depth first, names in the order the folder gives them; files only.
void collectBackupFiles(const QString& root, const QString& relative, bool recurse, const QStringList& only,
                        std::vector<RestoreItem>& out, QStringList& failed) {
    const QString folder = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    platform::DirectoryReader reader(folder, platform::Links::Follow);
    if (!reader.isOpen()) {
        failed.append(folder + QStringLiteral("　（フォルダを読み取れません: ") +
                      platform::systemErrorText(reader.error()) + QStringLiteral("）"));
        return;
    }
    platform::DirectoryReader::Entry entry;
    std::vector<QString> subfolders;
    while (reader.next(entry)) {
        if (entry.hidden)
            continue;
        QString name;
        platform::appendFileName(name, entry.name, entry.length);
        if (name.endsWith(kSetAsideExtension))
            continue;
        const QString path = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        // A plain file as the folder tells it needs no status here: the copy reads it when it opens the file.
        if (entry.type == platform::FileType::Regular) {
            if (isRestoreSelected(path, only))
                out.push_back({path, -1, path.size() - name.size()});
            continue;
        }
        platform::FileStatus st;
        if (const platform::ErrorCode error = reader.status(
                entry.name, platform::StatusField::Type | platform::StatusField::Size, platform::Links::Follow, st)) {
            if (isRestoreSelected(path, only))
                failed.append(root + QLatin1Char('/') + path + QStringLiteral("　（") +
                              platform::systemErrorText(error) + QStringLiteral("）"));
            continue;
        }
        if (st.type == platform::FileType::Directory) {
            if (recurse)
                subfolders.push_back(path);
        } else if (st.type == platform::FileType::Regular && isRestoreSelected(path, only)) {
            out.push_back({path, st.size, path.size() - name.size()});
        }
    }
    if (reader.error())
        failed.append(folder + QStringLiteral("　（フォルダを読み取れません: ") +
                      platform::systemErrorText(reader.error()) + QStringLiteral("）"));
    reader.close();
    for (const QString& sub : subfolders)
        collectBackupFiles(root, sub, recurse, only, out, failed);
}

// Files up to this size take a single copy call, which never turns to the window: they can go to other threads.
constexpr qint64 kSmallFile = qint64(4) << 20;
// How far the copying threads may run ahead of the file whose outcome is taken next.
constexpr size_t kAhead = 256;
constexpr size_t kStretch = 64;
// A thread takes up to this many files of one folder at a time: two threads in one folder would wait for each
// other on every name they create or rename there.
constexpr size_t kBatch = 32;

struct RestoreBatch {
    size_t begin = 0, end = 0;
};

[[noreturn]] void throwSystemError(platform::ErrorCode error, const QString& path) {
    throw AppError(platform::systemErrorText(error) + QStringLiteral("\r\n") + platform::displayName(path));
}

// A small file (one copy call) of an open backup folder into the open restore folder under the same name: the
// same as copyWholeFile, with each step resolving the one name, not the whole path. The paths are made only for a
// failure's text.
// A file found larger than a single copy call is left alone (tooLarge) for the thread that can serve the window.
CopyOutcome copyIntoFolder(const platform::OpenFolder& from, const platform::OpenFolder& to, const QByteArray& name,
                           const QString& root, const QString& dest, const QString& relative, bool& tooLarge) {
    const auto source = [&] { return root + QLatin1Char('/') + relative; };
    const auto target = [&] { return dest + QLatin1Char('/') + relative; };
    platform::InputFile in;
    if (const platform::ErrorCode error = in.openAt(from.handle(), name.constData())) {
        if (platform::isMissingError(error))
            return CopyOutcome::SourceMissing;
        throwSystemError(error, source());
    }
    platform::FileStatus st;
    if (const platform::ErrorCode error = in.status(st))
        throwSystemError(error, source());
    if (st.type == platform::FileType::Directory)
        throwSystemError(platform::isDirectoryError(), source());
    if (st.size > kSmallFile) {
        tooLarge = true;
        return CopyOutcome::Copied;
    }
    platform::TemporaryFile out(to, name.constData(), st.permissions & 01777,
                                platform::TemporaryFile::Ownership::Unlocked);
    if (!out.isOpen())
        throwSystemError(out.error(), target());
    platform::DataMover mover;
    mover.knowSource(st);
    // Up to the size the file had when opened; one that shrank meanwhile is copied as it is.
    if (st.size > 0) {
        const qint64 n = mover.move(in.handle(), out.handle(), st.size);
        if (n < 0) {
            if (mover.writeFailed())
                throw AppError(writeFailureText(target(), platform::ErrorCode(-n)));
            throwSystemError(platform::ErrorCode(-n), source());
        }
    }
    if (const platform::ErrorCode error = out.seal(st.accessed, st.modified))
        throw AppError(writeFailureText(target(), error));
    if (const platform::ErrorCode error = out.place(true)) {
        if (error == platform::isDirectoryError() || error == platform::accessDeniedError())
            throwSystemError(error, target());
        throw AppError(writeFailureText(target(), error));
    }
    return CopyOutcome::Copied;
}

struct RestoreSlot {
    bool done = false;         // under the restore's mutex
    bool onMainThread = false; // a large file, or one whose folder failed
    CopyOutcome outcome = CopyOutcome::Copied;
    QString error;
};

QString oneLine(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

void reportOutcome(const RestoreSlot& slot, const QString& source, const QString& target, RestoreResult& result) {
    if (!slot.error.isEmpty())
        result.Failed.append(source + QStringLiteral("　（") + slot.error + QStringLiteral("）"));
    else if (slot.outcome == CopyOutcome::SourceMissing)
        result.Failed.append(source + QStringLiteral("　（バックアップから消えました）"));
    else if (slot.outcome == CopyOutcome::Copied)
        result.Restored.append(target);
}

QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString cleanRestorePath(const QString& path) {
    return withoutTrailingSlash(QDir::cleanPath(expandFullPath(path)));
}

QString restoreDestinationProblem(const QString& destination, const QString& backupRoot) {
    if (destination.isEmpty())
        return QStringLiteral("復元先のフォルダを指定してください");
    if (!backupRoot.isEmpty()) {
        const QString dest = cleanRestorePath(destination), root = cleanRestorePath(backupRoot);
        if (dest == root || root == QLatin1String("/") || dest.startsWith(root + QLatin1Char('/')))
            return QStringLiteral("復元先にバックアップ先 %1 の中は指定できません")
                .arg(platform::displayName(backupRoot));
    }
    platform::FileStatus st;
    const platform::ErrorCode error = platform::readStatus(destination, st, platform::StatusField::Type);
    if (error) {
        if (platform::isMissingError(error))
            return {};
        return QStringLiteral("復元先 %1 を確認できません: %2")
            .arg(platform::displayName(destination), platform::systemErrorText(error));
    }
    if (st.type != platform::FileType::Directory)
        return QStringLiteral("復元先 %1 はフォルダではありません").arg(platform::displayName(destination));
    platform::DirectoryReader reader(destination, platform::Links::Follow);
    if (!reader.isOpen())
        return QStringLiteral("復元先 %1 を読み取れません: %2")
            .arg(platform::displayName(destination), platform::systemErrorText(reader.error()));
    platform::DirectoryReader::Entry entry;
    if (reader.next(entry))
        return QStringLiteral("復元先 %1 は空ではありません。空のフォルダか、まだないフォルダを指定してください")
            .arg(platform::displayName(destination));
    return {};
}

QString restoreSourceProblem(const QString& backupRoot) {
    platform::FileStatus st;
    if (backupRoot.isEmpty() || platform::readStatus(backupRoot, st, platform::StatusField::Type) != 0 ||
        st.type != platform::FileType::Directory)
        return QStringLiteral("バックアップ先 %1 がありません").arg(platform::displayName(backupRoot));
    return {};
}

QString prepareRestoreDestination(const QString& destination) {
    if (const platform::ErrorCode error = platform::makeFolders(destination))
        return QStringLiteral("復元先 %1 を作成できません: %2")
            .arg(platform::displayName(destination), platform::systemErrorText(error));
    return {};
}

bool isRestoreSelected(QStringView relative, const QStringList& only) {
    if (only.isEmpty())
        return true;
    for (const QString& selected : only) {
        if (relative == selected)
            return true;
        if (relative.size() > selected.size() && relative.startsWith(selected) &&
            relative.at(selected.size()) == QLatin1Char('/'))
            return true;
    }
    return false;
}

QStringList normalizeRestoreSelection(const QStringList& only, const QString& sourceFolder) {
    QStringList out;
    const QString source = withoutTrailingSlash(sourceFolder);
    for (QString path : only) {
        path = withoutTrailingSlash(path);
        if (!source.isEmpty() && path.startsWith(source + QLatin1Char('/')))
            path = path.mid(source.size() + 1);
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        while (path.startsWith(QStringLiteral("./")))
            path.remove(0, 2);
        out.append(path);
    }
    return out;
}

void restoreFolder(RunHost& host, const QString& backupRoot, bool Recurse, const QString& destination,
                   const QStringList& only, RestoreResult& result) {
    const QString root = withoutTrailingSlash(backupRoot);
    const QString dest = withoutTrailingSlash(destination);
    host.ClearCancelRequested();
    host.ShowProgress(root + QStringLiteral("　→→→　") + dest, int(RunHost::ProgressClip::FindFile));
    host.UpdateProgress(0, QStringLiteral("バックアップのファイルを調べています･････ "), QString());

    std::vector<RestoreItem> items;
    collectBackupFiles(root, QString(), Recurse, only, items, result.Failed);

    host.ShowProgress(root + QStringLiteral("　→→→　") + dest, int(RunHost::ProgressClip::CopyFiles));
    // The folders first, in order, on this thread; then the small files are copied side by side by a few
    // threads, each file whole through its temporary name, while this thread takes their outcomes in the tree's
    // order (the output and the failures are those of a copy one at a time) and copies the large files itself,
    // with the window and the cancel looked after within them.
    std::vector<RestoreSlot> outcomes(items.size());
    const bool parallel = items.size() > 1;
    {
        // The destination was empty: its folders are new, with no temporaries of a killed run to clear.
        QStringView last;
        QString lastError;
        for (size_t i = 0; i < items.size(); ++i) {
            const QStringView folder = QStringView(items[i].relative).left(items[i].nameAt);
            if (i == 0 || folder != last) {
                last = folder;
                lastError.clear();
                const QString path = dest + QLatin1Char('/') + folder.toString();
                if (const platform::ErrorCode error = platform::makeFolders(path))
                    lastError = oneLine(platform::systemErrorText(error) + QStringLiteral("\r\n") +
                                        platform::displayName(withoutTrailingSlash(path)));
            }
            outcomes[i].error = lastError;
            outcomes[i].onMainThread = !parallel || items[i].size > kSmallFile || !outcomes[i].error.isEmpty();
        }
    }
    std::vector<RestoreBatch> batches;
    for (size_t i = 0; i < items.size(); ++i) {
        const QStringView folder = QStringView(items[i].relative).left(items[i].nameAt);
        if (batches.empty() || i - batches.back().begin >= kBatch ||
            folder != QStringView(items[i - 1].relative).left(items[i - 1].nameAt))
            batches.push_back({i, i});
        batches.back().end = i + 1;
    }
    std::mutex mutex;
    std::condition_variable workReady, fileDone;
    size_t nextBatch = 0, taken = 0;
    int idleWorkers = 0;
    bool stop = false;
    // The wake-ups go only to a thread that waits; this thread waits for a stretch of files at a time, so that
    // it is woken once per stretch rather than once per file.
    size_t wakeAt = SIZE_MAX;
    const auto copyOne = [&](size_t i, RunHost* progress) {
        RestoreSlot& slot = outcomes[i];
        const QString source = root + QLatin1Char('/') + items[i].relative;
        try {
            slot.outcome = copyWholeFile(source, dest + QLatin1Char('/') + items[i].relative, false, progress, true);
        } catch (const AppError& error) {
            slot.error = oneLine(error.text());
        } catch (const std::exception& error) {
            slot.error = QString::fromLocal8Bit(error.what());
        }
    };
    // A batch's folders are opened once for its files; where one cannot be, the files are left to this thread,
    // whose copy by path names the failure. So is a file found too large for a single copy call.
    const auto copyBatch = [&](const RestoreBatch& batch) {
        const QString folder = items[batch.begin].relative.left(items[batch.begin].nameAt);
        platform::OpenFolder from, to;
        bool opened = false, tried = false;
        for (size_t i = batch.begin; i < batch.end; ++i) {
            RestoreSlot& slot = outcomes[i];
            if (!slot.onMainThread) {
                if (!tried) {
                    tried = true;
                    opened = from.open(root + QLatin1Char('/') + folder) == 0 &&
                             to.open(dest + QLatin1Char('/') + folder) == 0;
                }
                if (!opened) {
                    slot.onMainThread = true;
                } else {
                    const QString& relative = items[i].relative;
                    try {
                        bool tooLarge = false;
                        slot.outcome =
                            copyIntoFolder(from, to, platform::encodePath(QStringView(relative).mid(items[i].nameAt)),
                                           root, dest, relative, tooLarge);
                        slot.onMainThread = tooLarge;
                    } catch (const AppError& error) {
                        slot.error = oneLine(error.text());
                    } catch (const std::exception& error) {
                        slot.error = QString::fromLocal8Bit(error.what());
                    }
                }
            }
            bool wake = false, stopped = false;
            {
                std::lock_guard lock(mutex);
                slot.done = true;
                wake = i >= wakeAt;
                stopped = stop;
            }
            if (wake)
                fileDone.notify_one();
            if (stopped)
                return;
        }
    };
    std::vector<std::thread> workers;
    const auto stopWorkers = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        workReady.notify_all();
        for (std::thread& worker : workers)
            if (worker.joinable())
                worker.join();
    };
    const auto joinWorkers = qScopeGuard(stopWorkers);
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    for (size_t t = 0; t < threads && parallel; ++t)
        workers.emplace_back([&] {
            for (;;) {
                size_t b = 0;
                {
                    std::unique_lock lock(mutex);
                    ++idleWorkers;
                    workReady.wait(lock, [&] {
                        return stop || nextBatch >= batches.size() || batches[nextBatch].begin < taken + kAhead;
                    });
                    --idleWorkers;
                    if (stop || nextBatch >= batches.size())
                        return;
                    b = nextBatch++;
                }
                copyBatch(batches[b]);
            }
        });

    RedrawThrottle throttle;
    size_t i = 0;
    for (; i < items.size(); ++i) {
        const RestoreItem& item = items[i];
        // The window, the output and the texts are looked after only when they can be drawn: most files of a large
        // tree pass unseen.
        if (throttle.due()) {
            throttle.drawn();
            host.ProcessEvents();
            if (host.CancelRequested()) {
                result.Cancelled = true;
                break;
            }
            // By files: their sizes are read as they are copied.
            const int position = int(i * 100 / items.size());
            host.UpdateProgress(position, platform::displayName(item.relative) + QStringLiteral("を復元中･････ "),
                                QStringLiteral("%1 / %2").arg(i + 1).arg(items.size()));
        }
        for (bool waited = false;;) {
            {
                std::unique_lock lock(mutex);
                if (!parallel || outcomes[i].done)
                    break;
                wakeAt = waited ? i : std::min(i + kStretch, items.size() - 1);
                waited = true;
                const bool ready =
                    fileDone.wait_for(lock, std::chrono::milliseconds(30), [&] { return outcomes[i].done; });
                wakeAt = SIZE_MAX;
                if (ready)
                    break;
            }
            host.ProcessEvents();
            if (host.CancelRequested()) {
                result.Cancelled = true;
                break;
            }
        }
        if (result.Cancelled)
            break;
        RestoreSlot& slot = outcomes[i];
        if (slot.onMainThread && slot.error.isEmpty())
            copyOne(i, &host);
        if (slot.outcome == CopyOutcome::Cancelled) {
            result.Cancelled = true;
            break;
        }
        reportOutcome(slot, root + QLatin1Char('/') + item.relative, dest + QLatin1Char('/') + item.relative, result);
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            taken = i + 1;
            wake = idleWorkers > 0;
        }
        if (wake)
            workReady.notify_all();
    }
    if (result.Cancelled) {
        // The files copied ahead of the cancel are there: they are listed as restored like the others.
        stopWorkers();
        for (; i < items.size(); ++i)
            if (outcomes[i].done && !outcomes[i].onMainThread)
                reportOutcome(outcomes[i], root + QLatin1Char('/') + items[i].relative,
                              dest + QLatin1Char('/') + items[i].relative, result);
    }
    host.UpdateProgress(100, QString(), QString());
    host.HideProgress();
}
