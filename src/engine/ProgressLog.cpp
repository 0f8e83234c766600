#include "engine/ProgressLog.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>

QVariant ProgressLog::Model::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole && index.isValid() && index.row() < lines.size())
        return lines.at(index.row());
    return {};
}

void ProgressLog::Model::append(const QStringList& more) {
    beginInsertRows({}, lines.size(), lines.size() + more.size() - 1);
    lines.append(more);
    endInsertRows();
}

void ProgressLog::Model::clear() {
    if (lines.isEmpty())
        return;
    beginResetModel();
    lines.clear();
    endResetModel();
}

ProgressLog::ProgressLog(QWidget* parent) : QListView(parent), m_model(this) {
    setModel(&m_model);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
}

void ProgressLog::appendLines(const QStringList& lines) {
    if (lines.isEmpty())
        return;
    // Follow the end of the log unless the user has scrolled back to read.
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    m_model.append(lines);
    if (atEnd)
        scrollToBottom();
}

void ProgressLog::clear() {
    m_model.clear();
}

int ProgressLog::lineCount() const {
    return m_model.lines.size();
}

QString ProgressLog::toPlainText() const {
    return m_model.lines.join(u'\n');
}

// Ctrl+C copies the selected lines, in log order.
void ProgressLog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QModelIndexList rows = selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end());
        QStringList text;
        for (const QModelIndex& row : std::as_const(rows))
            text.append(m_model.lines.at(row.row()));
        QApplication::clipboard()->setText(text.join(u'\n'));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
