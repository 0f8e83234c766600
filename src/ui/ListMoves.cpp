/*
 * Lets list items be reordered by drag and drop, and toggles entries in list widgets.
 * DropListWidget accepts only drags that start in itself and lets the base view draw the drop
 * indicator. On a drop it emits itemDropped with the source and the viewport position instead of
 * moving anything, and MoveListBoxItem or MoveCheckListItem can take that point. Both move
 * functions take the item object out and put it back in, and both treat two lists as one when
 * their objectName values match.
 */
#include "ui/ListMoves.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

DropListWidget::DropListWidget(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// Only drags started in this widget are taken; a drag from any other widget is refused, and so is
// one from another application, whose source() is null.
bool DropListWidget::accepts(QObject* source) const {
    return source == this;
}

void DropListWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (accepts(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropListWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (!accepts(event->source())) {
        event->ignore();
        return;
    }
    QListWidget::dragMoveEvent(event); // keeps the drop indicator and auto-scroll
    event->acceptProposedAction();
}

void DropListWidget::dropEvent(QDropEvent* event) {
    if (!accepts(event->source())) {
        event->ignore();
        return;
    }
    // Copy, not move: a move would make the view delete the dragged rows itself afterwards.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit itemDropped(event->source(), event->position().toPoint());
}

namespace {

int rowAt(QListWidget* list, int x, int y) {
    QListWidgetItem* item = list->itemAt(x, y);
    return item ? list->row(item) : -1;
}

// Taking the item out shifts later rows up by one, so inserting at `to` leaves the item on the
// drop row: A B C D with from 1, to 3 becomes A C D B, and from 3, to 1 becomes A D B C.
void moveRow(QListWidget* list, int from, int to) {
    QListWidgetItem* item = list->takeItem(from);
    list->insertItem(to, item);
    list->setCurrentRow(to);
}

} // namespace

void MoveListBoxItem(QListWidget* target, QObject* source, int x, int y) {
    auto* from = qobject_cast<QListWidget*>(source);
    if (!target || !from)
        return;
    // Lists with different objectName values count as different lists: the dragged text is
    // appended at the end rather than at the drop point, and a case-insensitive duplicate is
    // skipped without notice.
    if (from->objectName() != target->objectName()) {
        QListWidgetItem* selected = from->currentItem();
        if (!selected)
            return;
        const QString text = selected->text();
        for (int i = 0; i < target->count(); ++i)
            if (target->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
                return;
        target->addItem(text);
        return;
    }
    const int sourceRow = from->currentRow();
    const int dropRow = rowAt(target, x, y);
    // Nothing moves when there is no selection, when the drop is outside every item, or when the
    // drop lands on the dragged item itself.
    if (sourceRow < 0 || dropRow < 0 || dropRow == sourceRow)
        return;
    moveRow(target, sourceRow, dropRow);
}

void MoveCheckListItem(QListWidget* target, QObject* source, int x, int y) {
    auto* from = qobject_cast<QListWidget*>(source);
    if (!target || !from || from->objectName() != target->objectName())
        return;
    const int sourceRow = from->currentRow();
    const int dropRow = rowAt(target, x, y);
    if (sourceRow < 0 || dropRow < 0 || dropRow == sourceRow)
        return;
    // The item object itself moves, so its check mark (and anything else it carries) goes with it.
    moveRow(target, sourceRow, dropRow);
}

void ToggleListItem(const QString& text, QListWidget* list) {
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) {
            delete list->takeItem(i);
            list->clearSelection();
            list->setCurrentRow(-1);
            return;
        }
    }
    list->addItem(text);
}
