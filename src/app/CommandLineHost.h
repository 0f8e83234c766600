#pragma once

#include "app/ErrorStream.h"
#include "engine/ProgressHost.h"
#include "settings/AppError.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

// The run host of the command line. Progress goes to standard error: one updating line on a terminal,
// plain log lines otherwise. Every message is printed and answered without asking: a message
// goes on, prompt P skips the file (Yes), a Yes/No question is answered No and the question after an
// interrupted file No to all. Ctrl-C acts as the cancel button; a second Ctrl-C ends the process at once.
// Copied files are streamed to standard output from the list being watched.
// What a command that needs the bucket says when no keys are stored.
inline const QString kNoStoredKeysText = QStringLiteral("AWS S3 に接続できません。アカウント情報が保存されていません。"
                                                        "hozamo --set-credentials で保存してください");

class CommandLineHost : public ProgressHost {
public:
    CommandLineHost();
    ~CommandLineHost() override;

    // Ctrl-C handling for the lifetime of this host.
    void InstallInterruptHandler();

    // Streams the entries appended to list to standard output, each once; nullptr stops watching.
    // RestartCopiedFiles: the list was emptied. Each path ends with a line break, or with NUL when
    // nullTerminated; control characters in it are shown escaped, unless NUL-terminated into a pipe or file.
    void WatchCopiedFiles(const QStringList* list) {
        m_copied = list;
        m_release = nullptr;
    }
    // The same, and each path printed is dropped from list (left empty, the count kept): a run of many files
    // does not hold every path it has already printed.
    void WatchCopiedFilesReleasing(QStringList* list) {
        m_copied = list;
        m_release = list;
    }
    void SetNullTerminated(bool nullTerminated) { m_nullTerminated = nullTerminated; }
    void RestartCopiedFiles() { m_printed = 0; }
    void FlushCopiedFiles();

    // True when the run saw a cancel (Ctrl-C) at a poll point.
    bool CancelSeen() const { return m_cancelSeen; }

    // A line on standard error, clear of the progress line.
    void PrintError(const QString& text);

    // Runs work; an error it throws is printed after the files stored so far, and false is returned.
    template <class Work> bool RunReportingErrors(Work&& work) {
        try {
            work();
            return true;
        } catch (const AppError& error) {
            FlushCopiedFiles();
            PrintError(error.text());
        } catch (const std::exception& error) {
            FlushCopiedFiles();
            PrintError(QString::fromLocal8Bit(error.what()));
        }
        return false;
    }

    ProgressCore& progress() override;
    void UpdateProgress(int position, const QString& line, const QString& detail) override;
    void HideProgress() override;
    bool CancelRequested() const override;
    void ProcessEvents() override;
    void SetStatusText(const QString& text) override;
    bool ShowsStatusText() const override { return false; }
    bool ShowsProgressDetail() const override { return false; }
    void SetProgressBar(int position) override;
    void SetBusyCursor(bool busy) override;
    void ShowMessage(const QString& text) override;
    Answer AskYesNo(const QString& text) override;
    Answer AskYesCancel(const QString& text) override;
    Answer AskYesCancelNoToAll(const QString& text) override;

private:
    void TakeInterrupt();
    // At the run's poll points: the paths gathered go out a few times a second, not one write per file.
    void FlushCopiedFilesIfDue();
    void Answered(const QString& question, const QString& answer);

    ErrorStream m_err;
    std::unique_ptr<ProgressCore> m_console; // the terminal line, or plain lines
    const QStringList* m_copied = nullptr;
    QStringList* m_release = nullptr;
    qsizetype m_printed = 0;
    QElapsedTimer m_sinceFlush;
    bool m_nullTerminated = false;
    bool m_outputIsTerminal = false;
    mutable bool m_cancelSeen = false;
    bool m_handlerInstalled = false;
};
