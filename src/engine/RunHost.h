#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// Everything the engine tells the user or asks of them goes through this interface. The GUI host
// drives the progress dialog and the main window; the command-line host prints and answers by
// itself; test hosts script the answers and record every call.
class RunHost {
public:
    enum class Answer { Ok, Yes, No, Cancel, NoToAll };
    enum class ProgressClip { FindFolder = 1, FindFile = 2, CopyFiles = 4 };

    virtual ~RunHost() = default;

    // The progress window: shown (log and detail cleared, cancel flag cleared), updated, hidden.
    virtual void ShowProgress(const QString& caption, int clip) = 0;
    // Does nothing before the first ShowProgress; shows a hidden window again (clearing the flag).
    // An empty line or detail leaves the log or the detail as they are.
    virtual void UpdateProgress(int position, const QString& line, const QString& detail) = 0;
    virtual void HideProgress() = 0;
    // Set by the cancel button; cleared by every showing of the progress window.
    virtual bool CancelRequested() const = 0;
    virtual void ClearCancelRequested() = 0;
    // True once a progress window has been shown in this program (HideProgress then restores the
    // cursor); callers restore the cursor themselves while none exists.
    virtual bool ProgressWindowExists() const = 0;
    // Lets the user interface handle pending events (the poll point). Hosts throttle it.
    virtual void ProcessEvents() = 0;

    // The main window's status text (second status panel) and progress bar, when there is one.
    virtual void SetStatusText(const QString& text) = 0;
    // False where the status text is shown nowhere: the texts made for every file are not made.
    virtual bool ShowsStatusText() const { return true; }
    // False where the progress detail (counts and percentages) is shown nowhere: it is not made.
    virtual bool ShowsProgressDetail() const { return true; }
    virtual void SetProgressBar(int position) = 0;
    virtual void SetBusyCursor(bool busy) = 0;

    // Questions and messages. Text line breaks are "\r\n".
    virtual void ShowMessage(const QString& text) = 0;
    virtual Answer AskYesNo(const QString& text) = 0;
    virtual Answer AskYesCancel(const QString& text) = 0;
    virtual Answer AskYesCancelNoToAll(const QString& text) = 0;

    // Whether the run now ending reached the end of its work. The engine marks a cancel, a stop or a skip the
    // user chose at a question, and a part of the source it could not read; only a run with no mark counts as
    // a completed backup (the last-backup time moves). The caller clears it before each run.
    void MarkRunIncomplete() { m_runIncomplete = true; }
    bool RunIncomplete() const { return m_runIncomplete; }
    void ClearRunIncomplete() { m_runIncomplete = false; }

    // The bytes of the files the run copied (or uploaded), as the run read their sizes, so the run's record
    // needs no second look at each file. The caller clears it before each run.
    void CountCopiedBytes(qint64 bytes) { m_copiedBytes += bytes; }
    qint64 CopiedBytes() const { return m_copiedBytes; }
    void ClearCopiedBytes() { m_copiedBytes = 0; }

    // Lines the caller wants in the log of the run it is about to start; the run shows them once its log is
    // open (with the parts of the source it passed over).
    void AddRunNote(const QString& line) { m_runNotes.append(line); }
    QStringList TakeRunNotes() { return std::exchange(m_runNotes, {}); }

private:
    bool m_runIncomplete = false;
    qint64 m_copiedBytes = 0;
    QStringList m_runNotes;
};
