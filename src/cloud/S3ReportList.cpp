/*
 * Builds the report lists of the cloud windows as QTreeWidgets and fills them with one row per
 * entry. makeReportList holds the setup both lists share, the fill functions add all their rows in
 * one batch, and the caption helpers compare the text of column 0 exactly, which is the key as
 * stored rather than the escaped form the delegate draws.
 */
#include "cloud/S3ReportList.h"

#include "ui/ShownNameDelegate.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace {

// Widths apply to the first widths.size() columns; any column past them keeps the view's default
// width.
QTreeWidget* makeReportList(QWidget* parent, const char* objectName, const QStringList& columns,
                            const QList<int>& widths) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QLatin1String(objectName));
    list->setColumnCount(int(columns.size()));
    list->setHeaderLabels(columns);
    // The rows never have children, so no expand markers are drawn.
    list->setRootIsDecorated(false);
    // Uniform heights let the view skip measuring every row, which matters for a bucket with many
    // objects.
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    // Keys are any bytes a client put there: shown escaped, while the rows keep the keys they are asked by.
    list->setItemDelegate(new ShownNameDelegate(list));
    for (int i = 0; i < widths.size(); ++i)
        list->setColumnWidth(i, widths.at(i));
    return list;
}

} // namespace

QTreeWidget* makeBucketList(QWidget* parent, const char* objectName) {
    return makeReportList(parent, objectName, {QStringLiteral("Name"), QStringLiteral("Creation Date")}, {180, 180});
}

QTreeWidget* makeObjectList(QWidget* parent, const char* objectName) {
    auto* list = makeReportList(parent, objectName,
                                {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date"),
                                 QStringLiteral("Storage"), QStringLiteral("Owner"), QStringLiteral("ETag")},
                                {260, 90, 210, 110, 90, 260});
    return list;
}

// Rows are appended to what the list already holds, so a refresh has to clear the list first.
void fillBucketRows(QTreeWidget* list, const QList<S3BucketEntry>& buckets) {
    QList<QTreeWidgetItem*> rows;
    rows.reserve(buckets.size());
    for (const auto& bucket : buckets)
        rows.append(new QTreeWidgetItem(QStringList{bucket.Name, bucket.CreationDate}));
    list->addTopLevelItems(rows);
}

void fillObjectRows(QTreeWidget* list, const QList<S3ObjectEntry>& objects, const QString* folder) {
    // With folder "photos" the mark is "photos/", and because contains() looks anywhere, a key
    // like "a/photos/x.jpg" is kept as well as "photos/x.jpg".
    const QString mark = folder ? *folder + QLatin1Char('/') : QString();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(objects.size());
    for (const auto& object : objects) {
        if (folder && !object.Name.contains(mark))
            continue;
        auto* row = new QTreeWidgetItem(QStringList{object.Name, QString::number(object.Size), object.LastModified,
                                                    object.StorageClass, object.OwnerDisplayName, object.ETag});
        // Column 1 is Size, right-aligned so the digits line up.
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        rows.append(row);
    }
    // Added at once: a large bucket would otherwise relayout the list for every row.
    list->addTopLevelItems(rows);
}

// The list allows single selection only, so the first selected item is the only one.
QString selectedCaption(const QTreeWidget* list) {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

bool hasRowCaption(const QTreeWidget* list, const QString& name) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name)
            return true;
    return false;
}

// Only the first matching row is made current; with no match the current item stays as it was.
void selectRowByCaption(QTreeWidget* list, const QString& name) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == name) {
            list->setCurrentItem(list->topLevelItem(i));
            return;
        }
    }
}
