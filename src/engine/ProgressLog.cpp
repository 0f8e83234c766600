/*
 * Shows the progress log as a read-only list view over a store that copies each line into large
 * mapped blocks of UTF-16 text and keeps one QStringView per line in mapped index blocks. addLine
 * stores a line at once, but the view learns of it only at commitLines, which reports every line
 * stored since the last commit as one insertion. Geometry comes from one fixed row height and a
 * width that grows with the widest line painted; plain rows are drawn directly, and selected or
 * current rows go through the delegate.
 */
#include "engine/ProgressLog.h"

#include "platform/PageMemory.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <new>

namespace {

// Each mapping is a whole multiple of this size: every text block is at least one unit, and every
// index block is exactly one.
constexpr qsizetype kBlockBytes = 2 * 1024 * 1024;

// Memory aligned to 2 MiB, in huge pages where the system offers them.
char16_t* mapBlock(qsizetype bytes) {
    return static_cast<char16_t*>(platform::mapAlignedBlock(size_t(bytes), size_t(kBlockBytes)));
}

} // namespace

void ProgressLog::LineStore::add(QStringView line) {
    const qsizetype length = line.size();
    // A new text block starts when there is none or the current one cannot hold the whole line. A
    // line is never split across blocks, and the unused tail of the old block is left empty.
    if (m_blocks.empty() || m_blocks.back().capacity - m_used < length) {
        // Rounds the line's byte size up to a multiple of 2 MiB, with a floor of 2 MiB, which
        // works because the size is a power of two. A 10-character line gets 2097152 bytes; a
        // 1,500,000-character line needs 3,000,000 bytes and gets 4194304 bytes, which holds
        // 2097152 char16_t.
        const qsizetype bytes =
            qMax(kBlockBytes, (length * qsizetype(sizeof(char16_t)) + kBlockBytes - 1) & ~(kBlockBytes - 1));
        m_blocks.push_back({mapBlock(bytes), bytes / qsizetype(sizeof(char16_t))});
        m_used = 0;
    }
    char16_t* at = m_blocks.back().data + m_used;
    std::copy_n(line.utf16(), length, at);
    m_used += length;
    // A new index block is mapped each time the count reaches a multiple of kIndexBlockLines, so
    // the view of line n is written into block n / kIndexBlockLines at slot n % kIndexBlockLines.
    if (size_t(m_count) % kIndexBlockLines == 0)
        m_index.push_back(reinterpret_cast<QStringView*>(mapBlock(kBlockBytes)));
    new (m_index.back() + size_t(m_count) % kIndexBlockLines) QStringView(at, length);
    ++m_count;
}

// Unmaps each text and index block with the byte size it was mapped with. Every view stored
// earlier then points at freed memory, so Model::clear wraps this in a model reset.
void ProgressLog::LineStore::clear() {
    for (const Block& block : m_blocks)
        platform::unmapBlock(block.data, size_t(block.capacity) * sizeof(char16_t));
    for (QStringView* block : m_index)
        platform::unmapBlock(block, size_t(kBlockBytes));
    m_blocks.clear();
    m_index.clear();
    m_used = 0;
    m_count = 0;
}

QVariant ProgressLog::Model::data(const QModelIndex& index, int role) const {
    // Rows that are stored but not yet committed (row >= m_shown) return an empty value, so the
    // view sees only the rows it has been told about.
    if (role == Qt::DisplayRole && index.isValid() && index.row() < m_shown)
        return lineAt(index.row());
    return {};
}

QString ProgressLog::Model::lineAt(int row) const {
    if (row < 0 || row >= storedLines())
        return {};
    return m_store.at(row).toString();
}

void ProgressLog::Model::commit() {
    const int stored = storedLines();
    if (stored == m_shown)
        return;
    // Reports every line stored since the last commit as one insertion. With 3 lines shown and 10
    // stored, rows 3 to 9 are inserted and m_shown becomes 10.
    beginInsertRows({}, m_shown, stored - 1);
    m_shown = stored;
    endInsertRows();
}

void ProgressLog::Model::clear() {
    // A reset is announced only when rows were shown. A log that holds only uncommitted lines is
    // freed without any signal, because the view never saw those lines.
    const bool announced = m_shown > 0;
    if (announced)
        beginResetModel();
    m_store.clear();
    m_shown = 0;
    if (announced)
        endResetModel();
}

