#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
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
// Updates are buffered and put on screen at most 20 times a second: log lines are stored in the log at once
// and shown in one batch at the flush, the detail and position are only remembered, and each flush is followed
// by one paint, so a run of tens of thousands of files spends its time copying, not painting.
// Nothing is dropped; every buffered line reaches Memo1 at the next flush, show or hide.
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

    // Shows buffered output if the last flush is older than the throttle interval. Now paints it at
    // once (the caller lets no events through); WithEvents leaves the paint to the event processing that follows.
    enum class Paint { Now, WithEvents };
    void flushIfDue(Paint paint);
    void flush();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TProcessDlg(QWidget* parent = nullptr);

    void OKBtnClick();
    void OKBtnEnter();
    void FormShow();
    void FormDestroy();
    void clearMemos();
    void showAgain();
    void showOnScreen();

    QString m_pendingDetail; // a buffer of its own, reused: the caller's string is never shared
    bool m_detailPending = false;
    QString m_shownDetail;
    int m_pendingPosition = -1;
    bool m_dirty = false;
    QElapsedTimer m_sinceFlush;
    QTimer m_flushTimer;
};
