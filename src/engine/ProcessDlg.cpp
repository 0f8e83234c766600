#include "engine/ProcessDlg.h"

#include "engine/BusyCursor.h"
#include "engine/ClipAnimation.h"
#include "engine/ProgressLog.h"
#include "settings/AppError.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "settings/WindowPosition.h"
#include "ui/SharedDialogs.h"
#include "ui/UiFont.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// At most 20 repaints a second: the log still moves smoothly, and a run of small files pays little for it.
constexpr int kFlushIntervalMs = 50;

TProcessDlg* instance = nullptr;
bool cancelRequested = false;

const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

void setBase(QWidget* w, const QColor& base, const QColor& text) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::Text, text);
    w->setPalette(pal);
}

QPlainTextEdit* makeMemo(QWidget* parent, const char* name, int fontHeight) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setFont(UiFont(fontHeight));
    memo->setUndoRedoEnabled(false);
    memo->setReadOnly(true);
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return memo;
}

} // namespace

TProcessDlg::TProcessDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProcessDlg"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    setFont(UiFont(13));
    setFixedSize(633, 528);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);

    Memo1 = new ProgressLog(Splitter1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(UiFont(12));
    setBase(Memo1, Qt::white, Qt::black);

    memo2 = makeMemo(Splitter1, "memo2", 13);
    memo2->setFrameShape(QFrame::NoFrame);
    setBase(memo2, kSkyBlue, Qt::black);

    Splitter1->addWidget(Memo1);
    Splitter1->addWidget(memo2);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    layout->addWidget(Splitter1, 1);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(13);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    layout->addWidget(ProgressBar1);

    Animate1 = new ClipAnimation(this);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    Animate1->setFixedHeight(60);
    layout->addWidget(Animate1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(45);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFrameShadow(QFrame::Raised);
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 3, 0, 3);
    OKBtn = new QPushButton(QStringLiteral("中止"), Panel1);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setFixedSize(173, 39);
    OKBtn->setFont(UiFont(15));
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    panelLayout->addStretch();
    panelLayout->addWidget(OKBtn);
    panelLayout->addStretch();
    layout->addWidget(Panel1);

    // Memo1 starts 211 pixels high; memo2 takes what is left above the bottom controls.
    Splitter1->setSizes({211, 528 - 211 - 3 - 13 - 60 - 45});

    connect(OKBtn, &QPushButton::clicked, this, &TProcessDlg::OKBtnClick);
    OKBtn->installEventFilter(this);
    Memo1->installEventFilter(this);
    memo2->installEventFilter(this);

    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &TProcessDlg::flush);
}

TProcessDlg::~TProcessDlg() {
    FormDestroy();
    if (instance == this)
        instance = nullptr;
}

TProcessDlg* TProcessDlg::Instance() {
    return instance;
}

void TProcessDlg::DestroyInstance() {
    delete instance;
    instance = nullptr;
}

void TProcessDlg::ShowProgress(const QString& caption, int clip) {
    if (!instance) {
        instance = new TProcessDlg();
        // Without a settings file (nothing resolved it) the window keeps the platform's placement.
        if (!SettingsFile.isEmpty())
            RestoreWindowPosition(instance, HalfPlacementRect());
    }
    instance->setWindowTitle(caption);
    instance->clearMemos();
    instance->Animate1->setClip(clip);
    instance->Animate1->start();
    cancelRequested = false;
    instance->showOnScreen();
}

void TProcessDlg::UpdateProgress(int position, const QString& line, const QString& detail) {
    if (!instance)
        return;
    if (!instance->isVisible())
        instance->showAgain();
    // Copies of the characters, not shares of the caller's strings: the engine rebuilds its line and detail in
    // the same buffers for every entry, and a share would make it allocate anew each time.
    if (!line.isEmpty())
        instance->Memo1->addLine(line);
    if (!detail.isEmpty()) {
        instance->m_pendingDetail.resize(0);
        instance->m_pendingDetail.append(QStringView(detail));
        instance->m_detailPending = true;
    }
    instance->m_pendingPosition = position;
    instance->m_dirty = true;
    instance->flushIfDue(Paint::Now);
}

