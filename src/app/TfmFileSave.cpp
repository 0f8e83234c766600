/*
 * Builds the main window: a profile list (TCheckListBox) in wrapping columns, a thin progress bar,
 * a two-panel status bar, a tool bar, a menu bar and pop-up menus. TCheckListBox accepts drags
 * only from itself and leaves the actual move to its onDragDrop callback, which the window sets to
 * ckl_ActionNameDragDrop. The constructor creates the widgets before the menus, because
 * createPopupMenus hands ckl_ActionName to AddScheduleMenuItem. It then gives the status panel and
 * progress bar to m_host, creates the RunOrchestrator and an optional cloud hook, connects every
 * button and menu action to its handler, and calls FormCreate last. Each window resize recomputes
 * the list's column count through FormResize.
 */
#include "app/TfmFileSave.h"

#include "app/MainWindowHistory.h"
#include "app/RunOrchestrator.h"
#include "app/ScheduleDialog.h"
#include "cloud/DataModuleCloudHook.h"
#include "cloud/TdmAws.h"
#include "settings/SettingsKeys.h"
#include "ui/SharedDialogs.h"
#include "ui/ShownNameDelegate.h"
#include "ui/ShownText.h"
#include "ui/UiFont.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Save_Btn's tool tip when no profile name is shown; showSaveButtonCaption puts it below the name
// otherwise.
const QString kSaveBtnHint = QStringLiteral("登録済みのバックアップ処理を実行します");
// Drawn by TCheckListBox::paintEvent across the list's viewport, only while the list has no rows.
const QString kEmptyListText = QStringLiteral(
    "バックアッププロファイルがまだありません。\n\n"
    "バックアッププロファイルは、どのフォルダー（またはファイル）をどこへ保存するかに名前を付けた設定です。\n"
    "ツールバーの新規作成ボタン（「閉じる」の左）か、この一覧の右クリック →「新規作成」で作成できます。");
// Caption of the disabled, bold first entry of the new-profile submenu.
const QString kNewMenuTitle = QStringLiteral("作成するバックアッププロファイルの種類");
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TCheckListBox

TCheckListBox::TCheckListBox(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    // With top-to-bottom flow and wrapping, items fill one column downward and then continue in
    // the next, so the grid width set by updateGrid decides how many columns appear.
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Drag and drop inside the list only; the drag events below turn away drags from anywhere
    // else.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setFocusPolicy(Qt::ClickFocus);
    // Sets a grid before the first resize event, so items have a size from the start.
    updateGrid();
}

void TCheckListBox::setColumns(int columns) {
    // Clamped to 1 so that a zero or negative count cannot make updateGrid divide by zero.
    m_columns = qMax(1, columns);
    updateGrid();
}

// Each column takes an equal share of the width; items are 20 pixels high.
void TCheckListBox::updateGrid() {
    // For example, a 1200-pixel viewport with 3 columns gives 400-pixel cells; qMax keeps the cell
    // at least 1 pixel wide when the viewport is narrower than the column count.
    const int width = qMax(1, viewport()->width() / m_columns);
    setGridSize(QSize(width, 20));
}

void TCheckListBox::resizeEvent(QResizeEvent* event) {
    // The base class runs first so the viewport already has its new width when the grid is
    // recomputed.
    QListWidget::resizeEvent(event);
    updateGrid();
}

