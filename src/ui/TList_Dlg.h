#pragma once

#include "ui/SharedDialogs.h"

#include <QDialog>
#include <QPoint>
#include <QStringList>

class DropListWidget;
class QAction;
class QMenu;
class QToolBar;
class QToolButton;

// The modal list editor (group names). The caller's list is untouched until it takes the result.
class TList_Dlg : public QDialog {
    Q_OBJECT

public:
    explicit TList_Dlg(QWidget* parent = nullptr);

    // Loads the items, caption and width (in characters x 10 pixels), places the window with RE_SIZE.
    void prepare(const QString& caption, const QPoint& screenPoint, const QStringList& items);
    // Top-left at the point; the height follows the item count and ends at the screen's bottom at most.
    void RE_SIZE(const QPoint& qPoint);
    QStringList items() const;

    QToolBar* ToolBar1 = nullptr;
    QToolButton* sb_Refresh = nullptr;
    QToolButton* Close_Btn = nullptr;
    DropListWidget* Select_List = nullptr;
    QMenu* Edit_PopUp = nullptr;
    QAction* Item_Insert = nullptr;
    QAction* Item_Delete = nullptr;

    void sb_RefreshClick();
    void Close_BtnClick();
    void Item_InsertClick();
    void Item_DeleteClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void confirm();
    // At least 200 pixels wide, frame included.
    QSize m_outerSize{200, 300};
};

// The edited items when the user confirmed, else `list` unchanged.
QStringList EditNameList(const QString& caption, const QPoint& screenPoint, const QStringList& list);
// True when the user confirmed; `destination` then holds the edited items, else it is untouched.
bool EditNameListInto(const QString& caption, const QPoint& screenPoint, const QStringList& source,
                      QStringList& destination);
// The one instance, or nullptr before the first use.
TList_Dlg* listEditorDialog();
