#pragma once

#include "engine/ProgressCore.h"

#include <QString>

class ErrorStream;

// Progress on a terminal: one line, redrawn over itself with the position and the latest log line, its
// beginning cut off to fit the width. The caption and the log are not printed.
class TerminalProgress final : public ProgressCore {
public:
    explicit TerminalProgress(ErrorStream& stream) : m_stream(stream) {}

protected:
    void openWindow(const QString& caption, int clip) override;
    void reopenWindow() override {}
    void closeWindow(bool clear) override;
    void appendLine(QStringView line) override;
    void drawProgress(int position, QStringView detail, bool paintNow) override;

private:
    ErrorStream& m_stream;
    QString m_line; // the latest log line, in a buffer of its own
};