QString ProgressLog::Model::joined(int count) const {
    if (count <= 0)
        return {};
    // The length is computed first: every line's length plus count - 1 newlines, so the string is
    // allocated once. Lines of 3 and 5 characters give 3 + 5 + 1 = 9.
    qsizetype length = count - 1;
    for (int row = 0; row < count; ++row)
        length += m_store.at(row).size();
    QString out;
    out.reserve(length);
    for (int row = 0; row < count; ++row) {
        if (row > 0)
            out.append(u'\n');
        out.append(m_store.at(row));
    }
    return out;
}

ProgressLog::ProgressLog(QWidget* parent) : QAbstractItemView(parent), m_model(this) {
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalScrollBar()->setSingleStep(20);
}

void ProgressLog::addLine(QStringView line) {
    m_model.add(line);
}

// The end-of-log test runs before the commit, because the insertion raises the maximum; a user who
// has scrolled back keeps the position.
void ProgressLog::commitLines() {
    if (!hasUncommittedLines())
        return;
    // Follow the end of the log unless the user has scrolled back to read.
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    m_model.commit();
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ProgressLog::clear() {
    m_model.clear();
    m_contentWidth = 0;
    updateScrollRanges();
    viewport()->update();
}

int ProgressLog::lineCount() const {
    return m_model.rowCount();
}

QString ProgressLog::toPlainText() const {
    return m_model.joined(m_model.rowCount());
}

// Measured once and then cached; changeEvent sets it back to 0 on a font or style change. The
// sample text holds ascenders, descenders and Japanese glyphs, and qMax keeps the result at least
// 1 so that rowAt and visibleRows never divide by zero.
int ProgressLog::rowHeight() const {
    if (m_rowHeight <= 0) {
        // The height the standard item delegate gives a line of text in this font and style.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = QStringLiteral("Ag日本語");
        m_rowHeight = qMax(1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
    }
    return m_rowHeight;
}

int ProgressLog::visibleRows() const {
    return qMax(1, viewport()->height() / rowHeight());
}

// Turns a viewport y into a row through the pixel offset. With the bar at row 40, rows 18 pixels
// high and y = 50, (50 + 720) / 18 gives row 42.
int ProgressLog::rowAt(int y) const {
    return (y + verticalOffset()) / rowHeight();
}

// The vertical bar counts rows, not pixels: 100 rows with a 5-row page give a range of 0 to 95, so
// the last page is full. The horizontal bar counts the pixels of m_contentWidth that lie beyond
// the viewport.
void ProgressLog::updateScrollRanges() {
    const int rows = m_model.rowCount();
    const int page = visibleRows();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setRange(0, qMax(0, rows - page));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, qMax(0, m_contentWidth - viewport()->width()));
}

void ProgressLog::updateGeometries() {
    updateScrollRanges();
    QAbstractItemView::updateGeometries();
}

void ProgressLog::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    // This runs inside endInsertRows, so the range already includes the new rows by the time
    // commitLines moves the bar to its maximum.
    updateScrollRanges();
    // Only rows that land in sight need painting; when the view follows the end, the scroll repaints.
    if (visualRect(m_model.index(start, 0)).top() < viewport()->height())
        viewport()->update();
}

void ProgressLog::scrollContentsBy(int, int) {
    // Whole rows move; the few in sight are painted again.
    viewport()->update();
}

void ProgressLog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // A zero row height makes rowHeight measure again with the new font or style before the
        // ranges are recomputed.
        m_rowHeight = 0;
        updateScrollRanges();
    }
    QAbstractItemView::changeEvent(event);
}

QRect ProgressLog::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != &m_model || index.row() >= m_model.rowCount())
        return {};
    // Each row is as wide as the larger of the widest line painted so far and the viewport, and it
    // sits at row * rowHeight minus the pixel offset.
    const int width = qMax(m_contentWidth, viewport()->width());
    return QRect(-horizontalOffset(), index.row() * rowHeight() - verticalOffset(), width, rowHeight());
}

// Targets are rows, because the vertical bar counts rows. The bar clamps values that fall out of
// range: row 2 with PositionAtBottom and a 5-row page gives -2, which becomes 0.
void ProgressLog::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.row() >= m_model.rowCount())
        return;
    const int row = index.row();
    const int top = verticalScrollBar()->value();
    const int page = visibleRows();
    int value = top;
    switch (hint) {
    case PositionAtTop:
        value = row;
        break;
    case PositionAtBottom:
        value = row - page + 1;
        break;
    case PositionAtCenter:
        value = row - page / 2;
        break;
    // Scrolls only when the row lies outside the page. With top 10 and a page of 5, row 8 moves
    // the top to 8, row 16 moves it to 12, and rows 10 to 14 leave it where it is.
    case EnsureVisible:
        if (row < top)
            value = row;
        else if (row >= top + page)
            value = row - page + 1;
        break;
    }
    verticalScrollBar()->setValue(value);
}

