/*
 * Provides one shared modal editor for a list of names, opened at a given screen point and sized
 * to its items. EditNameList and EditNameListInto create it on first use, fill it through prepare,
 * run it with exec and read items() back only when it was accepted. Names are shown escaped
 * through ShownNameDelegate while the items keep the raw text, so what comes back is the given
 * list plus the user's additions, deletions and moves. Enter, a double click or the confirm button
 * accept only while an item is selected; Escape and the close button reject.
 */
#include "ui/TList_Dlg.h"

#include "ui/ShownNameDelegate.h"

#include "settings/WindowPosition.h"
#include "ui/ListEditing.h"
#include "ui/ListMoves.h"
#include "ui/UiFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QPointer<TList_Dlg> s_dialog;

// The named family when installed, else the program's UI family, at 9 points.
QFont listFont() {
    QFont font(QFontDatabase::families().contains(QStringLiteral("Meiryo UI"), Qt::CaseInsensitive)
                   ? QStringLiteral("Meiryo UI")
                   : uiFontFamily());
    font.setPointSize(9);
    return font;
}

TList_Dlg* instance() {
    if (!s_dialog) {
        s_dialog = new TList_Dlg;
        // Registered so its position is stored and the window deleted when the application quits.
        registerSharedDialog(s_dialog);
    }
    return s_dialog;
}

QToolButton* toolButton(QToolBar* bar, const QString& name, const QString& text, const QString& hint,
                        const QIcon& glyph) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setIcon(glyph);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Added to the bar here, at a fixed height of 40 pixels.
    button->setFixedHeight(40);
    bar->addWidget(button);
    return button;
}

} // namespace

TList_Dlg::TList_Dlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("List_Dlg"));
    setWindowTitle(QStringLiteral("リスト"));
    // No buttons in the title bar: the editor is left through its own buttons and keys.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Modal, as the helper functions below run it with exec and wait for its result.
    setModal(true);
    resize(200, 300);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    sb_Refresh =
        toolButton(ToolBar1, QStringLiteral("sb_Refresh"), QStringLiteral("確定"),
                   QStringLiteral("最新の表示で更新します"), style()->standardIcon(QStyle::SP_DialogApplyButton));
    Close_Btn =
        toolButton(ToolBar1, QStringLiteral("Close_Btn"), QStringLiteral("閉じる"),
                   QStringLiteral("このフォームを閉じます"), style()->standardIcon(QStyle::SP_DialogCloseButton));

    Select_List = new DropListWidget(this);
    Select_List->setObjectName(QStringLiteral("Select_List"));
    Select_List->setFont(listFont());
    Select_List->setItemDelegate(new ShownNameDelegate(Select_List));
    Select_List->setToolTip(QStringLiteral("ダブルクリックで指定  ESCまたは右クリックで中止"));
    Select_List->setContextMenuPolicy(Qt::CustomContextMenu);
    Select_List->setUniformItemSizes(true);
    // Together with uniform item sizes, every row is 17 pixels high.
    Select_List->setStyleSheet(QStringLiteral("QListWidget::item { height: 17px; }"));
    // The filter turns Enter and Escape on the list into confirm and reject.
    Select_List->installEventFilter(this);

    Edit_PopUp = new QMenu(this);
    Edit_PopUp->setObjectName(QStringLiteral("Edit_PopUp"));
    Item_Insert = Edit_PopUp->addAction(QStringLiteral("追加"));
    Item_Insert->setObjectName(QStringLiteral("Item_Insert"));
    Item_Delete = Edit_PopUp->addAction(QStringLiteral("削除"));
    Item_Delete->setObjectName(QStringLiteral("Item_Delete"));

    connect(sb_Refresh, &QToolButton::clicked, this, &TList_Dlg::sb_RefreshClick);
    connect(Close_Btn, &QToolButton::clicked, this, &TList_Dlg::Close_BtnClick);
    connect(Item_Insert, &QAction::triggered, this, &TList_Dlg::Item_InsertClick);
    connect(Item_Delete, &QAction::triggered, this, &TList_Dlg::Item_DeleteClick);
    connect(Select_List, &QListWidget::itemDoubleClicked, this, [this] { confirm(); });
    connect(Select_List, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { Edit_PopUp->popup(Select_List->viewport()->mapToGlobal(pos)); });
    connect(Select_List, &DropListWidget::itemDropped, this,
            [this](QObject* source, const QPoint& pos) { MoveListBoxItem(Select_List, source, pos.x(), pos.y()); });

    auto* layout = new QVBoxLayout(this);
    // The editor's size is set from its items, not from what its parts would like.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(Select_List, 1);
}

