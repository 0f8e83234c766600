#pragma once

class QApplication;

// Starts the desktop program and runs its event loop. Returns the process exit status.
int RunGui(int& argc, char** argv);

// What every QApplication of the program gets before its first window: the title, Qt's Japanese
// translations (standard buttons read はい / いいえ / キャンセル / OK), the UI font and the default
// placement rectangle from the primary screen.
void PrepareGuiApplication(QApplication& app);