QModelIndex ProgressLog::indexAt(const QPoint& point) const {
    if (point.y() < 0)
        return {};
    const int row = rowAt(point.y());
    return row < m_model.rowCount() ? m_model.index(row, 0) : QModelIndex();
}

QModelIndex ProgressLog::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int rows = m_model.rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : verticalScrollBar()->value();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= visibleRows();
        break;
    case MovePageDown:
        row += visibleRows();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    default:
        break;
    }
    // Every move is clamped to an existing row, so a page move past either end stops at the first
    // or last line.
    return m_model.index(qBound(0, row, rows - 1), 0);
}

int ProgressLog::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int ProgressLog::verticalOffset() const {
    return verticalScrollBar()->value() * rowHeight();
}

bool ProgressLog::isIndexHidden(const QModelIndex&) const {
    return false;
}

// The rows under the rectangle's top and bottom are clamped into the log, and the whole span
// between them is selected, whatever the rectangle's width.
void ProgressLog::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    const int rows = m_model.rowCount();
    if (rows == 0)
        return;
    const QRect r = rect.normalized();
    const int first = qBound(0, rowAt(qMax(0, r.top())), rows - 1);
    const int last = qBound(0, rowAt(qMax(0, r.bottom())), rows - 1);
    selectionModel()->select(QItemSelection(m_model.index(first, 0), m_model.index(last, 0)), flags);
}

QRegion ProgressLog::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int width = viewport()->width();
    for (const QItemSelectionRange& range : selection) {
        const int top = range.top() * rowHeight() - verticalOffset();
        const int bottom = (range.bottom() + 1) * rowHeight() - verticalOffset();
        const QRect rect = QRect(0, top, width, bottom - top).intersected(viewport()->rect());
        if (!rect.isEmpty())
            region += rect;
    }
    return region;
}

void ProgressLog::paintEvent(QPaintEvent* event) {
    const int rows = m_model.rowCount();
    if (rows == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->rect();
    const int first = qMax(0, rowAt(area.top()));
    const int last = qMin(rows - 1, rowAt(area.bottom()));
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    const QStyle::State base = option.state;
    // Plain rows are drawn here as the item delegate draws them (text at the item margin, centred in the row);
    // selected and focused rows go through the delegate for the style's highlight and focus frame.
    const QFontMetrics metrics(option.font);
    // The margin and baseline put plain text where the delegate puts it. Rows 20 pixels high with
    // a font 16 high and an ascent of 13 get a baseline of (20 - 16) / 2 + 13 = 15.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int baseline = (rowHeight() - metrics.height()) / 2 + metrics.ascent();
    painter.setFont(option.font);
    painter.setPen(option.palette.color(QPalette::Text));
    int widest = m_contentWidth;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model.index(row, 0);
        const QRect rect = visualRect(index);
        const QString text = m_model.lineView(row).toString();
        const bool selected = selectionModel()->isSelected(index);
        if (selected || (focused && index == current)) {
            option.rect = rect;
            option.state = base;
            if (selected)
                option.state |= QStyle::State_Selected;
            if (focused && index == current)
                option.state |= QStyle::State_HasFocus;
            itemDelegate()->paint(&painter, option, index);
        } else {
            painter.drawText(QPoint(rect.left() + margin, rect.top() + baseline), text);
        }
        // The horizontal range grows with the widest line seen, so long paths can be scrolled to.
        widest = qMax(widest, metrics.horizontalAdvance(text) + 2 * margin);
    }
    // The width never shrinks here, so a long line that scrolls out of sight can still be reached
    // horizontally.
    if (widest != m_contentWidth) {
        m_contentWidth = widest;
        horizontalScrollBar()->setRange(0, qMax(0, m_contentWidth - viewport()->width()));
    }
}

// Ctrl+C copies the selected lines, in log order.
void ProgressLog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QModelIndexList rows = selectionModel()->selectedRows();
        // selectedRows gives no row order, so the indexes are sorted by row before they are joined
        // with newlines.
        std::sort(rows.begin(), rows.end());
        QStringList text;
        for (const QModelIndex& row : std::as_const(rows))
            text.append(m_model.lineAt(row.row()));
        QApplication::clipboard()->setText(text.join(u'\n'));
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}
