/*
 * Runs a print preview window for a TQRStringsForm report. The constructor builds the top panel,
 * tool bar, setting panel, preview widget, status bar and menus. preview() hands in a report, and
 * startGeneration defers the report's generate() through a zero timer to finishGeneration, which
 * sizes the page ranges, redraws and re-enables the commands. Paper, orientation, margin, title
 * and printer changes each edit the report only after a fit check, then regenerate. Printing takes
 * its range, copies and paper source from either QPrintDialog or the setting panel, and runPrint
 * draws in the foreground or on a QThread with a copy of the report. Closing stores the Print_Dlg
 * choice, hides the window and emits previewClosed; prevFormInstance keeps one window on demand.
 */
#include "ui/TPrevForm.h"

#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "settings/WindowPlacement.h"
#include "settings/WindowPosition.h"
#include "ui/FileDialog.h"
#include "ui/ListPrinting.h"
#include "ui/MessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/ReportPaper.h"
#include "ui/ReportPreview.h"
#include "ui/SharedDialogs.h"
#include "ui/TQRStringsForm.h"
#include "ui/TReSizeDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The one window made by prevFormInstance. Being a QPointer, it reads null once that window is
// destroyed, so PrevForm() then returns nullptr and the next prevFormInstance call builds a new
// window.
QPointer<TPrevForm> s_prevForm;

// The window title and printer document name, used whenever the report's own title is empty.
const QString kReportCaption = QStringLiteral("レポート");
// Shown in the second status panel from startGeneration until finishGeneration replaces it with
// kReady.
const QString kPreparing = QStringLiteral("印刷の準備中です...そのままお待ち下さい");
const QString kReady = QStringLiteral("印刷できます");
// The filter handed to both SelectSaveFile and SelectOpenFile for report files, in a
// "text|pattern" form.
const QString kReportFilter = QStringLiteral("レポート (*.REP)|*.REP");

// Builds each tool button on the form: auto-raised, with a 20x20 icon and the text beside it. The
// caller puts it in a layout or tool bar.
QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text, const QString& hint,
                        const QIcon& icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

QSpinBox* spinEdit(QWidget* parent, const QString& name, const QString& hint, int minimum, int maximum, int value) {
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(name);
    edit->setToolTip(hint);
    edit->setRange(minimum, maximum);
    edit->setValue(value);
    edit->setMinimumWidth(64);
    return edit;
}

// Uses the desktop theme's icon of that name, or the style's standard pixmap when the theme has
// none.
QIcon themed(const char* name, QStyle* style, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), style->standardIcon(fallback));
}

} // namespace

