/*
 * Provides the small widgets the wizards are built from. There is a tab bar that tints the current
 * tab with a colour per page, together with the tab widget that installs it. Alongside are a line
 * edit that carries its own caption label, a plain-text edit handled as a list of lines, and a
 * file list over a QFileSystemModel that reports the entry under the mouse. FileEntryStatusText
 * turns such an entry into status-line text showing its size and modification time.
 */
#include "wizards/WizardControls.h"

#include "ui/ListEditing.h"
#include "ui/ShownNameDelegate.h"
#include "ui/SmallHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>

#include <cmath>

// ---------------------------------------------------------------------------------------------------------------
// PageColourTabBar

PageColourTabBar::PageColourTabBar(QWidget* parent) : QTabBar(parent) {
    setDrawBase(true);
    setExpanding(false);
}

void PageColourTabBar::setPageColours(const QList<QColor>& colours) {
    // Colours are matched to tabs by index; a tab with no colour gets an invalid QColor from
    // value() and is drawn plain.
    m_colours = colours;
    update();
}

// Room around the caption, as the designed tabs have.
QSize PageColourTabBar::tabSizeHint(int index) const {
    const QSize size = QTabBar::tabSizeHint(index);
    // Example: a base hint of 60×20 with a 13-pixel font gives 84×25.
    return {size.width() + 24, qMax(size.height(), fontMetrics().height() + 12)};
}

void PageColourTabBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i))
            continue;
        QStyleOptionTab option;
        initStyleOption(&option, i);
        // Shape, then tint, then caption: the text is drawn last so the fill cannot cover it.
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        const QRect rect = tabRect(i);
        const QColor colour = m_colours.value(i);
        if (i == currentIndex() && colour.isValid())
            painter.fillRect(rect.adjusted(2, 2, -2, 0), colour);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect.translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, tabText(i));
    }
}

ColouredPageControl::ColouredPageControl(QWidget* parent) : QTabWidget(parent), m_bar(new PageColourTabBar(this)) {
    setTabBar(m_bar);
}

// ---------------------------------------------------------------------------------------------------------------
// LabeledEdit, MemoEdit

LabeledEdit::LabeledEdit(const QString& caption, QWidget* parent) : QLineEdit(parent) {
    // The label takes the edit's parent, not the edit, so layouts can place it apart, as the
    // wizard pages do with EditLabel.
    EditLabel = new QLabel(caption, parent);
    EditLabel->setBuddy(this);
}

void LabeledEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first so the usual word selection still happens before doubleClicked
    // is emitted.
    QLineEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

MemoEdit::MemoEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus instead of being typed into the text.
    setTabChangesFocus(true);
}

QStringList MemoEdit::lines() const {
    return memoLines(toPlainText());
}

void MemoEdit::setLines(const QStringList& lines) {
    setPlainText(lines.join(u'\n'));
}

void MemoEdit::appendLine(const QString& line) {
    // The whole text is split, extended and set again, so each append rewrites the full memo.
    QStringList all = lines();
    all << line;
    setLines(all);
}

bool MemoEdit::containsLine(const QString& line) const {
    // The comparison ignores letter case: with a line ABC, containsLine("abc") is true.
    return lines().contains(line, Qt::CaseInsensitive);
}

QSize MemoEdit::sizeHint() const {
    // Room for six lines plus the frame on both sides and some padding.
    return {400, fontMetrics().lineSpacing() * 6 + 2 * frameWidth() + 8};
}

void MemoEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

// ---------------------------------------------------------------------------------------------------------------
// FileListBox

FileListBox::FileListBox(QWidget* parent) : QListView(parent), m_model(new QFileSystemModel(this)) {
    m_model->setReadOnly(true);
    // The model's own provider asks only the icon theme; this one falls back to the style's icons. One for
    // all lists, kept to the end: a model's file-reading thread may still use it while the model goes.
    static QFileIconProvider* const icons = new QFileIconProvider;
    m_model->setIconProvider(icons);
    m_model->setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setUniformItemSizes(true);
    // A file's name on one line, never turned around; the model keeps the name itself.
    setItemDelegate(new ShownNameDelegate(this));
    setMouseTracking(true);
    connect(this, &QAbstractItemView::entered, this,
            [this](const QModelIndex& index) { emit entryHovered(index.data(Qt::DisplayRole).toString()); });
}

bool FileListBox::setDirectory(const QString& directory) {
    // Empty or non-folder text returns false and leaves m_directory and the shown folder
    // unchanged.
    if (directory.isEmpty() || !QFileInfo(directory).isDir())
        return false;
    m_directory = directory;
    // The model is set with the first folder: before that the list stays empty.
    if (!model())
        setModel(m_model);
    setRootIndex(m_model->setRootPath(directory));
    return true;
}

QStringList FileListBox::entries() const {
    QStringList names;
    // Before any folder has been set the model is not attached, so no rows are read.
    if (m_directory.isEmpty())
        return names;
    const QModelIndex root = rootIndex();
    // Only the rows the model has loaded under the root so far are listed.
    for (int row = 0; row < m_model->rowCount(root); ++row)
        names << m_model->index(row, 0, root).data(Qt::DisplayRole).toString();
    return names;
}

namespace {

// The locale's long time without its time-zone part, which a status line has no room for.
QString longTimeText(const QLocale& locale, const QTime& time) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    // 't' is the time-zone field of a Qt time format: "HH:mm:ss t" becomes "HH:mm:ss" after the
    // trim.
    format.remove(QLatin1Char('t'));
    return locale.toString(time, format.trimmed());
}

} // namespace

QString FileEntryStatusText(const QString& directory, const QString& entry, const QLocale& locale) {
    const QString path = QDir(directory).filePath(entry);
    const qint64 size = FileSizeOf(path);
    // A size of zero or less gives the folder path alone.
    if (size <= 0)
        return directory;
    const QDateTime modified = QFileInfo(path).lastModified().toLocalTime();
    const QString time =
        locale.toString(modified.date(), QLocale::ShortFormat) + u' ' + longTimeText(locale, modified.time());
    // Up to 1024 bytes the size is shown in whole bytes, for example "a.txt = 512B" followed by
    // the date and time.
    if (size <= 1024)
        return entry + QStringLiteral(" = ") + QString::number(size) + QStringLiteral("B  ") + time;
    // Larger sizes become kilobytes rounded to four decimals: 2000 bytes gives 1.953125, then
    // 19531.25 rounds to 19531, so 1.9531.
    const double kilobytes = std::round(static_cast<double>(size) / 1024.0 * 10000.0) / 10000.0;
    return entry + QStringLiteral(" = ") + FormatAmount(0, kilobytes, locale) + QStringLiteral("KB   ") + time;
}
