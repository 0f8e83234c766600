#pragma once

#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QListView>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

class QFileSystemModel;
class QLabel;
class QLocale;

// Tabs drawn by the program: the current tab is filled with its page's colour and its caption is centred
// on one line, one pixel below the middle. Tabs without a colour keep the style's own look.
class PageColourTabBar : public QTabBar {
    Q_OBJECT

public:
    explicit PageColourTabBar(QWidget* parent = nullptr);
    void setPageColours(const QList<QColor>& colours);

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;

private:
    QList<QColor> m_colours;
};

// A page control whose tabs are a PageColourTabBar.
class ColouredPageControl : public QTabWidget {
    Q_OBJECT

public:
    explicit ColouredPageControl(QWidget* parent = nullptr);
    PageColourTabBar* colourTabBar() const { return m_bar; }

private:
    PageColourTabBar* m_bar;
};

// A one-line edit with its caption label above it; a double-click is a command (a folder choice).
class LabeledEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit LabeledEdit(const QString& caption, QWidget* parent = nullptr);
    QLabel* EditLabel = nullptr; // placed by the page that holds the edit

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A multi-line text box of one entry a line; a double-click is a command.
class MemoEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit MemoEdit(QWidget* parent = nullptr);
    QStringList lines() const;
    void setLines(const QStringList& lines);
    void appendLine(const QString& line);
    bool containsLine(const QString& line) const; // letter case ignored
    // A few lines high, so the file lists below the pages keep their room.
    QSize sizeHint() const override;

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The entries of one folder with the desktop's icons: files and sub-folders, hidden and system ones too,
// several selectable, nothing editable. Moving the pointer over an entry reports it.
class FileListBox : public QListView {
    Q_OBJECT

public:
    explicit FileListBox(QWidget* parent = nullptr);
    // Switches to the folder when it exists; false (and nothing changes) otherwise.
    bool setDirectory(const QString& directory);
    QString directory() const { return m_directory; }
    // The entry names shown (once the model has read the folder).
    QStringList entries() const;
    QFileSystemModel* fileModel() const { return m_model; }

signals:
    // The pointer is over the entry of that name.
    void entryHovered(const QString& entry);

private:
    QFileSystemModel* m_model;
    QString m_directory;
};

// The status text for the pointer over `entry` of `directory`: the folder itself for a sub-folder, an empty
// or a vanished file; else the name, " = ", the size (bytes up to 1024, else kilobytes in the locale's
// amount format) and the last-write time in the locale's short date and long time.
QString FileEntryStatusText(const QString& directory, const QString& entry, const QLocale& locale);
