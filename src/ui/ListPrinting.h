#pragma once

#include "ui/TQRStringsForm.h"

#include <QString>
#include <QStringList>

// The lines of the last print command, filled just before printing.
extern QStringList PrintLines;
// The report being previewed (nullptr outside a print command); the preview's commands act on it.
extern TQRStringsForm* CurrentReport;
// The total shown in the page label: 1 at start, the page count of each generation, 1 again when
// the preview closes.
extern int TotalPageCount;
// The layout as the margin dialog last took it; shared by all reports.
extern ReportLayout LayoutRecord;

// Generates the list report of lines with the title and shows it in the preview window; returns
// when the preview has closed. An empty list prints nothing.
void PreviewLinesReport(const QString& title, const QStringList& lines);