void TList_Dlg::prepare(const QString& caption, const QPoint& screenPoint, const QStringList& items) {
    const int chars = nameListEditorChars(caption, items);
    setWindowTitle(caption);
    Select_List->clear();
    Select_List->addItems(items);
    // Nothing is selected at opening, so an item must be picked before confirm will accept.
    Select_List->setCurrentRow(-1);
    // Ten pixels per character with a 200-pixel minimum: 30 characters give 300 px, 12 give 200.
    m_outerSize.setWidth(std::max(chars * 10, 200));
    RE_SIZE(screenPoint);
}

void TList_Dlg::RE_SIZE(const QPoint& qPoint) {
    const int count = Select_List->count();
    // With no items the height is not recomputed and the last one is kept.
    if (count > 0) {
        QScreen* screen = QGuiApplication::screenAt(qPoint);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // The screen under the point, else the primary screen, else a 1920 × 1080 area at 96 dpi.
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        const int height =
            nameListEditorHeight(count, Select_List->font().pointSizeF(), dpi, qPoint.y(), area.y() + area.height());
        // Kept at least 1 pixel high.
        m_outerSize.setHeight(std::max(height, 1));
    }
    // Outer sizes, frame included, the same at every opening.
    setOuterGeometry(this, QRect(qPoint, m_outerSize));
    update();
}

QStringList TList_Dlg::items() const {
    QStringList result;
    for (int i = 0; i < Select_List->count(); ++i)
        result.append(Select_List->item(i)->text());
    return result;
}

void TList_Dlg::confirm() {
    QListWidgetItem* current = Select_List->currentItem();
    // Accepts only with a current item that is also selected; otherwise the call does nothing.
    if (current && current->isSelected())
        accept();
}

void TList_Dlg::sb_RefreshClick() {
    confirm();
}

void TList_Dlg::Close_BtnClick() {
    reject();
}

void TList_Dlg::Item_InsertClick() {
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("InputQuery"));
    input.setWindowTitle(QStringLiteral("項目の追加"));
    input.setLabelText(QStringLiteral("追加する文字列を入力して下さい"));
    input.setTextValue(QString());
    input.setOkButtonText(QStringLiteral("OK"));
    input.setCancelButtonText(QStringLiteral("キャンセル"));
    // Cancelled input adds nothing; accepted text, empty included, goes to ToggleListItem.
    if (input.exec() == QDialog::Accepted)
        ToggleListItem(input.textValue(), Select_List);
}

void TList_Dlg::Item_DeleteClick() {
    QListWidgetItem* current = Select_List->currentItem();
    if (current && current->isSelected())
        ToggleListItem(current->text(), Select_List);
}

bool TList_Dlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Select_List && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            confirm();
            // The key is consumed even when confirm does not accept, so the dialog's own Enter
            // handling never sees it.
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TList_Dlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus goes to the list so keys pass through the event filter at once.
    Select_List->setFocus();
}

QStringList EditNameList(const QString& caption, const QPoint& screenPoint, const QStringList& list) {
    TList_Dlg* dialog = instance();
    dialog->prepare(caption, screenPoint, list);
    if (dialog->exec() == QDialog::Accepted)
        return dialog->items();
    // On rejection the list passed in comes back unchanged.
    return list;
}

bool EditNameListInto(const QString& caption, const QPoint& screenPoint, const QStringList& source,
                      QStringList& destination) {
    TList_Dlg* dialog = instance();
    dialog->prepare(caption, screenPoint, source);
    // On rejection destination is left untouched.
    if (dialog->exec() != QDialog::Accepted)
        return false;
    destination = dialog->items();
    return true;
}

TList_Dlg* listEditorDialog() {
    // Does not create the editor.
    return s_dialog;
}
