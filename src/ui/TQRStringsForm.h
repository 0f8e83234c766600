#pragma once

#include <QDateTime>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

// Margins, detail height and orientation of a report as the margin dialog edits them (millimetres).
struct ReportLayout {
    double topMargin = 0;
    double bottomMargin = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double detailHeight = 0;
    int columns = 0;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    bool operator==(const ReportLayout&) const = default;
};

// The list report: a title band once at the start (page label, date and time of printing, title) and
// one detail line per print line ("%.2d" index, a space, the line). Pages are drawn on demand, so a
// long list costs nothing until a page is shown or printed.
class TQRStringsForm {
public:
    TQRStringsForm();

    QString title;
    QStringList lines;
    QPageSize pageSize{QPageSize::A4};
    ReportLayout layout;
    int paperSource = 7; // ReportBin
    QString printerName; // empty: the system's default printer

    // Generation: takes the date and time of printing and the total shown in the page label, and
    // counts the pages. A report read from a file keeps the values it was saved with once.
    void generate(int labelTotal);
    bool generated() const { return m_generated; }
    int pageCount() const { return m_pageCount; }
    QDateTime printedAt() const { return m_printedAt; }
    int labelTotal() const { return m_labelTotal; }

    // Whether the page with these settings holds the title band and at least one detail line.
    static bool fits(const QPageSize& size, const ReportLayout& layout);
    QSizeF paperSizeMM() const;
    QPageLayout pageLayout() const;

    // Draws page (0-based) with the painter set up in hundredths of a millimetre from the paper's
    // top-left corner.
    void paintPage(QPainter& painter, int page) const;
    // Prints pages first..last (1-based, clamped) onto a device already set to this report's paper;
    // copies are drawn here when the device cannot make them itself. False when painting could not start.
    bool printTo(QPrinter& printer, int first, int last, int copies) const;
    bool exportPdf(const QString& path, QString* error) const;

    // The program's own report file: title, lines, paper and layout, and the stamp of the generation.
    bool save(const QString& path, QString* error) const;
    // Reads a report file; on failure returns false and leaves this report unchanged.
    bool load(const QString& path, QString* error);

    static ReportLayout defaultLayout();

private:
    bool drawPages(QPagedPaintDevice& device, double dotsPerMM, int first, int last, int copies) const;
    int firstPageLines() const;
    int otherPageLines() const;

    bool m_generated = false;
    bool m_keepStamp = false;
    int m_pageCount = 1;
    int m_labelTotal = 1;
    QDateTime m_printedAt;
};

// Fonts of the printed report: a Mincho-style serif and a Gothic-style sans.
QString ReportMinchoFamily();
QString ReportGothicFamily();