// The build order matters. buildMenus must run after QRPreview1, Print_Btn and PrinterSet_Btn
// exist, because it connects their context-menu signals.
TPrevForm::TPrevForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("PrevForm"));
    setWindowTitle(kReportCaption);
    // Keeps this window out of the application's quit-on-last-window-closed rule, since closing it
    // only hides it.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(900, 760);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTopPanel(central);
    buildToolBar();
    buildSettingPanel(central);
    QRPreview1 = new ReportPreview(central);
    QRPreview1->setObjectName(QStringLiteral("QRPreview1"));
    QRPreview1->setContextMenuPolicy(Qt::CustomContextMenu);
    // buildTopPanel keeps no pointer to its panel, so the panel is found by its object name.
    column->addWidget(findChild<QWidget*>(QStringLiteral("Top_Panel")));
    column->addWidget(ToolBar1);
    column->addWidget(Setting_Panel);
    column->addWidget(QRPreview1, 1);
    setCentralWidget(central);

    StatusPanel1 = new QLabel(this);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setMinimumWidth(120);
    StatusPanel2 = new QLabel(this);
    StatusPanel2->setObjectName(QStringLiteral("StatusPanel2"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(StatusPanel1);
    statusBar()->addWidget(StatusPanel2, 1);
    buildMenus();

    // Set-up as the window is made.
    Print_Dlg->setChecked(readIniString(Ini::PRINTER::Section, Ini::PRINTER::Setting_Dlg) != QLatin1String("OFF"));
    // Any positive stored value checks the item. print_kenClick writes 1 or 0 back.
    print_ken->setChecked(readIniInt(Ini::QR_LABEL::Section, Ini::QR_LABEL::print_ken) > 0);
    // The setting panel shows only when printing skips the dialog, the same rule Print_DlgClick
    // applies.
    Setting_Panel->setVisible(!Print_Dlg->isChecked());
    rebuildPaperList();
    // Until a report has been generated, the window reads as preparing and the shared commands
    // stay disabled.
    setStatus(kPreparing);
    setCommandsEnabled(false);
}

// Each background job owns its printer and its copy of the report, so waiting on it here only
// delays destruction until printTo returns.
TPrevForm::~TPrevForm() {
    // A background print job draws from its own copy of the report; it is let finish.
    for (QThread* job : std::as_const(m_jobs)) {
        job->wait();
        delete job;
    }
}

void TPrevForm::buildTopPanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("Top_Panel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 4, 6, 4);
    Close_Btn = toolButton(panel, QStringLiteral("Close_Btn"), QStringLiteral("閉じる"), QString(),
                           style()->standardIcon(QStyle::SP_DialogCloseButton));
    Print_Btn =
        toolButton(panel, QStringLiteral("Print_Btn"), QStringLiteral("&P"), QStringLiteral("印刷します(Alt+P)"),
                   themed("document-print", style(), QStyle::SP_FileDialogDetailedView));
    // A right-click on the print button opens Bin_Popup; the connection is made in buildMenus.
    Print_Btn->setContextMenuPolicy(Qt::CustomContextMenu);
    Page_Label = new QLabel(QStringLiteral("頁"), panel);
    Page_Label->setObjectName(QStringLiteral("Page_Label"));
    // The page range is 1..1 until finishGeneration knows the page count.
    Page_SpinEdit = spinEdit(panel, QStringLiteral("Page_SpinEdit"), QStringLiteral("指定ページを表示します"), 1, 1, 1);
    Zoom_TrackBar = new QSlider(Qt::Horizontal, panel);
    Zoom_TrackBar->setObjectName(QStringLiteral("Zoom_TrackBar"));
    Zoom_TrackBar->setToolTip(QStringLiteral("表示倍率を変更します"));
    // The zoom is a percentage from 40 to 200. The default of 70 matches lb_Zoom's starting text.
    Zoom_TrackBar->setRange(40, 200);
    Zoom_TrackBar->setValue(70);
    Zoom_TrackBar->setMinimumWidth(180);
    lb_Zoom = new QLabel(QStringLiteral("70%"), panel);
    lb_Zoom->setObjectName(QStringLiteral("lb_Zoom"));
    lb_Zoom->setMinimumWidth(48);
    row->addWidget(Close_Btn);
    row->addWidget(Print_Btn);
    row->addSpacing(12);
    row->addWidget(Page_Label);
    row->addWidget(Page_SpinEdit);
    row->addSpacing(12);
    row->addWidget(Zoom_TrackBar);
    row->addWidget(lb_Zoom);
    row->addStretch(1);

    connect(Close_Btn, &QToolButton::clicked, this, &TPrevForm::Close_BtnClick);
    connect(Print_Btn, &QToolButton::clicked, this, &TPrevForm::Print_BtnClick);
    // Code that resets this spin elsewhere wraps the change in a QSignalBlocker, so a reset
    // neither moves the preview nor rewrites FirstPage_Edit.
    connect(Page_SpinEdit, &QSpinBox::valueChanged, this, &TPrevForm::Page_SpinEditChange);
    connect(Zoom_TrackBar, &QSlider::valueChanged, this, &TPrevForm::Zoom_TrackBarChange);
}

void TPrevForm::buildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    // Creates a tool button parented to ToolBar1 and adds it there, so the button order follows
    // the call order below.
    const auto add = [this](const QString& name, const QString& text, const QString& hint, const QIcon& icon) {
        QToolButton* button = toolButton(ToolBar1, name, text, hint, icon);
        ToolBar1->addWidget(button);
        return button;
    };
    QStyle* s = style();
    ReSize_Btn = add(QStringLiteral("ReSize_Btn"), QStringLiteral("余白"), QStringLiteral("余白等を変更します"),
                     themed("document-properties", s, QStyle::SP_FileDialogInfoView));
    ToWidth_Btn = add(QStringLiteral("ToWidth_Btn"), QStringLiteral("幅"), QStringLiteral("用紙幅に合わせて表示"),
                      themed("zoom-fit-width", s, QStyle::SP_ToolBarHorizontalExtensionButton));
    ToFit_Btn = add(QStringLiteral("ToFit_Btn"), QStringLiteral("全体"), QStringLiteral("全画面表示"),
                    themed("zoom-fit-best", s, QStyle::SP_TitleBarMaxButton));
    Layout_Btn = add(QStringLiteral("Layout_Btn"), QStringLiteral("向き"), QStringLiteral("用紙の向きを変更します"),
                     themed("object-rotate-right", s, QStyle::SP_BrowserReload));
    Size_Btn = add(QStringLiteral("Size_Btn"), QStringLiteral("用紙"), QStringLiteral("用紙を変更します"),
                   themed("document-page-setup", s, QStyle::SP_FileIcon));
    ToolBar1->addSeparator();
    Label_Btn = add(QStringLiteral("Label_Btn"), QStringLiteral("スキップ"),
                    QStringLiteral("宛名ラベルのスキップを指定します"), s->standardIcon(QStyle::SP_ArrowRight));
    Skip_SpinEdit = spinEdit(ToolBar1, QStringLiteral("Skip_SpinEdit"), QStringLiteral("ラベルスキップ数"), 0, 99, 0);
    ToolBar1->addWidget(Skip_SpinEdit);
    // Label reports are never made here: the skip count has nothing to act on.
    Label_Btn->setEnabled(false);
    Skip_SpinEdit->setEnabled(false);
    ToolBar1->addSeparator();
    Title_Btn = add(QStringLiteral("Title_Btn"), QStringLiteral("タイトル"), QStringLiteral("タイトルを変更します"),
                    themed("insert-text", s, QStyle::SP_FileDialogContentsView));
    PrinterSet_Btn = add(QStringLiteral("PrinterSet_Btn"), QStringLiteral("プリンタ"), QStringLiteral("プリンタ設定"),
                         themed("printer", s, QStyle::SP_ComputerIcon));
    // Its right-click also opens Bin_Popup, as Print_Btn's does.
    PrinterSet_Btn->setContextMenuPolicy(Qt::CustomContextMenu);
    sbPDF = add(QStringLiteral("sbPDF"), QStringLiteral("PDF"), QStringLiteral("PDFファイルに出力します"),
                themed("application-pdf", s, QStyle::SP_DriveFDIcon));

    connect(ReSize_Btn, &QToolButton::clicked, this, &TPrevForm::ReSize_BtnClick);
    connect(ToWidth_Btn, &QToolButton::clicked, this, &TPrevForm::ToWidth_BtnClick);
    connect(ToFit_Btn, &QToolButton::clicked, this, &TPrevForm::ToFit_BtnClick);
    connect(Layout_Btn, &QToolButton::clicked, this, &TPrevForm::Layout_BtnClick);
    connect(Size_Btn, &QToolButton::clicked, this, &TPrevForm::Size_BtnClick);
    connect(Title_Btn, &QToolButton::clicked, this, &TPrevForm::Title_BtnClick);
    connect(PrinterSet_Btn, &QToolButton::clicked, this, &TPrevForm::PrinterSet_BtnClick);
    connect(sbPDF, &QToolButton::clicked, this, &TPrevForm::sbPDFClick);
}

