#pragma once

#include "engine/ProgressCore.h"

class ErrorStream;

// Progress into a file or pipe: the caption of each showing and every log line, one a line; the position and
// the detail are not printed. Lines are written out at the throttled draw.
class PlainLinesProgress final : public ProgressCore {
public:
    explicit PlainLinesProgress(ErrorStream& stream) : m_stream(stream) {}

protected:
    void openWindow(const QString& caption, int clip) override;
    void reopenWindow() override {}
    void closeWindow(bool clear) override;
    void appendLine(QStringView line) override;
    void drawProgress(int position, QStringView detail, bool paintNow) override;

private:
    ErrorStream& m_stream;
};
