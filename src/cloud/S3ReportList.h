#pragma once

#include "cloud/S3StorageService.h"

#include <QStringList>

class QTreeWidget;
class QWidget;

// The report-style lists of the cloud windows: buckets ("Name", "Creation Date") and objects ("Name", "Size",
// "Date", "Storage", "Owner", "ETag"), one row per entry, the first column being the row's caption.
QTreeWidget* makeBucketList(QWidget* parent, const char* objectName);
QTreeWidget* makeObjectList(QWidget* parent, const char* objectName);

void fillBucketRows(QTreeWidget* list, const QList<S3BucketEntry>& buckets);
// Adds the objects in listing order; with a folder, only those whose key holds the folder and "/"
// anywhere (not only at its start).
void fillObjectRows(QTreeWidget* list, const QList<S3ObjectEntry>& objects, const QString* folder = nullptr);

// The caption of the selected row, or an empty text.
QString selectedCaption(const QTreeWidget* list);
// Selects the row whose caption is exactly name, if there is one.
void selectRowByCaption(QTreeWidget* list, const QString& name);
// True when a row's caption is exactly name, letter case counting.
bool hasRowCaption(const QTreeWidget* list, const QString& name);