// These controls are used only when Print_Dlg is unchecked: Print_BtnClick then reads the bin
// toggles, the page range and the copy count from here.
void TPrevForm::buildSettingPanel(QWidget* parent) {
    Setting_Panel = new QWidget(parent);
    Setting_Panel->setObjectName(QStringLiteral("Setting_Panel"));
    auto* row = new QHBoxLayout(Setting_Panel);
    row->setContentsMargins(6, 2, 6, 2);
    Caset_Btn = toolButton(Setting_Panel, QStringLiteral("Caset_Btn"), QStringLiteral("カセット"),
                           QStringLiteral("給紙をカセットに切り替えます"), QIcon());
    Manual_Btn = toolButton(Setting_Panel, QStringLiteral("Manual_Btn"), QStringLiteral("手差し"),
                            QStringLiteral("給紙を手差しに切り替えます"), QIcon());
    for (QToolButton* button : {Caset_Btn, Manual_Btn}) {
        button->setCheckable(true);
        // Auto-exclusive makes the pair behave like radio buttons. Caset_Btn starts checked so
        // that exactly one is on.
        button->setAutoExclusive(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    Caset_Btn->setChecked(true);
    FirstPage_Edit =
        spinEdit(Setting_Panel, QStringLiteral("FirstPage_Edit"), QStringLiteral("印刷開始ページ"), 1, 1, 1);
    LastPage_Edit = spinEdit(Setting_Panel, QStringLiteral("LastPage_Edit"), QStringLiteral("印刷終了ページ"), 1, 1, 1);
    Copies_Edit = spinEdit(Setting_Panel, QStringLiteral("Copies_Edit"), QStringLiteral("印刷部数"), 1, 100, 1);
    row->addWidget(Caset_Btn);
    row->addWidget(Manual_Btn);
    row->addSpacing(12);
    row->addWidget(FirstPage_Edit);
    row->addWidget(new QLabel(QStringLiteral("～"), Setting_Panel));
    row->addWidget(LastPage_Edit);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("部数"), Setting_Panel));
    row->addWidget(Copies_Edit);
    row->addStretch(1);
    // A click sets the report's paperSource through BinChosen, which also leaves the matching
    // toggle checked.
    connect(Caset_Btn, &QToolButton::clicked, this, [this] { BinChosen(BinAuto); });
    connect(Manual_Btn, &QToolButton::clicked, this, [this] { BinChosen(BinManual); });
}

