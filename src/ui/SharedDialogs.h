#pragma once

class QWidget;

// The shared secondary windows live from their first use to the program's end. Each registers here;
// DestroySharedDialogs() stores every registered window's position and deletes it. It runs by itself
// when the application is about to quit, and may be called earlier; a second call does nothing.
void RegisterSharedDialog(QWidget* dialog);
void DestroySharedDialogs();
