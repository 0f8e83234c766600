#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

// The progress dialog's running log. A run adds a line or more per file, tens of thousands in all, and
// every one stays readable: lines live in a plain list shown by a list view with rows of one height, so
// adding a batch costs next to nothing whatever the log's length (a text document pays per line).
class ProgressLog : public QListView {
    Q_OBJECT

public:
    explicit ProgressLog(QWidget* parent = nullptr);

    void appendLines(const QStringList& lines);
    void clear();
    int lineCount() const;
    // The whole log, lines joined by "\n".
    QString toPlainText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Model : public QAbstractListModel {
    public:
        using QAbstractListModel::QAbstractListModel;
        int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : lines.size(); }
        QVariant data(const QModelIndex& index, int role) const override;
        void append(const QStringList& more);
        void clear();
        QStringList lines;
    };

    Model m_model;
};