void TPrevForm::buildMenus() {
    File_Popup = new QMenu(this);
    File_Popup->setObjectName(QStringLiteral("File_Popup"));
    // Adds a File_Popup action with its object name and checkability. The menu order follows the
    // call order.
    const auto item = [this](const QString& name, const QString& text, bool checkable) {
        QAction* action = File_Popup->addAction(text);
        action->setObjectName(name);
        action->setCheckable(checkable);
        return action;
    };
    Print_Dlg = item(QStringLiteral("Print_Dlg"), QStringLiteral("プリンタ設定ダイアログから印刷"), true);
    // When this is checked, Print_BtnClick replaces the dialog's paper source with the bin last
    // used on that printer, or BinManual when Bin_Manual is checked.
    CK_OutputBin = item(QStringLiteral("CK_OutputBin"), QStringLiteral("前回の給紙元情報を引き継ぐ"), true);
    // Chosen in runPrint: when checked, printing runs on a QThread instead of blocking the window.
    Print_BK = item(QStringLiteral("Print_BK"), QStringLiteral("バックグランドで印刷"), true);
    File_Popup->addSeparator();
    Save_Rep = item(QStringLiteral("Save_Rep"), QStringLiteral("レポートを保存"), false);
    Open_Rep = item(QStringLiteral("Open_Rep"), QStringLiteral("レポートを開く"), false);
    File_Popup->addSeparator();
    PrinterInfo_Item = item(QStringLiteral("PrinterInfo_Item"), QStringLiteral("現在のプリンタ情報"), false);
    // Has no triggered handler; Print_BtnClick reads its checked state directly.
    Bin_Manual = item(QStringLiteral("Bin_Manual"), QStringLiteral("手差し"), true);
    PrinterSetting_Item = item(QStringLiteral("PrinterSetting_Item"), QStringLiteral("プリンターセッティング"), false);
    File_Popup->addSeparator();
    print_ken = item(QStringLiteral("print_ken"), QStringLiteral("ラベル用紙に県名を印字"), true);
    // These two have nothing to do for a list report.
    PrinterInfo_Item->setEnabled(false);
    PrinterSetting_Item->setEnabled(false);

    connect(Print_Dlg, &QAction::triggered, this, &TPrevForm::Print_DlgClick);
    connect(Save_Rep, &QAction::triggered, this, &TPrevForm::Save_RepClick);
    connect(Open_Rep, &QAction::triggered, this, &TPrevForm::Open_RepClick);
    connect(print_ken, &QAction::triggered, this, &TPrevForm::print_kenClick);
    connect(QRPreview1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { File_Popup->popup(QRPreview1->mapToGlobal(pos)); });

    Paper_Popup = new QMenu(this);
    Paper_Popup->setObjectName(QStringLiteral("Paper_Popup"));

    Bin_Popup = new QMenu(this);
    Bin_Popup->setObjectName(QStringLiteral("Bin_Popup"));
    // Adds one action per binMenuEntries entry, with the Latin-1 caption as text. The bin is
    // captured by value, so each action passes its own code to BinChosen.
    for (const BinMenuEntry& entry : binMenuEntries()) {
        QAction* action = Bin_Popup->addAction(QString::fromLatin1(entry.caption));
        action->setObjectName(QStringLiteral("BinSource_") + QString::fromLatin1(entry.caption));
        const int bin = entry.bin;
        connect(action, &QAction::triggered, this, [this, bin] { BinChosen(bin); });
    }
    connect(Print_Btn, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { Bin_Popup->popup(Print_Btn->mapToGlobal(pos)); });
    connect(PrinterSet_Btn, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { Bin_Popup->popup(PrinterSet_Btn->mapToGlobal(pos)); });
}

void TPrevForm::setStatus(const QString& text) {
    StatusPanel2->setText(text);
}

// These seven buttons are switched together. Close_Btn is handled on its own, and PrinterSet_Btn
// and sbPDF are not switched here.
void TPrevForm::setCommandsEnabled(bool enabled) {
    for (QToolButton* button : {ReSize_Btn, ToWidth_Btn, ToFit_Btn, Layout_Btn, Size_Btn, Title_Btn, Print_Btn})
        button->setEnabled(enabled);
}

// True only when a report is set and no generation is pending.
bool TPrevForm::generationFinished() const {
    return m_report && !m_generating;
}

