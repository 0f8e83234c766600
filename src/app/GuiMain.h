#pragma once

class QApplication;
class QString;

// Starts the desktop program and runs its event loop. Returns the process exit status.
int RunGui(int& argc, char** argv);

// What every QApplication of the program gets before its first window: the title, Qt's Japanese
// translations (standard buttons read はい / いいえ / キャンセル / OK), the UI font and the default
// placement rectangle from the primary screen.
void PrepareGuiApplication(QApplication& app);

// Qt keeps the file dialogs' history and sizes in a settings file of its own ("QtProject.conf"); it goes into
// the program's settings folder instead of the user's configuration folder.
void KeepToolkitSettingsIn(const QString& folder);
