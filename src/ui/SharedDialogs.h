#pragma once

class QWidget;

// The shared secondary windows live from their first use to the program's end. Each registers here;
// destroySharedDialogs() stores every registered window's position and deletes it. It runs by itself
// when the application is about to quit, and may be called earlier; a second call does nothing.
void registerSharedDialog(QWidget* dialog);
void destroySharedDialogs();

// The program's main form: the window whose closing ends the program. Windows that must stay above it
// while it is used (the progress dialog) are made transient for it.
void setMainForm(QWidget* window);
// Makes the window transient for the main form, so the window manager keeps it above it; the main form does
// not own it and stays usable. Call before showing the window.
void keepAboveMainForm(QWidget* window);