// Close_Btn stays disabled until finishGeneration, and closeEvent refuses to close while a report
// is set and that button is off. The page is reset with signals blocked, so FirstPage_Edit keeps
// its value.
void TPrevForm::preview(TQRStringsForm* report) {
    m_report = report;
    CloseFlg = false;
    Skip_SpinEdit->setValue(0);
    Close_Btn->setEnabled(false);
    {
        const QSignalBlocker blocker(Page_SpinEdit);
        Page_SpinEdit->setValue(1);
    }
    QRPreview1->setReport(report);
    // The window is shown and raised before generation starts, so the preparing status is visible
    // while pages are made.
    show();
    raise();
    activateWindow();
    startGeneration();
}

// Can be called again before the timer fires. Each call queues finishGeneration, and the first one
// to run clears m_generating, so the later ones return at once.
void TPrevForm::startGeneration() {
    m_generating = true;
    setCommandsEnabled(false);
    setStatus(kPreparing);
    // The window shows first; the pages follow from the event loop.
    QTimer::singleShot(0, this, &TPrevForm::finishGeneration);
}

void TPrevForm::finishGeneration() {
    // closePreview clears both fields, so a timer still pending after the window closes does
    // nothing.
    if (!m_report || !m_generating)
        return;
    m_report->generate();
    m_generating = false;
    CloseFlg = true;
    // The count is at least 1, so an empty report still gets a 1..1 range. For example, 0 pages
    // gives 1.
    const int pages = std::max(1, m_report->pageCount());
    Close_Btn->setEnabled(true);
    setCommandsEnabled(true);
    // The maxima change with signals blocked. Otherwise clamping Page_SpinEdit below its current
    // page would run Page_SpinEditChange.
    for (QSpinBox* spin : {Page_SpinEdit, FirstPage_Edit, LastPage_Edit}) {
        const QSignalBlocker blocker(spin);
        spin->setMaximum(pages);
    }
    {
        const QSignalBlocker blocker(LastPage_Edit);
        // The print range ends at the last page by default. For example, 12 pages sets
        // LastPage_Edit to 12, while FirstPage_Edit keeps its value, clamped to 1..12.
        LastPage_Edit->setValue(pages);
    }
    TotalPageCount = pages;
    QRPreview1->setZoom(Zoom_TrackBar->value());
    QRPreview1->setPage(Page_SpinEdit->value());
    QRPreview1->refresh();
    (m_report->paperSource == BinManual ? Manual_Btn : Caset_Btn)->setChecked(true);
    setWindowTitle(m_report->title.isEmpty() ? kReportCaption : m_report->title);
    setStatus(kReady);
}

void TPrevForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Placed once, when first shown, so the frame is known.
    if (!m_placed) {
        m_placed = true;
        RestoreWindowPosition(this, DefaultPlacementRect);
    }
}

