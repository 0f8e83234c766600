#pragma once

// A scripted user for tests: implements RunHost, records every call, answers questions from a queue and
// presses the cancel button at a chosen moment. Its progress window is the dialog's own core (tst_progresscore
// runs the same script against both), drawn without a throttle so every update is recorded.

#include "engine/ProgressHost.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class RecordingHost : public ProgressHost, private ProgressCore {
public:
    // 0: every update is drawn and recorded; the contract test also runs it with the real throttle.
    explicit RecordingHost(int redrawIntervalMs = 0) : ProgressCore(redrawIntervalMs) {}

    enum class QuestionKind { Message, YesNo, YesCancel, YesCancelNoToAll };
    struct Question {
        QuestionKind kind;
        QString text;
        Answer answer;
    };

    // ---- Everything shown, in order -------------------------------------------------------------------
    QStringList trace;       // one entry per call, e.g. "ShowProgress|caption|4", "UpdateProgress|1|line|detail"
    QStringList statusTexts; // every SetStatusText
    QList<int> progressBar;  // every SetProgressBar
    QStringList captions;    // every ShowProgress caption
    QList<int> clips;        // every ShowProgress clip
    QList<int> positions;    // the position of every UpdateProgress that reached the window
    QStringList lines;       // every non-empty log line that reached the window, over the whole run
    QStringList details;     // every non-empty detail that reached the window
    QStringList messages;    // every ShowMessage text
    QList<Question> questions;
    QList<bool> cursor; // every SetBusyCursor argument, and false for each cursor reset by HideProgress
    int showCount = 0;
    int hideCount = 0;
    int updateCount = 0;    // UpdateProgress calls that reached the window
    int ignoredUpdates = 0; // UpdateProgress calls before any ShowProgress
    int processEventsCount = 0;
    int cancelClicks = 0;

    // ---- The progress window as the user sees it now -------------------------------------------------
    bool windowCreated = false;
    bool windowVisible = false;
    QString windowCaption;
    QStringList log; // the running log (cleared by ShowProgress and HideProgress)
    QString detail;
    int position = 0;
    bool busy = false;
    QString statusText;

    // ---- Scripted answers ----------------------------------------------------------------------------
    // Consumed front first by every question (a plain message takes none); when empty, the defaults apply.
    QList<Answer> answers;
    Answer defaultYesNo = Answer::Yes;
    Answer defaultYesCancel = Answer::Yes;
    Answer defaultYesCancelNoToAll = Answer::Yes;

    // ---- Scripted cancel -----------------------------------------------------------------------------
    // A click on the cancel button is handled while events are processed, as in the real program: the
    // triggers below arm a click that happens in the next ProcessEvents.
    int cancelAtProcessEvents = 0;  // 1-based count of ProcessEvents calls; 0 = never
    QString cancelWhenLineContains; // armed once by the first log line containing it, then cleared
    QString cancelWhenDetailContains;
    QString cancelWhenStatusContains;
    std::function<void(RecordingHost&)> onProcessEvents; // runs inside every ProcessEvents

    // Presses the cancel button now.
    void clickCancel() {
        ++cancelClicks;
        trace << QStringLiteral("CancelClick");
        cancel();
    }

    // Lines (over the whole run) that contain text.
    int countLines(const QString& text) const {
        int n = 0;
        for (const QString& l : lines)
            if (l.contains(text))
                ++n;
        return n;
    }
    QString traceText() const { return trace.join(QLatin1Char('\n')); }

    // ---- RunHost ---------------------------------------------------------------------------------------
    ProgressCore& progress() override { return *this; }

    void ShowProgress(const QString& caption, int clip) override {
        trace << QStringLiteral("ShowProgress|%1|%2").arg(caption).arg(clip);
        captions << caption;
        clips << clip;
        ProgressHost::ShowProgress(caption, clip);
    }

    void UpdateProgress(int pos, const QString& line, const QString& det) override {
        if (!exists()) {
            ++ignoredUpdates;
            trace << QStringLiteral("UpdateProgress(ignored)|%1|%2|%3").arg(pos).arg(line, det);
            return;
        }
        trace << QStringLiteral("UpdateProgress|%1|%2|%3").arg(pos).arg(line, det);
        ++updateCount;
        ProgressHost::UpdateProgress(pos, line, det);
    }

    void HideProgress() override {
        trace << QStringLiteral("HideProgress");
        ++hideCount;
        ProgressHost::HideProgress();
    }

    void ClearCancelRequested() override {
        trace << QStringLiteral("ClearCancelRequested");
        ProgressHost::ClearCancelRequested();
    }

    void ProcessEvents() override {
        ++processEventsCount;
        if (cancelAtProcessEvents > 0 && processEventsCount == cancelAtProcessEvents)
            m_armed = true;
        if (m_armed) {
            m_armed = false;
            clickCancel();
        }
        if (onProcessEvents)
            onProcessEvents(*this);
    }

    void SetStatusText(const QString& text) override {
        trace << QStringLiteral("SetStatusText|%1").arg(text);
        statusText = text;
        statusTexts << text;
        if (!cancelWhenStatusContains.isEmpty() && text.contains(cancelWhenStatusContains)) {
            cancelWhenStatusContains.clear();
            m_armed = true;
        }
    }
    void SetProgressBar(int pos) override { progressBar << pos; }
    void SetBusyCursor(bool b) override {
        trace << QStringLiteral("SetBusyCursor|%1").arg(b);
        busy = b;
        cursor << b;
    }

    void ShowMessage(const QString& text) override {
        trace << QStringLiteral("ShowMessage|%1").arg(text);
        messages << text;
        questions << Question{QuestionKind::Message, text, Answer::Ok};
    }
    Answer AskYesNo(const QString& text) override { return ask(QuestionKind::YesNo, text, defaultYesNo); }
    Answer AskYesCancel(const QString& text) override { return ask(QuestionKind::YesCancel, text, defaultYesCancel); }
    Answer AskYesCancelNoToAll(const QString& text) override {
        return ask(QuestionKind::YesCancelNoToAll, text, defaultYesCancelNoToAll);
    }

    // Questions (not plain messages) asked so far.
    QStringList askedTexts() const {
        QStringList out;
        for (const Question& q : questions)
            if (q.kind != QuestionKind::Message)
                out << q.text;
        return out;
    }

