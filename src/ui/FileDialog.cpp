/*
 * Shows the program's file and folder dialogs and lets tests answer them from queues. The open and
 * save dialogs are created on first use and kept, then deleted by a post routine when the
 * application ends. Every show records its title, then takes a queued answer if there is one,
 * counts as cancelled in test mode, and otherwise runs the dialog modally. The folder browser is a
 * new dialog each time, moved into place by an event filter when it is shown.
 */
#include "ui/FileDialog.h"

#include "net/NetworkInfo.h"
#include "platform/FileOperations.h"
#include "ui/SmallHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQueue>
#include <QScreen>
#include <QUrl>
#include <optional>

namespace {

bool s_testMode = false;
QQueue<QString> s_fileAnswers;
QQueue<QString> s_folderAnswers;
QStringList s_shownTitles;
// QPointer turns null when the dialog is deleted with its parent window, and keptDialog then makes
// a new one.
QPointer<QFileDialog> s_openDialog;
QPointer<QFileDialog> s_saveDialog;

void deleteKeptDialogs() {
    delete s_openDialog.data();
    delete s_saveDialog.data();
}

QFileDialog* keptDialog(QPointer<QFileDialog>& slot, QFileDialog::AcceptMode mode) {
    if (!slot) {
        // One flag for both slots, so the post routine is registered only once.
        static bool cleanupRegistered = false;
        if (!cleanupRegistered) {
            qAddPostRoutine(deleteKeptDialogs);
            cleanupRegistered = true;
        }
        // The parent is whatever window is active at first use; later calls keep that parent.
        slot = new QFileDialog(QApplication::activeWindow());
        slot->setAcceptMode(mode);
        slot->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    return slot;
}

QString selectFile(QPointer<QFileDialog>& slot, QFileDialog::AcceptMode mode, const QString& title,
                   const QString& initialPath, const QString& defaultExt, const QString& filter) {
    QString result;
    const QFileInfo initial(initialPath);
    // For a bare name such as "report.txt" the path is ".", which the check below skips, so the
    // dialog stays in its current folder.
    const QString directoryPart = initialPath.isEmpty() ? QString() : initial.path();
    const QString namePart = initialPath.isEmpty() ? QString() : initial.fileName();

    QFileDialog* dialog = keptDialog(slot, mode);
    dialog->setWindowTitle(title);
    // An empty extension leaves the previous call's default suffix in place.
    if (!defaultExt.isEmpty())
        dialog->setDefaultSuffix(defaultExt);
    if (!directoryPart.isEmpty() && directoryPart != QStringLiteral("."))
        dialog->setDirectory(directoryPart);
    if (!namePart.isEmpty())
        dialog->selectFile(namePart);
    dialog->setNameFilters(dialogNameFilters(filter));
    s_shownTitles.append(title);

    // answer stays unset only when the queue is empty and test mode is off; only then is the real
    // dialog shown.
    std::optional<QString> answer;
    if (!s_fileAnswers.isEmpty())
        answer = s_fileAnswers.dequeue();
    else if (s_testMode)
        answer = QString();

    if (answer) {
        // A relative queued name is made absolute against the current working folder; an empty one
        // is a cancel and leaves the dialog's state unchanged.
        result = answer->isEmpty() ? QString() : QFileInfo(*answer).absoluteFilePath();
    } else if (dialog->exec() == QDialog::Accepted) {
        result = dialog->selectedFiles().value(0);
    }
    if (!result.isEmpty()) {
        // The next call opens in this folder with this file preselected.
        dialog->setDirectory(QFileInfo(result).absolutePath());
        dialog->selectFile(QFileInfo(result).fileName());
    }
    return result;
}

// Places the folder dialog once its size is known.
class PlaceOnShow : public QObject {
public:
    PlaceOnShow(int x, int y) : m_x(x), m_y(y) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* dialog = static_cast<QWidget*>(watched);
            // A position of (0, 0) gives no screen, so the primary screen is used; a point outside
            // every screen falls back the same way.
            QScreen* screen = (m_x || m_y) ? QGuiApplication::screenAt(QPoint(m_x, m_y)) : nullptr;
            if (!screen)
                screen = QGuiApplication::primaryScreen();
            if (screen)
                dialog->move(
                    folderDialogPosition(screen->availableGeometry(), dialog->frameGeometry().size(), m_x, m_y));
        }
        // Returning false lets the dialog handle its Show event as usual.
        return false;
    }

private:
    int m_x;
    int m_y;
};