// While generating, the user is asked: Yes keeps the window open and No closes it anyway. Once
// generated, a report with Close_Btn disabled blocks the close. With no report, the close always
// goes through.
void TPrevForm::closeEvent(QCloseEvent* event) {
    if (m_generating) {
        const QString question = QStringLiteral(
            "終了準備中です\r\nしばらくしてからもう一度印刷を試みる場合は[はい]\r\n中止する場合は[いいえ]");
        if (MessageBox::question(this, question) == QMessageBox::Yes) {
            event->ignore();
            return;
        }
    } else if (m_report && !Close_Btn->isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    closePreview();
}

void TPrevForm::closePreview() {
    // Clearing this first makes any queued finishGeneration return without touching the released
    // report.
    m_generating = false;
    {
        const QSignalBlocker blocker(Page_SpinEdit);
        Page_SpinEdit->setValue(1);
    }
    TotalPageCount = 1;
    // The preview lets go of the report before m_report is cleared.
    QRPreview1->setReport(nullptr);
    try {
        // A failed settings write is reported, but the window still closes.
        WriteIniString(Ini::PRINTER::Section, Ini::PRINTER::Setting_Dlg,
                       Print_Dlg->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF"));
    } catch (const std::exception& error) {
        MessageBox::critical(this, QString::fromUtf8(error.what()));
    }
    m_report = nullptr;
    CloseFlg = false;
    hide();
    emit previewClosed();
}

void TPrevForm::Close_BtnClick() {
    close();
}

// Moving the viewed page also moves the print range's start to it. FirstPage_Edit shares the same
// maximum, so the value always fits.
void TPrevForm::Page_SpinEditChange(int page) {
    QRPreview1->setPage(page);
    FirstPage_Edit->setValue(page);
}

void TPrevForm::Zoom_TrackBarChange(int value) {
    QRPreview1->setZoom(value);
    lb_Zoom->setText(QString::number(value) + QLatin1Char('%'));
}

// The preview picks the zoom. The slider is set with signals blocked so Zoom_TrackBarChange does
// not apply it a second time. The label reads the slider back, so a zoom outside 40..200, such as
// 250, shows the clamped value, here 200%.
void TPrevForm::ToWidth_BtnClick() {
    const int zoom = QRPreview1->zoomToWidth();
    const QSignalBlocker blocker(Zoom_TrackBar);
    Zoom_TrackBar->setValue(zoom);
    lb_Zoom->setText(QString::number(Zoom_TrackBar->value()) + QLatin1Char('%'));
}

void TPrevForm::ToFit_BtnClick() {
    const int zoom = QRPreview1->zoomToFit();
    const QSignalBlocker blocker(Zoom_TrackBar);
    Zoom_TrackBar->setValue(zoom);
    lb_Zoom->setText(QString::number(Zoom_TrackBar->value()) + QLatin1Char('%'));
}

// The printer chosen through PrinterSet_BtnClick wins; otherwise the system default is used.
QString TPrevForm::printerName() const {
    if (m_report && !m_report->printerName.isEmpty())
        return m_report->printerName;
    return QPrinterInfo::defaultPrinterName();
}

void TPrevForm::rebuildPaperList() {
    // Updating stops a nested rebuild while the menu is being filled.
    if (Updating)
        return;
    Updating = true;
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName());
    QStringList names;
    for (const QPageSize& size : info.supportedPageSizes())
        names.append(size.name());
    // Rebuilds Paper_Popup from the named printer's page sizes. Picking an item calls PaperChosen
    // with the item's caption.
    BuildPopupMenu(10, Paper_Popup, names, PopupCaptionHandler([this](const QString& name) { PaperChosen(name); }));
    // Checks the item named like the printer's default page size. When the printer lookup finds
    // nothing, no item is checked.
    if (!info.isNull()) {
        const QString current = info.defaultPageSize().name();
        for (QAction* item : popupMenuItems(Paper_Popup)) {
            item->setCheckable(true);
            item->setChecked(popupItemCaption(item) == current);
        }
    }
    Updating = false;
}

void TPrevForm::Size_BtnClick() {
    Paper_Popup->popup(QCursor::pos());
}

// Does nothing without a report. A failed size lookup or a failed fit check shows an error and
// leaves pageSize unchanged, so the report only regenerates after a change.
void TPrevForm::PaperChosen(const QString& name) {
    if (!m_report)
        return;
    // The printer's own size of that name is exact; other names are read as paper names.
    std::optional<QPageSize> size;
    for (const QPageSize& offered : QPrinterInfo::printerInfo(printerName()).supportedPageSizes()) {
        if (offered.isValid() && offered.name() == name) {
            size = offered;
            break;
        }
    }
    if (!size)
        size = paperSizeFromName(name, m_report->pageSize);
    if (!size) {
        MessageBox::critical(this,
                             QStringLiteral("用紙「%1」の大きさが分からないため、用紙を変更できません").arg(name));
        return;
    }
    if (!TQRStringsForm::fits(*size, m_report->layout)) {
        MessageBox::critical(this, QStringLiteral("ペーパーサイズを設定できません"));
        return;
    }
    m_report->pageSize = *size;
    startGeneration();
}

// Turns a copy of the layout between portrait and landscape. The report keeps the turned layout
// only if its contents still fit the page size.
void TPrevForm::Layout_BtnClick() {
    if (!m_report)
        return;
    ReportLayout turned = m_report->layout;
    turned.orientation = turned.orientation == QPageLayout::Portrait ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (!TQRStringsForm::fits(m_report->pageSize, turned)) {
        MessageBox::critical(this, QStringLiteral("用紙向きを変更できません"));
        return;
    }
    m_report->layout = turned;
    startGeneration();
}

void TPrevForm::Title_BtnClick() {
    if (!m_report)
        return;
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("InputQuery"));
    input.setWindowTitle(QStringLiteral("印刷タイトル"));
    input.setLabelText(QStringLiteral("印刷タイトルを入力して下さい"));
    input.setTextValue(m_report->title);
    input.setOkButtonText(QStringLiteral("OK"));
    input.setCancelButtonText(QStringLiteral("キャンセル"));
    // m_report is checked again because the dialog runs its own event loop, during which the
    // preview may have closed. An empty title is treated like a cancel.
    if (input.exec() != QDialog::Accepted || input.textValue().isEmpty() || !m_report)
        return;
    m_report->title = input.textValue();
    startGeneration();
}

