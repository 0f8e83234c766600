#include "engine/ProcessDlg.h"

#include "engine/BusyCursor.h"
#include "engine/ClipAnimation.h"
#include "engine/ProgressLog.h"
#include "settings/AppError.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "settings/WindowPosition.h"
#include "ui/SharedDialogs.h"
#include "ui/ShownText.h"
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

TProcessDlg* instance = nullptr;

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
    memo->setFont(uiFont(fontHeight));
    memo->setUndoRedoEnabled(false);
    memo->setReadOnly(true);
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return memo;
}

} // namespace

// The protocol over the one dialog, created at the first showing.
class DialogProgress final : public ProgressCore {
protected:
    void openWindow(const QString& caption, int clip) override {
        if (!instance) {
            instance = new TProcessDlg();
            // Without a settings file (nothing resolved it) the window keeps the platform's placement.
            if (!SettingsFile.isEmpty())
                RestoreWindowPosition(instance, halfPlacementRect());
        }
        // Captions and lines carry the run's paths: each stays one line and keeps the direction of the text.
        instance->setWindowTitle(shownName(caption));
        instance->clearMemos();
        instance->Animate1->setClip(clip);
        instance->Animate1->start();
        instance->showOnScreen();
    }
    void reopenWindow() override {
        instance->Animate1->start();
        instance->showOnScreen();
    }
    void closeWindow(bool clear) override {
        if (clear)
            instance->clearMemos();
        instance->hide();
        if (clear)
            restoreArrowCursor();
    }
    void appendLine(QStringView line) override {
        if (!needsEscapes(line)) {
            instance->Memo1->addLine(line);
            return;
        }
        for (const QString& row : shownLogLines(line))
            instance->Memo1->addLine(row);
    }
    void drawProgress(int position, QStringView detail, bool paintNow) override {
        instance->draw(position, detail, paintNow);
    }
    void heldBack() override {
        if (!instance->m_heldBackTimer.isActive())
            instance->m_heldBackTimer.start(kRedrawIntervalMs);
    }
};

namespace {
DialogProgress progress;
} // namespace

TProcessDlg::TProcessDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProcessDlg"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    setFont(uiFont(13));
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
    Memo1->setFont(uiFont(12));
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
    OKBtn->setFont(uiFont(15));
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

    m_heldBackTimer.setSingleShot(true);
    connect(&m_heldBackTimer, &QTimer::timeout, this, [] { progress.drawHeldBack(); });
}

TProcessDlg::~TProcessDlg() {
    FormDestroy();
    if (instance == this) {
        instance = nullptr;
        progress.forget();
    }
}

TProcessDlg* TProcessDlg::Instance() {
    return instance;
}

void TProcessDlg::DestroyInstance() {
    delete instance;
    instance = nullptr;
}

ProgressCore& TProcessDlg::Progress() {
    return progress;
}

void TProcessDlg::ShowProgress(const QString& caption, int clip) {
    progress.show(caption, clip);
}

void TProcessDlg::UpdateProgress(int position, const QString& line, const QString& detail) {
    progress.update(position, line, detail);
}

void TProcessDlg::HideProgress() {
    progress.hide();
}

bool TProcessDlg::CancelRequested() {
    return progress.cancelRequested();
}

void TProcessDlg::ClearCancelRequested() {
    progress.clearCancelRequested();
}

void TProcessDlg::FlushProgress() {
    progress.drawHeldBack();
}

void TProcessDlg::draw(int position, QStringView detail, bool paintNow) {
    m_heldBackTimer.stop();
    Memo1->commitLines();
    // Laid out again only when the shown text changes.
    if (!detail.isEmpty() && detail != m_shownDetail) {
        m_shownDetail = detail.toString();
        memo2->setPlainText(shownMessage(m_shownDetail));
    }
    const int value = qBound(0, position, 100);
    if (ProgressBar1->value() != value)
        ProgressBar1->setValue(value);
    // Painted at once, so progress shows even where the operation lets no events through. Only what the draw
    // changed is painted: the pending paint request of the window is delivered now.
    if (paintNow)
        QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

void TProcessDlg::clearMemos() {
    m_shownDetail.clear();
    m_heldBackTimer.stop();
    Memo1->clear();
    memo2->clear();
}

void TProcessDlg::showOnScreen() {
    // Kept above the main window, whose commands stay clickable during a run, so that a click there never
    // hides the progress and "中止"; and within the screen, which may have changed since the last run.
    keepAboveMainForm(this);
    if (!isVisible())
        fitWindowToScreen(this);
    show();
}

void TProcessDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TProcessDlg::hideEvent(QHideEvent* event) {
    Animate1->stop();
    if (!event->spontaneous() && instance == this)
        progress.windowHidden();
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
    progress.cancel();
}

void TProcessDlg::OKBtnEnter() {
    // The hourglass of the running operation must not hide what the button is for.
    restoreArrowCursor();
}

void TProcessDlg::FormShow() {
    progress.clearCancelRequested();
}

void TProcessDlg::FormDestroy() {
    if (SettingsFile.isEmpty())
        return;
    try {
        saveWindowPosition(this);
    } catch (const AppError& error) {
        // Program end: nobody is left to show a message box to.
        QTextStream(stderr) << error.text() << Qt::endl;
    }
}
