#pragma once

#include "ui/TQRStringsForm.h"

#include <QString>
#include <QStringList>

// The lines of the last print command, filled just before printing.
extern QStringList PrintLines;
// The report being previewed (nullptr outside a print command); the preview's commands act on it.
extern TQRStringsForm* CurrentReport;
// The page count of the last generation: 1 at start, 1 again when the preview closes. (The page labels
// show each generation's own count.)
extern int TotalPageCount;
// The layout as the margin dialog last took it; shared by all reports.
extern ReportLayout LayoutRecord;

// Generates the list report of lines with the title and shows it in the preview window; returns
// when the preview has closed. An empty list prints nothing.
void PreviewLinesReport(const QString& title, const QStringList& lines);
