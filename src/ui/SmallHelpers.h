#pragma once

#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// Size in bytes of a file, 0 for a directory, -1 when nothing of that name exists.
qint64 FileSizeOf(const QString& fileName);

// The program's version as the build stamped it.
QString GetFileVersionText();

// The value in the locale's currency format without the currency sign (digit grouping and the
// locale's currency decimals kept), left-padded with spaces to at least `width` characters.
QString FormatAmount(int width, double value, const QLocale& locale = QLocale());

// Where a folder dialog of `size` opens when asked for (x, y) on a screen with `screen` geometry:
// centred when x or y is 0, and moved up and left so that it lies wholly on the screen.
QPoint folderDialogPosition(const QRect& screen, const QSize& size, int x, int y);

// "Description|pattern|Description|pattern" dialog filters as Qt name filters; empty gives all files.
QStringList dialogNameFilters(const QString& filter);
