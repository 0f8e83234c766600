#pragma once

#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <optional>

// Paper sizes and paper sources of the list report, as the paper and paper-source menus name them.

// The page size a printer's paper name selects. Names of the ISO B sizes ("B4 (ISO)", "ISOB4") give
// those; names holding a standard size are tested in a fixed order ("A3" before "A4", so a name holding
// both selects A3; a plain B4 or B5 is the Japanese size); the rest must match a known name exactly.
// "Custom" keeps currentSize; any other name gives nothing.
std::optional<QPageSize> paperSizeFromName(const QString& name, const QPageSize& currentSize);

// Report paper sources, as the paper-source menu numbers them.
enum ReportBin {
    BinFirst = 0,
    BinUpper = 1,
    BinLower = 2,
    BinMiddle = 3,
    BinManual = 4,
    BinEnvelope = 5,
    BinEnvManual = 6,
    BinAuto = 7,
    BinTractor = 8,
    BinSmallFormat = 9,
    BinLargeFormat = 10,
    BinLargeCapacity = 11,
    BinCassette = 12,
    BinLast = 13,
};

// The paper-source menu: its captions and the source each one selects.
struct BinMenuEntry {
    const char* caption;
    int bin;
};
const QList<BinMenuEntry>& binMenuEntries();

QPrinter::PaperSource printerSourceFromBin(int bin);
int binFromPrinterSource(QPrinter::PaperSource source);
