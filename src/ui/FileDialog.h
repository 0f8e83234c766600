#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;

// The file-open, file-save and folder dialogs of the program. The open and save dialogs are created
// on first use and kept, so a call that leaves a setting out (default extension, folder, file name)
// shows what the previous call left there.
QString SelectOpenFile(const QString& title, const QString& initialPath, const QString& defaultExt,
                       const QString& filter);
QString SelectSaveFile(const QString& title, const QString& initialPath, const QString& defaultExt,
                       const QString& filter);
// Opens the folder browser with its top-left corner at (x, y), kept wholly on the screen; 0 in either
// coordinate centres it. `folder` is cleared first and holds the chosen folder on true.
bool BrowseForFolder(const QString& title, const QString& startFolder, QString& folder, int x, int y);
// Shows a window's own file dialog as the window set it up and gives the chosen file, empty when cancelled.
// The test seam answers it as it answers SelectOpenFile.
QString execFileDialog(QFileDialog* dialog);

// Test seam for the three dialogs above.
// setTestMode(true): no dialog window is ever shown; a dialog takes the next queued answer, or with an
// empty queue counts as cancelled. Outside test mode a queued answer is still taken first.
// A queued answer goes through the kept dialog as a user's choice would (its settings are applied and
// the answer becomes its selected file), so later calls see the same state they would after a real choice.
class FileDialog {
public:
    static void setTestMode(bool on);
    // Answers the next SelectOpenFile/SelectSaveFile; an empty name answers "cancelled".
    static void setNextFileName(const QString& fileName);
    // Answers the next BrowseForFolder; an empty path answers "cancelled".
    static void setNextDirectory(const QString& directory);
    static void clearAnswers();
    // Titles of the dialogs opened (or answered) since the last clearShownTitles().
    static QStringList shownTitles();
    static void clearShownTitles();
    // The kept dialogs (null before their first use), for tests that look at their settings.
    static QFileDialog* openDialog();
    static QFileDialog* saveDialog();
};
