#pragma once

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <vector>

// The progress dialog's running log. A run adds a line or more per file, tens of thousands in all, and
// every one stays readable. The lines are kept back to back in large blocks (no allocation per line), and
// the view lays out rows of one height by arithmetic, so adding lines costs the same whatever the log's length
// and a paint touches only the rows in sight.
//
// Lines are added with addLine() and reach the view at commitLines(): the dialog adds on every update and
// commits at its throttled flush.
class ProgressLog : public QAbstractItemView {
    Q_OBJECT

public:
    explicit ProgressLog(QWidget* parent = nullptr);

    // Stores a line; it is shown from the next commitLines() on.
    void addLine(QStringView line);
    // Puts the stored lines into the view, following the end of the log unless the user scrolled back.
    void commitLines();
    bool hasUncommittedLines() const { return m_model.storedLines() > m_model.rowCount(); }
    void clear();
    // Lines in the view.
    int lineCount() const;
    QString line(int row) const { return m_model.lineAt(row); }
    // The whole log in the view, lines joined by "\n".
    QString toPlainText() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    // Lines back to back in large blocks of memory that are never moved: adding a line copies its characters
    // once, and a long log costs few page faults (the blocks are aligned for huge pages).
    class LineStore {
    public:
        LineStore() = default;
        LineStore(const LineStore&) = delete;
        LineStore& operator=(const LineStore&) = delete;
        ~LineStore() { clear(); }
        void add(QStringView line);
        void clear();
        int size() const { return m_count; }
        QStringView at(int row) const {
            return m_index[size_t(row) / kIndexBlockLines][size_t(row) % kIndexBlockLines];
        }

    private:
        struct Block {
            char16_t* data;
            qsizetype capacity; // characters
        };
        // Where each line is, in blocks of the same kind (a growing array would be copied as it grows).
        static constexpr size_t kIndexBlockLines = 2 * 1024 * 1024 / sizeof(QStringView);
        std::vector<Block> m_blocks;
        std::vector<QStringView*> m_index;
        qsizetype m_used = 0; // characters used in the last block
        int m_count = 0;
    };

    class Model : public QAbstractListModel {
    public:
        using QAbstractListModel::QAbstractListModel;
        int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_shown; }
        QVariant data(const QModelIndex& index, int role) const override;
        void add(QStringView line) { m_store.add(line); }
        void commit();
        void clear();
        int storedLines() const { return m_store.size(); }
        QString lineAt(int row) const;
        QStringView lineView(int row) const { return m_store.at(row); }
        QString joined(int count) const;

    private:
        LineStore m_store;
        int m_shown = 0; // lines announced to the view
    };

    int rowHeight() const;
    int visibleRows() const;
    int rowAt(int y) const;
    void updateScrollRanges();

    Model m_model;
    mutable int m_rowHeight = 0;
    int m_contentWidth = 0; // widest line painted so far
};
