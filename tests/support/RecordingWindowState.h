#pragma once

// The command line's window state (the stored profile table, check marks and selection, as the main window
// loads them) with a record of every caption and status text, for tests of the run commands.

#include "app/HeadlessWindowState.h"

#include <QStringList>

class RecordingWindowState : public HeadlessWindowState {
public:
    QStringList captions;
    QStringList statuses;

    void SetCaption(const QString& text) override {
        captions << text;
        HeadlessWindowState::SetCaption(text);
    }
    void SetStatusText(const QString& text) override {
        statuses << text;
        HeadlessWindowState::SetStatusText(text);
    }
};
