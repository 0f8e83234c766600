#include "engine/RestoreRun.h"

#include "engine/CopyPrimitives.h"
#include "engine/RunHost.h"
#include "platform/DirectoryReader.h"
#include "platform/FileNameCodec.h"
#include "platform/FileOperations.h"
#include "platform/FileStatus.h"
#include "settings/AppError.h"

#include <QDir>

#include <vector>

namespace {

const QString kSetAsideExtension = QStringLiteral(".~TMP");

struct RestoreItem {
    QString relative;
    qint64 size = 0;
};

// Depth first, names in the order the folder gives them; files only.
void CollectBackupFiles(const QString& root, const QString& relative, bool recurse, const QStringList& only,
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
        platform::FileStatus st;
        if (const platform::ErrorCode error = reader.status(
                entry.name, platform::StatusField::Type | platform::StatusField::Size, platform::Links::Follow, st)) {
            if (IsRestoreSelected(path, only))
                failed.append(root + QLatin1Char('/') + path + QStringLiteral("　（") +
                              platform::systemErrorText(error) + QStringLiteral("）"));
            continue;
        }
        if (st.type == platform::FileType::Directory) {
            if (recurse)
                subfolders.push_back(path);
        } else if (st.type == platform::FileType::Regular && IsRestoreSelected(path, only)) {
            out.push_back({path, st.size});
        }
    }
    if (reader.error())
        failed.append(folder + QStringLiteral("　（フォルダを読み取れません: ") +
                      platform::systemErrorText(reader.error()) + QStringLiteral("）"));
    reader.close();
    for (const QString& sub : subfolders)
        CollectBackupFiles(root, sub, recurse, only, out, failed);
}

QString WithoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString CleanRestorePath(const QString& path) {
    return WithoutTrailingSlash(QDir::cleanPath(ExpandFullPath(path)));
}

QString RestoreDestinationProblem(const QString& destination, const QString& backupRoot) {
    if (destination.isEmpty())
        return QStringLiteral("復元先のフォルダを指定してください");
    if (!backupRoot.isEmpty()) {
        const QString dest = CleanRestorePath(destination), root = CleanRestorePath(backupRoot);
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

QString RestoreSourceProblem(const QString& backupRoot) {
    platform::FileStatus st;
    if (backupRoot.isEmpty() || platform::readStatus(backupRoot, st, platform::StatusField::Type) != 0 ||
        st.type != platform::FileType::Directory)
        return QStringLiteral("バックアップ先 %1 がありません").arg(platform::displayName(backupRoot));
    return {};
}

QString PrepareRestoreDestination(const QString& destination) {
    if (const platform::ErrorCode error = platform::makeFolders(destination))
        return QStringLiteral("復元先 %1 を作成できません: %2")
            .arg(platform::displayName(destination), platform::systemErrorText(error));
    return {};
}

bool IsRestoreSelected(QStringView relative, const QStringList& only) {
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

QStringList NormalizeRestoreSelection(const QStringList& only, const QString& sourceFolder) {
    QStringList out;
    const QString source = WithoutTrailingSlash(sourceFolder);
    for (QString path : only) {
        path = WithoutTrailingSlash(path);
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

void RestoreFolder(RunHost& host, const QString& backupRoot, bool Recurse, const QString& destination,
                   const QStringList& only, RestoreResult& result) {
    const QString root = WithoutTrailingSlash(backupRoot);
    const QString dest = WithoutTrailingSlash(destination);
    host.ClearCancelRequested();
    host.ShowProgress(root + QStringLiteral("　→→→　") + dest, int(RunHost::ProgressClip::FindFile));
    host.UpdateProgress(0, QStringLiteral("バックアップのファイルを調べています･････ "), QString());

    std::vector<RestoreItem> items;
    CollectBackupFiles(root, QString(), Recurse, only, items, result.Failed);
    qint64 total = 0;
    for (const RestoreItem& item : items)
        total += item.size;

    host.ShowProgress(root + QStringLiteral("　→→→　") + dest, int(RunHost::ProgressClip::CopyFiles));
    TargetFolderMaker folders;
    qint64 done = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const RestoreItem& item = items[i];
        host.ProcessEvents();
        if (host.CancelRequested()) {
            result.Cancelled = true;
            break;
        }
        const QString source = root + QLatin1Char('/') + item.relative;
        const QString target = dest + QLatin1Char('/') + item.relative;
        const int position = total > 0 ? int(done * 100 / total) : int(i * 100 / items.size());
        host.UpdateProgress(position, platform::displayName(item.relative) + QStringLiteral("を復元中･････ "),
                            QStringLiteral("%1 / %2").arg(i + 1).arg(items.size()));
        try {
            folders.ensure(FolderOfPath(target));
            switch (CopyWholeFile(source, target, false, &host)) {
            case CopyOutcome::Copied:
                result.Restored.append(target);
                break;
            case CopyOutcome::SourceMissing:
                result.Failed.append(source + QStringLiteral("　（バックアップから消えました）"));
                break;
            case CopyOutcome::Cancelled:
                result.Cancelled = true;
                break;
            }
        } catch (const AppError& error) {
            result.Failed.append(source + QStringLiteral("　（") +
                                 QString(error.text()).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) +
                                 QStringLiteral("）"));
        }
        if (result.Cancelled)
            break;
        done += item.size;
    }
    host.UpdateProgress(100, QString(), QString());
    host.HideProgress();
}
