#pragma once

#include <QListWidget>

// A list whose items can be dragged to another place inside it. The drop itself is left to the owner
// (itemDropped), which decides how items move; drags from other widgets are refused unless allowed.
class DropListWidget : public QListWidget {
    Q_OBJECT

public:
    explicit DropListWidget(QWidget* parent = nullptr);

signals:
    // pos is in viewport() coordinates.
    void itemDropped(QObject* source, const QPoint& pos);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool accepts(QObject* source) const;
};

// Drop onto a list: from another list, copies its selected item unless the target already holds it
// (letter case ignored); inside one list, moves the selected item to the row under (x, y).
void MoveListBoxItem(QListWidget* target, QObject* source, int x, int y);

// Drop inside one check list (source and target share their objectName): moves the selected item to
// the row under (x, y), every item keeping its own check mark; the moved item stays selected.
void MoveCheckListItem(QListWidget* target, QObject* source, int x, int y);

// ToggleListItem on the items of a list widget; a removal leaves no selection.
void ToggleListItem(const QString& text, QListWidget* list);