// A press on the empty part of the list keeps the selected profile, as a check list box does.
void TCheckListBox::mousePressEvent(QMouseEvent* event) {
    // An invalid index means the press landed on empty space: the list still takes focus, and the
    // event is accepted so it does not reach the parent.
    if (!indexAt(event->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void TCheckListBox::setPlaceholderText(const QString& text) {
    m_placeholder = text;
    viewport()->update();
}

void TCheckListBox::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    // Only paints when there are zero rows and the text is non-empty; the base paint runs first so
    // the text sits over the empty view.
    if (count() > 0 || m_placeholder.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // A 24-pixel inset on every side keeps the wrapped text away from the frame.
    const QRect area = viewport()->rect().adjusted(24, 24, -24, -24);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
}

void TCheckListBox::dragEnterEvent(QDragEnterEvent* event) {
    // Drags that start outside this list, such as files from another program, are refused here and
    // in dragMoveEvent.
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCheckListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCheckListBox::dropEvent(QDropEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // With no callback set, nothing moves; the drop is still accepted as a copy below.
    if (onDragDrop)
        onDragDrop(event->source(), event->position().toPoint());
    // The move is done; a copy action keeps the view from removing the dragged row itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// ---------------------------------------------------------------------------------------------------------------
// TfmFileSave: layout

namespace {

// Makes a fixed-size, auto-raised, text-only button 34 pixels high and the given width, adds it to
// the bar and returns it.
QToolButton* speedButton(QToolBar* bar, const char* name, const QString& caption, const QString& hint, int width) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    // Hints are tool tips only: as status tips they would cover the status text while the pointer rests on
    // the button just clicked.
    button->setToolTip(hint);
    button->setFixedSize(width, 34);
    button->setFont(uiFont(13));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(button);
    return button;
}

QToolButton* glyphButton(QToolBar* bar, const char* name, QStyle::StandardPixmap glyph, const QString& hint,
                         int width) {
    // Starts from a speedButton with an empty caption, then switches it to a 20-pixel icon from
    // the current style.
    QToolButton* button = speedButton(bar, name, QString(), hint, width);
    button->setIcon(bar->style()->standardIcon(glyph));
    button->setIconSize(QSize(20, 20));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

QAction* menuItem(QMenu* menu, const char* name, const QString& caption) {
    auto* action = new QAction(caption, menu);
    action->setObjectName(QString::fromLatin1(name));
    menu->addAction(action);
    return action;
}

// The menu's own entry action is named after the menu plus "_item", so the menu and its entry in a
// parent menu each have a name of their own.
QMenu* subMenu(QWidget* parent, const char* name, const QString& caption) {
    auto* menu = new QMenu(caption, parent);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("_item"));
    return menu;
}

} // namespace

TfmFileSave::TfmFileSave(QWidget* parent) : QMainWindow(parent), m_host(this) {
    // The component name is also the name of the window's settings section.
    setObjectName(Ini::fmFileSave::Section);
    setMainForm(this);
    setWindowTitle(QStringLiteral("Hozamo"));
    setFont(uiFont(15));

    createToolBar();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The list exists before createMenus and createPopupMenus run; AddScheduleMenuItem receives
    // it.
    ckl_ActionName = new TCheckListBox(central);
    ckl_ActionName->setObjectName(QStringLiteral("ckl_ActionName"));
    ckl_ActionName->setFont(uiFont(13));
    ckl_ActionName->setContextMenuPolicy(Qt::CustomContextMenu);
    ckl_ActionName->setItemDelegate(new ShownNameDelegate(ckl_ActionName));
    ckl_ActionName->setPlaceholderText(kEmptyListText);
    layout->addWidget(ckl_ActionName, 1);
    ProgressBar1 = new QProgressBar(central);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(12);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    layout->addWidget(ProgressBar1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setMinimumHeight(22);
    StatusBar1->setFont(uiFont(13));
    StatusBar1->setSizeGripEnabled(false);
    m_statusPanel0 = new QLabel(StatusBar1);
    m_statusPanel0->setObjectName(QStringLiteral("StatusBar1_Panel0"));
    m_statusPanel0->setFixedWidth(150);
    m_statusPanel1 = new QLabel(StatusBar1);
    m_statusPanel1->setObjectName(QStringLiteral("StatusBar1_Panel1"));
    m_statusPanel1->setMinimumWidth(50);
    // The status text can be selected with the mouse, so a message or path can be copied.
    m_statusPanel1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A name in the text is never markup.
    m_statusPanel1->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(m_statusPanel0);
    StatusBar1->addWidget(m_statusPanel1, 1);
    setStatusBar(StatusBar1);

    createMenus();
    createPopupMenus();

    // Both targets must exist before this call; the host writes status and progress into them.
    m_host.setStatusTargets(m_statusPanel1, ProgressBar1);
    m_orchestrator = std::make_unique<RunOrchestrator>(m_host, *this);
    // Each run that ends is recorded against the list through RecordWindowRun.
    m_orchestrator->RunEnded = [this](const RunRecord& record) { RecordWindowRun(ckl_ActionName, record); };
    // The data module is created before this window and outlives it.
    if (dmAws) {
        // Without dmAws, m_cloudHook stays null and the orchestrator is given no hook.
        m_cloudHook = std::make_unique<DataModuleCloudHook>(*dmAws, m_host);
        m_orchestrator->SetCloudHook(m_cloudHook.get());
    }

    connect(sb_onpremis, &QToolButton::clicked, this, &TfmFileSave::sb_onpremisClick);
    connect(sb_All, &QToolButton::clicked, this, &TfmFileSave::sb_AllClick);
    connect(sb_group, &QToolButton::clicked, this, &TfmFileSave::sb_groupClick);
    connect(Save_Btn, &QToolButton::clicked, this, &TfmFileSave::Save_BtnClick);
    connect(sb_Menu, &QToolButton::clicked, this, &TfmFileSave::sb_MenuClick);
    connect(sb_Info, &QToolButton::clicked, this, &TfmFileSave::sb_InfoClick);
    connect(sb_Err, &QToolButton::clicked, this, &TfmFileSave::sb_ErrClick);
    connect(sb_S3Conect, &QToolButton::clicked, this, &TfmFileSave::sb_S3ConectClick);
    connect(sb_New, &QToolButton::clicked, this, &TfmFileSave::sb_NewClick);
    connect(Close_Btn, &QToolButton::clicked, this, &TfmFileSave::Close_BtnClick);
    // The double-clicked item is dropped; the handler works from the list's own state.
    connect(ckl_ActionName, &QListWidget::itemDoubleClicked, this, [this] { ckl_ActionNameDblClick(); });
    connect(ckl_ActionName, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { Edit_Popup->popup(ckl_ActionName->viewport()->mapToGlobal(at)); });
    ckl_ActionName->onDragDrop = [this](QObject* source, const QPoint& at) { ckl_ActionNameDragDrop(source, at); };

    // Designed client area 1117 x 571 below the menu bar.
    resize(1117, 571 + menuBar()->sizeHint().height());
    // Runs last, after every widget exists and every signal is connected.
    FormCreate();
}

TfmFileSave::~TfmFileSave() {
    // The destructor body runs before child widgets are deleted, so FormDestroy still finds them
    // all.
    FormDestroy();
}

void TfmFileSave::createToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    // The bar cannot be moved or floated and, with 571, cannot be hidden through its context menu.
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    // At least the designed height, free to grow: the overflow "»" shows the buttons that do not fit on
    // further rows of the bar.
    ToolBar1->setMinimumHeight(37);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    // A soft vertical gradient, as the designed tool bar draws.
    ToolBar1->setStyleSheet(
        QStringLiteral("QToolBar#ToolBar1 { border: 0px; spacing: 1px; background: "
                       "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #dde3ea); }"));
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    sb_onpremis = speedButton(ToolBar1, "sb_onpremis", QStringLiteral("オンプレミス"),
                              QStringLiteral("チェックマークがついた保存プロファイルを実行します"), 120);
    sb_All = speedButton(ToolBar1, "sb_All", QStringLiteral("クラウド"),
                         QStringLiteral("チェックマークがついたクラウドへの一括保存を実行します"), 120);
    sb_group = speedButton(ToolBar1, "sb_group", QStringLiteral("グループ"),
                           QStringLiteral("グループの一括保存を実行します"), 120);
    // Starts without text; showSaveButtonCaption later fills in the selected name within its 380
    // pixels.
    Save_Btn = speedButton(ToolBar1, "Save_Btn", QString(), kSaveBtnHint, 380);

    pnl_Copy_Mode = new QFrame(ToolBar1);
    pnl_Copy_Mode->setObjectName(QStringLiteral("pnl_Copy_Mode"));
    pnl_Copy_Mode->setFrameShape(QFrame::Box);
    pnl_Copy_Mode->setLineWidth(1);
    pnl_Copy_Mode->setFixedSize(8, 34);
    pnl_Copy_Mode->setAutoFillBackground(true);
    pnl_Copy_Mode->setToolTip(QStringLiteral("高速モードと丁寧モードを切り替えます"));
    // An 8 by 34 box with a filled background, placed between Save_Btn and the glyph buttons.
    ToolBar1->addWidget(pnl_Copy_Mode);

    sb_Menu = glyphButton(ToolBar1, "sb_Menu", QStyle::SP_FileDialogDetailedView,
                          QStringLiteral("登録済みのバックアップ属性を指定します"), 40);
    sb_Info =
        glyphButton(ToolBar1, "sb_Info", QStyle::SP_MessageBoxInformation, QStringLiteral("更新結果を表示します"), 32);
    sb_Err = glyphButton(ToolBar1, "sb_Err", QStyle::SP_MessageBoxWarning,
                         QStringLiteral("更新に失敗したファイルを表示します"), 32);
    sb_S3Conect = glyphButton(ToolBar1, "sb_S3Conect", QStyle::SP_DriveNetIcon,
                              QStringLiteral("バックアップ属性を新規に作成します"), 32);
    sb_New = glyphButton(ToolBar1, "sb_New", QStyle::SP_FileDialogNewFolder,
                         QStringLiteral("バックアップ属性を新規に作成します"), 32);
    Close_Btn = speedButton(ToolBar1, "Close_Btn", QStringLiteral("閉じる"), QStringLiteral("Hozamoを終了します"), 76);
    // Both buttons start disabled.
    sb_Info->setEnabled(false);
    sb_Err->setEnabled(false);
}

void TfmFileSave::createMenus() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    // Each top menu is parented to the window and added to the menu bar in this order.
    File1 = subMenu(this, "File1", QStringLiteral("File"));
    N1 = menuItem(File1, "N1", QStringLiteral("閉じる"));
    MainMenu1->addMenu(File1);

    Help1 = subMenu(this, "Help1", QStringLiteral("Help"));
    N2 = menuItem(Help1, "N2", QStringLiteral("バージョン"));
    N3 = menuItem(Help1, "N3", QStringLiteral("開発元"));
    readme1 = menuItem(Help1, "readme1", QStringLiteral("Readme"));
    MainMenu1->addMenu(Help1);

    ool1 = subMenu(this, "ool1", QStringLiteral("Tool"));
    // Created as a child of ool1 and added to it with addMenu, not to the menu bar.
    N5 = subMenu(ool1, "N5", QStringLiteral("コピーモード"));
    COPY_MODE_HI = menuItem(N5, "COPY_MODE_HI", QStringLiteral("高速"));
    COPY_MODE_ALL = menuItem(N5, "COPY_MODE_ALL", QStringLiteral("丁寧<全スキャン>"));
    ool1->addMenu(N5);
    Item_BackTemp = subMenu(ool1, "Item_BackTemp", QStringLiteral("バックアップ中止モード"));
    temp_Non = menuItem(Item_BackTemp, "temp_Non", QStringLiteral("なし"));
    temp_1M = menuItem(Item_BackTemp, "temp_1M", QStringLiteral("1MB以上のファイルのみ回復"));
    temp_10M = menuItem(Item_BackTemp, "temp_10M", QStringLiteral("10MB以上のファイルのみ回復"));
    temp_20M = menuItem(Item_BackTemp, "temp_20M", QStringLiteral("20MB以上のファイルのみ回復"));
    temp_50M = menuItem(Item_BackTemp, "temp_50M", QStringLiteral("50MB以上のファイルのみ回復"));
    temp_100M = menuItem(Item_BackTemp, "temp_100M", QStringLiteral("100MB以上のファイルのみ回復"));
    ool1->addMenu(Item_BackTemp);
    N4 = menuItem(ool1, "N4", QStringLiteral("設定ファイル"));
    Item_LogOn = menuItem(ool1, "Item_LogOn", QStringLiteral("ログイン"));
    NetPC = menuItem(ool1, "NetPC", QStringLiteral("ネットワーク"));
    MAC1 = menuItem(ool1, "MAC1", QStringLiteral("MACアドレス"));
    test1 = menuItem(ool1, "test1", QStringLiteral("login_test"));
    netBrowse = menuItem(ool1, "netBrowse", QStringLiteral("ネットワーク一覧"));
    AWSS31 = menuItem(ool1, "AWSS31", QStringLiteral("AWS-S3"));
    MainMenu1->addMenu(ool1);

    N8 = subMenu(this, "N8", QStringLiteral("グループ"));
    menue_group_edit = menuItem(N8, "menue_group_edit", QStringLiteral("グループ編集"));
    MainMenu1->addMenu(N8);

    menu_edit = subMenu(this, "menu_edit", QStringLiteral("選択"));
    S3_file = menuItem(menu_edit, "S3_file", QStringLiteral("S3関連をすべて選択"));
    MainMenu1->addMenu(menu_edit);

    connect(N1, &QAction::triggered, this, &TfmFileSave::Close_BtnClick);
    connect(N2, &QAction::triggered, this, &TfmFileSave::N2Click);
    connect(N3, &QAction::triggered, this, &TfmFileSave::N3Click);
    connect(readme1, &QAction::triggered, this, &TfmFileSave::readme1Click);
    connect(COPY_MODE_HI, &QAction::triggered, this, &TfmFileSave::COPY_MODE_HIClick);
    connect(COPY_MODE_ALL, &QAction::triggered, this, &TfmFileSave::COPY_MODE_ALLClick);
    // Sizes are decimal bytes, 1000000 per MB; temp_Non gives 0. For example, temp_10M calls
    // setBackupTempSize(10000000).
    const std::pair<QAction*, qint32> sizes[] = {{temp_Non, 0},        {temp_1M, 1000000},   {temp_10M, 10000000},
                                                 {temp_20M, 20000000}, {temp_50M, 50000000}, {temp_100M, 100000000}};
    for (const auto& [action, value] : sizes) {
        // A plain copy, because a lambda cannot capture a structured binding before C++20.
        const qint32 size = value;
        connect(action, &QAction::triggered, this, [this, size] { setBackupTempSize(size); });
    }
    connect(N4, &QAction::triggered, this, &TfmFileSave::N4Click);
    connect(Item_LogOn, &QAction::triggered, this, &TfmFileSave::Item_LogOnClick);
    connect(NetPC, &QAction::triggered, this, &TfmFileSave::NetPCClick);
    connect(MAC1, &QAction::triggered, this, &TfmFileSave::MAC1Click);
    connect(test1, &QAction::triggered, this, &TfmFileSave::test1Click);
    connect(netBrowse, &QAction::triggered, this, &TfmFileSave::netBrowseClick);
    connect(AWSS31, &QAction::triggered, this, &TfmFileSave::AWSS31Click);
    connect(menue_group_edit, &QAction::triggered, this, &TfmFileSave::menue_group_editClick);
    connect(S3_file, &QAction::triggered, this, &TfmFileSave::S3_fileClick);
}

void TfmFileSave::createPopupMenus() {
    // These two pop-ups get no caption and no entries here.
    Copy_Popup = subMenu(this, "Copy_Popup", QString());
    Group_Popup = subMenu(this, "Group_Popup", QString());

    Edit_Popup = subMenu(this, "Edit_Popup", QString());
    NewMenu = subMenu(Edit_Popup, "NewMenu", QStringLiteral("新規作成"));
    NewMenu->menuAction()->setToolTip(QStringLiteral("バックアッププロフィールを追加します"));
    NewMenu->setToolTipsVisible(true);
    // Under the new-profile button the two kinds read like the run buttons of the same names without a title.
    NewMenuTitle = menuItem(NewMenu, "NewMenuTitle", kNewMenuTitle);
    // Disabled so it cannot be triggered; it only labels the two kinds below it.
    NewMenuTitle->setEnabled(false);
    QFont titleFont = NewMenuTitle->font();
    titleFont.setBold(true);
    NewMenuTitle->setFont(titleFont);
    NewMenu->addSeparator();
    N6 = menuItem(NewMenu, "N6", QStringLiteral("オンプレミス"));
    N7 = menuItem(NewMenu, "N7", QStringLiteral("クラウド"));
    N6->setToolTip(QStringLiteral("ローカルディスクやネットワーク上のフォルダーへコピーするプロファイルを作成します"));
    N7->setToolTip(QStringLiteral("S3 のバケットへアップロードするプロファイルを作成します"));
    Edit_Popup->addMenu(NewMenu);
    Edit1 = menuItem(Edit_Popup, "Edit1", QStringLiteral("編集"));
    Delete1 = menuItem(Edit_Popup, "Delete1", QStringLiteral("削除"));
    item_save_viewe = menuItem(Edit_Popup, "item_save_viewe", QStringLiteral("表示順の保存"));
    // Needs ckl_ActionName, which the constructor creates before calling this method.
    AddScheduleMenuItem(Edit_Popup, ckl_ActionName, this);

    connect(N6, &QAction::triggered, this, &TfmFileSave::N6Click);
    connect(N7, &QAction::triggered, this, &TfmFileSave::N7Click);
    connect(Edit1, &QAction::triggered, this, &TfmFileSave::Edit1Click);
    connect(Delete1, &QAction::triggered, this, &TfmFileSave::Delete1Click);
    connect(item_save_viewe, &QAction::triggered, this, &TfmFileSave::item_save_vieweClick);
    // The backup tool items go at the end of Edit_Popup, after every entry above.
    createBackupToolItems(Edit_Popup);
}

// A name longer than the button is shortened in its middle, so both its start and its end stay readable; the
// tool tip shows it whole. Button texts treat "&" as an accelerator mark: the name is shown as it is.
void TfmFileSave::showSaveButtonCaption(const QString& caption) {
    // Room for text: for a 380-pixel button and a 6-pixel style margin, 380 − 12 − 6 = 362 pixels.
    const int margin = Save_Btn->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, Save_Btn);
    const int room = Save_Btn->width() - 2 * margin - 6;
    const QString name = shownName(caption);
    QString shown = Save_Btn->fontMetrics().elidedText(name, Qt::ElideMiddle, room);
    // Doubled after eliding, so the width is measured on the text the user sees; for example "A&B"
    // is set as "A&&B" and shows as "A&B".
    Save_Btn->setText(shown.replace(u'&', QStringLiteral("&&")));
    // With an empty caption, only the general hint is shown.
    Save_Btn->setToolTip(caption.isEmpty() ? kSaveBtnHint : name + QLatin1Char('\n') + kSaveBtnHint);
}

void TfmFileSave::bringToFront() {
    // Clears only the minimized bit, so a maximized window comes back maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // A wizard or a question waits for its answer above the window: it is the one to see.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

QString TfmFileSave::statusText() const {
    // Reads panel 1, the stretching panel that m_host writes status into, not the fixed-width
    // panel 0.
    return m_statusPanel1->text();
}

bool TfmFileSave::event(QEvent* event) {
    // The status panel always shows the status text; hints of buttons and menu items are not shown there.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void TfmFileSave::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The base class runs first so width() already holds the new size.
    FormResize();
}

// Columns: the window's width divided by 400, at least one.
void TfmFileSave::FormResize() {
    // For example, 1117 pixels gives 2 columns and 399 gives 1; the list regrids only when the
    // count changes, not on every pixel of a drag.
    const int columns = qMax(1, width() / 400);
    if (columns != ckl_ActionName->columns())
        ckl_ActionName->setColumns(columns);
}
