#pragma once

#include "engine/ProgressCore.h"

#include <QDialog>
#include <QTimer>

class ClipAnimation;
class ProgressLog;
class QPanel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QFrame;

// The one modeless progress window of every long operation (form name ProcessDlg). Created on first
// ShowProgress, hidden between operations, destroyed at program end.
//
// The window only draws; its state and throttle are the program-wide ProgressCore (Progress()). Log lines are
// stored in the log at once and shown in one batch at the throttled draw, which paints only what changed, so a
// run of tens of thousands of files spends its time copying, not painting. Nothing is dropped.
class TProcessDlg : public QDialog {
    Q_OBJECT

public:
    // Program-wide progress protocol over the one instance.
    static void ShowProgress(const QString& caption, int clip);
    static void UpdateProgress(int position, const QString& line, const QString& detail);
    static void HideProgress();
    static bool CancelRequested();
    static void ClearCancelRequested();
    // Puts buffered lines and the latest detail and position on screen now.
    static void FlushProgress();
    // The protocol's state over the one window, for the hosts.
    static ProgressCore& Progress();
    static TProcessDlg* Instance();
    // Destroys the instance (its position is stored); called once at program end.
    static void DestroyInstance();

    ProgressLog* Memo1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QPlainTextEdit* memo2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    ClipAnimation* Animate1 = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* OKBtn = nullptr;

    ~TProcessDlg() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DialogProgress;

    explicit TProcessDlg(QWidget* parent = nullptr);

    void OKBtnClick();
    void OKBtnEnter();
    void FormShow();
    void FormDestroy();
    void clearMemos();
    void draw(int position, QStringView detail, bool paintNow);
    void showOnScreen();

    QString m_shownDetail;
    // Whatever the throttle held back still reaches the screen at the next event processing.
    QTimer m_heldBackTimer;
};