QList<QUrl> folderSidebar() {
    // The root and home folders always come first in the sidebar.
    QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/")), QUrl::fromLocalFile(QDir::homePath())};
    // Network places: mounted shares first, then the usual mount roots.
    for (const NetworkMount& mount : readNetworkMounts())
        urls.append(QUrl::fromLocalFile(mount.mountPoint));
    // The loop below skips any root that is not an existing folder, an empty path included.
    const QString gvfs = platform::desktopNetworkMountFolder();
    for (const QString& root : {gvfs, QStringLiteral("/net"), QStringLiteral("/mnt"), QStringLiteral("/media")})
        if (QFileInfo(root).isDir())
            urls.append(QUrl::fromLocalFile(root));
    return urls;
}

} // namespace

QString SelectOpenFile(const QString& title, const QString& initialPath, const QString& defaultExt,
                       const QString& filter) {
    return selectFile(s_openDialog, QFileDialog::AcceptOpen, title, initialPath, defaultExt, filter);
}

QString SelectSaveFile(const QString& title, const QString& initialPath, const QString& defaultExt,
                       const QString& filter) {
    return selectFile(s_saveDialog, QFileDialog::AcceptSave, title, initialPath, defaultExt, filter);
}

bool BrowseForFolder(const QString& title, const QString& startFolder, QString& folder, int x, int y) {
    // Cleared first, so folder is empty on every false return.
    folder.clear();
    s_shownTitles.append(title);
    if (!s_folderAnswers.isEmpty()) {
        folder = s_folderAnswers.dequeue();
        // A queued folder is returned without checking that it exists.
        return !folder.isEmpty();
    }
    if (s_testMode)
        return false;

    // Qt's own dialog, so it can be placed at the pointer; its path bar shows the selected folder.
    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setSidebarUrls(folderSidebar());
    // An empty or one-character start folder opens at the root.
    if (startFolder.size() > 1)
        dialog.setDirectory(startFolder);
    else
        dialog.setDirectory(QStringLiteral("/"));
    PlaceOnShow placer(x, y);
    dialog.installEventFilter(&placer);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    folder = dialog.selectedFiles().value(0);
    return !folder.isEmpty();
}

// Unlike selectFile, a queued answer here does not change the dialog's folder or selection.
QString execFileDialog(QFileDialog* dialog) {
    s_shownTitles.append(dialog->windowTitle());
    if (!s_fileAnswers.isEmpty()) {
        const QString answer = s_fileAnswers.dequeue();
        return answer.isEmpty() ? QString() : QFileInfo(answer).absoluteFilePath();
    }
    if (s_testMode || dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->selectedFiles().value(0);
}

void FileDialog::setTestMode(bool on) {
    s_testMode = on;
}

void FileDialog::setNextFileName(const QString& fileName) {
    s_fileAnswers.enqueue(fileName);
}

void FileDialog::setNextDirectory(const QString& directory) {
    s_folderAnswers.enqueue(directory);
}

// The recorded titles are kept; clearShownTitles resets them separately.
void FileDialog::clearAnswers() {
    s_fileAnswers.clear();
    s_folderAnswers.clear();
}

QStringList FileDialog::shownTitles() {
    return s_shownTitles;
}

void FileDialog::clearShownTitles() {
    s_shownTitles.clear();
}

// Null before the first SelectOpenFile and after the dialog has been deleted.
QFileDialog* FileDialog::openDialog() {
    return s_openDialog;
}

QFileDialog* FileDialog::saveDialog() {
    return s_saveDialog;
}