void TProcessDlg::HideProgress() {
    if (!instance)
        return;
    instance->clearMemos();
    instance->hide();
    RestoreArrowCursor();
}

bool TProcessDlg::CancelRequested() {
    return cancelRequested;
}

void TProcessDlg::ClearCancelRequested() {
    cancelRequested = false;
}

void TProcessDlg::FlushProgress() {
    if (instance)
        instance->flush();
}

void TProcessDlg::flushIfDue(Paint paint) {
    if (!m_dirty)
        return;
    if (!m_sinceFlush.isValid() || m_sinceFlush.elapsed() >= kFlushIntervalMs) {
        flush();
        // Painted at once, so progress shows even where the operation lets no events through. Only what the
        // flush changed is painted: the pending paint request of the window is delivered now.
        if (paint == Paint::Now)
            QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    } else if (!m_flushTimer.isActive()) {
        // Whatever is buffered still reaches the screen at the next event processing.
        m_flushTimer.start(kFlushIntervalMs);
    }
}

void TProcessDlg::flush() {
    m_flushTimer.stop();
    m_sinceFlush.start();
    if (!m_dirty)
        return;
    m_dirty = false;
    Memo1->commitLines();
    if (m_detailPending) {
        m_detailPending = false;
        // Laid out again only when the shown text changes.
        if (m_pendingDetail != m_shownDetail) {
            m_shownDetail = m_pendingDetail;
            memo2->setPlainText(m_shownDetail);
        }
    }
    if (m_pendingPosition >= 0 && ProgressBar1->value() != qBound(0, m_pendingPosition, 100))
        ProgressBar1->setValue(qBound(0, m_pendingPosition, 100));
    m_pendingPosition = -1;
}

void TProcessDlg::clearMemos() {
    m_pendingDetail.resize(0);
    m_detailPending = false;
    m_shownDetail.clear();
    m_pendingPosition = -1;
    m_dirty = false;
    m_flushTimer.stop();
    // The first update of the next operation shows at once.
    m_sinceFlush.invalidate();
    Memo1->clear();
    memo2->clear();
}

void TProcessDlg::showAgain() {
    Animate1->start();
    showOnScreen();
}

void TProcessDlg::showOnScreen() {
    // Kept above the main window, whose commands stay clickable during a run, so that a click there never
    // hides the progress and "中止"; and within the screen, which may have changed since the last run.
    KeepAboveMainForm(this);
    if (!isVisible())
        FitWindowToScreen(this);
    show();
}

void TProcessDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TProcessDlg::hideEvent(QHideEvent* event) {
    Animate1->stop();
    QDialog::hideEvent(event);
}

// Closing the window by its title bar is the same request as "中止".
void TProcessDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    OKBtnClick();
}

void TProcessDlg::keyPressEvent(QKeyEvent* event) {
    // Esc would hide the window without asking the operation to stop; it does nothing here.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TProcessDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == OKBtn && event->type() == QEvent::FocusIn) {
        OKBtnEnter();
    } else if ((watched == Memo1 || watched == memo2) && event->type() == QEvent::KeyPress) {
        // Enter in a memo must not press the default button "中止".
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TProcessDlg::OKBtnClick() {
    cancelRequested = true;
    hide();
}

void TProcessDlg::OKBtnEnter() {
    // The hourglass of the running operation must not hide what the button is for.
    RestoreArrowCursor();
}

void TProcessDlg::FormShow() {
    cancelRequested = false;
}

void TProcessDlg::FormDestroy() {
    if (SettingsFile.isEmpty())
        return;
    try {
        SaveWindowPosition(this);
    } catch (const AppError& error) {
        // Program end: nobody is left to show a message box to.
        QTextStream(stderr) << error.text() << Qt::endl;
    }
}