private:
    // ---- The window as drawn -----------------------------------------------------------------------------
    void openWindow(const QString& caption, int) override {
        windowCreated = true;
        windowCaption = caption;
        log.clear();
        detail.clear();
        ++showCount;
        windowVisible = true;
    }
    void reopenWindow() override {
        ++showCount;
        windowVisible = true;
    }
    void closeWindow(bool clear) override {
        windowVisible = false;
        if (!clear)
            return;
        log.clear();
        detail.clear();
        busy = false;
        cursor << false;
    }
    void appendLine(QStringView lineView) override {
        const QString line = lineView.toString();
        log << line;
        lines << line;
        if (!cancelWhenLineContains.isEmpty() && line.contains(cancelWhenLineContains)) {
            cancelWhenLineContains.clear();
            m_armed = true;
        }
    }
    void drawProgress(int pos, QStringView detailView, bool) override {
        if (!detailView.isEmpty()) {
            detail = detailView.toString();
            details << detail;
            if (!cancelWhenDetailContains.isEmpty() && detail.contains(cancelWhenDetailContains)) {
                cancelWhenDetailContains.clear();
                m_armed = true;
            }
        }
        position = pos;
        positions << pos;
    }

    Answer ask(QuestionKind kind, const QString& text, Answer def) {
        const Answer a = answers.isEmpty() ? def : answers.takeFirst();
        trace << QStringLiteral("Ask|%1|%2").arg(int(kind)).arg(text);
        questions << Question{kind, text, a};
        return a;
    }

    bool m_armed = false;
};