// Refused while generating. The dialog is made once and reused for each call, and fill loads the
// current layout and title.
void TPrevForm::ReSize_BtnClick() {
    if (!m_report)
        return;
    if (m_generating) {
        MessageBox::information(this, QStringLiteral("表示準備中です しばらくしてからもう一度"));
        return;
    }
    if (!m_resizeDlg) {
        m_resizeDlg = new TReSizeDlg(this);
        // Live edits apply only the left and right margins and the orientation. They apply only
        // when these fit and differ from the current layout, so each real change regenerates once.
        connect(m_resizeDlg, &TReSizeDlg::liveChanged, this, [this] {
            if (!m_report)
                return;
            // Left and right margins and the orientation show at once.
            ReportLayout live = m_report->layout;
            const ReportLayout edited = m_resizeDlg->values();
            live.leftMargin = edited.leftMargin;
            live.rightMargin = edited.rightMargin;
            live.orientation = edited.orientation;
            if (TQRStringsForm::fits(m_report->pageSize, live) && !(live == m_report->layout)) {
                m_report->layout = live;
                startGeneration();
            }
        });
    }
    m_resizeDlg->fill(m_report->layout, m_report->title.isEmpty() ? kReportCaption : m_report->title);
    const int result = m_resizeDlg->exec();
    // Closed discards the remaining edits, but live changes already written to the report stay.
    // Any other result stores all edited values in LayoutRecord and applies them if they fit.
    if (result == TReSizeDlg::Closed || !m_report)
        return;
    LayoutRecord = m_resizeDlg->values();
    if (!TQRStringsForm::fits(m_report->pageSize, LayoutRecord)) {
        MessageBox::critical(this, QStringLiteral("余白等を設定できません"));
        return;
    }
    m_report->layout = LayoutRecord;
    startGeneration();
}

// Full-page mode puts the drawing origin at the paper's corner, leaving the margins to the
// report's page layout. An empty name leaves the printer at QPrinter's default.
void TPrevForm::preparePrinter(QPrinter& printer) const {
    const QString name = printerName();
    if (!name.isEmpty())
        printer.setPrinterName(name);
    printer.setDocName(m_report->title.isEmpty() ? kReportCaption : m_report->title);
    printer.setFullPage(true);
    printer.setPageLayout(m_report->pageLayout());
}

void TPrevForm::Print_BtnClick() {
    if (!m_report)
        return;
    if (m_generating) {
        MessageBox::information(this, QStringLiteral("準備中です しばらくしてからもう一度"));
        return;
    }
    // Goes to runPrint by released pointer, which takes ownership of it.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    preparePrinter(*printer);
    const int pages = m_report->pageCount();
    int first = 1;
    int last = pages;
    int copies = 1;
    if (Print_Dlg->isChecked()) {
        // With from and to set to 0, the dialog starts on all pages rather than on the last range
        // chosen. setMinMax then limits any range to 1..pages.
        printer->setFromTo(0, 0);
        QPrintDialog dialog(printer.get(), this);
        dialog.setMinMax(1, pages);
        if (dialog.exec() != QDialog::Accepted || !m_report)
            return;
        // With all pages, first and last stay 1..pages. A chosen range of 3 to 5 gives first 3 and
        // last 5. Current page prints only the page shown.
        if (printer->printRange() == QPrinter::PageRange) {
            first = printer->fromPage();
            last = printer->toPage();
        } else if (printer->printRange() == QPrinter::CurrentPage) {
            first = last = Page_SpinEdit->value();
        }
        copies = printer->copyCount();
        if (CK_OutputBin->isChecked()) {
            m_report->paperSource =
                Bin_Manual->isChecked()
                    ? int(BinManual)
                    : m_lastSource.value(printer->printerName(), binFromPrinterSource(printer->paperSource()));
        } else {
            m_report->paperSource = binFromPrinterSource(printer->paperSource());
        }
    } else {
        // Without the dialog, the range, copies and bin come from the setting panel.
        first = FirstPage_Edit->value();
        last = LastPage_Edit->value();
        copies = Copies_Edit->value();
        m_report->paperSource = Manual_Btn->isChecked() ? int(BinManual) : int(BinAuto);
    }
    // Remembers the bin per printer name, for CK_OutputBin on later dialog prints.
    m_lastSource.insert(printer->printerName(), m_report->paperSource);
    runPrint(printer.release(), first, last, copies);
}

void TPrevForm::runPrint(QPrinter* printer, int first, int last, int copies) {
    std::unique_ptr<QPrinter> owned(printer);
    // The failure text is built here, while the printer pointer is still known to this scope.
    const QString failed = QStringLiteral("印刷できませんでした\r\n%1").arg(printer->printerName());
    // In the foreground a wait cursor covers printTo, and the window blocks until it returns.
    if (!Print_BK->isChecked()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool printed = m_report->printTo(*printer, first, last, copies);
        QApplication::restoreOverrideCursor();
        if (!printed)
            MessageBox::critical(this, failed);
        return;
    }
    // The job draws from a copy, so the preview may change or close meanwhile.
    auto shared = std::make_shared<bool>(false);
    // The lambda captures *m_report by value and takes over the printer, so the preview can change
    // or close while the job runs.
    QThread* job = QThread::create([report = *m_report, printer = owned.release(), first, last, copies, shared] {
        std::unique_ptr<QPrinter> own(printer);
        *shared = report.printTo(*own, first, last, copies);
    });
    m_jobs.append(job);
    // finished reaches this window through its own thread. There the job leaves m_jobs and is
    // deleted later, and a false result written by the thread raises the error.
    connect(job, &QThread::finished, this, [this, job, shared, failed] {
        m_jobs.removeOne(job);
        job->deleteLater();
        if (!*shared)
            MessageBox::critical(this, failed);
    });
    job->start();
}

// The dialog opens with the report's bin preset and with the page range and print-to-file options
// off. Accepting it stores the chosen printer and bin in the report.
void TPrevForm::PrinterSet_BtnClick() {
    if (!m_report)
        return;
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer);
    printer.setPaperSource(printerSourceFromBin(m_report->paperSource));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("プリンタ設定"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (dialog.exec() != QDialog::Accepted || !m_report)
        return;
    m_report->printerName = printer.printerName();
    m_report->paperSource = binFromPrinterSource(printer.paperSource());
    // The new printer's position in the available list, or -1 when its name is absent.
    NowPrinterIndex = int(QPrinterInfo::availablePrinterNames().indexOf(printer.printerName()));
    startGeneration();
    // The paper menu is rebuilt for the newly chosen printer.
    rebuildPaperList();
}

// Any bin is stored in the report. Only BinManual and BinAuto move the setting panel's toggles;
// other bins leave them as they are.
void TPrevForm::BinChosen(int bin) {
    if (m_report)
        m_report->paperSource = bin;
    if (bin == BinManual || bin == BinAuto)
        (bin == BinManual ? Manual_Btn : Caset_Btn)->setChecked(true);
}

void TPrevForm::Print_DlgClick() {
    Setting_Panel->setVisible(!Print_Dlg->isChecked());
}

void TPrevForm::Save_RepClick() {
    // Refused while generating, and an empty path means the user cancelled.
    if (!m_report || m_generating)
        return;
    const QString path =
        SelectSaveFile(QStringLiteral("レポートを保存"), QString(), QStringLiteral("REP"), kReportFilter);
    if (path.isEmpty())
        return;
    QString error;
    if (!m_report->save(path, &error))
        MessageBox::critical(this, error);
}

void TPrevForm::Open_RepClick() {
    if (!m_report)
        return;
    const QString path =
        SelectOpenFile(QStringLiteral("レポートを開く"), QString(), QStringLiteral("REP"), kReportFilter);
    if (path.isEmpty())
        return;
    QString error;
    // A failed load leaves the view as it was. A successful one returns to page 1 without signals
    // and regenerates.
    if (!m_report->load(path, &error)) {
        MessageBox::critical(this, error);
        return;
    }
    {
        const QSignalBlocker blocker(Page_SpinEdit);
        Page_SpinEdit->setValue(1);
    }
    startGeneration();
}

void TPrevForm::sbPDFClick() {
    if (!m_report || m_generating)
        return;
    // A save dialog, so that a new file can be named.
    const QString path = SelectSaveFile(QStringLiteral("PDFファイルに出力"), QString(), QStringLiteral("PDF"),
                                        QStringLiteral("PDF (*.PDF)|*.PDF"));
    if (path.isEmpty())
        return;
    // Blocks with a wait cursor while exportPdf writes; a failure shows the error text exportPdf
    // returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool written = m_report->exportPdf(path, &error);
    QApplication::restoreOverrideCursor();
    if (!written)
        MessageBox::critical(this, error);
}

void TPrevForm::print_kenClick() {
    // Stored as 1 or 0. This window reads it only when constructed, so the notice about the next
    // time is shown after a write succeeds.
    try {
        writeIniInt(Ini::QR_LABEL::Section, Ini::QR_LABEL::print_ken, print_ken->isChecked() ? 1 : 0);
    } catch (const std::exception& error) {
        MessageBox::critical(this, QString::fromUtf8(error.what()));
        return;
    }
    MessageBox::information(this, QStringLiteral("県名の印字設定は次回から有効になります"));
}

// Never creates the window: it returns nullptr before the first prevFormInstance call or after the
// window is destroyed.
TPrevForm* PrevForm() {
    return s_prevForm;
}

// Creates the parentless window on demand and registers it with registerSharedDialog, once per
// window made.
TPrevForm* prevFormInstance() {
    if (!s_prevForm) {
        s_prevForm = new TPrevForm;
        registerSharedDialog(s_prevForm);
    }
    return s_prevForm;
}
