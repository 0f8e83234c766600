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

// The list report: a page label ("n／total") and the date and time of printing at the top of every page,
// the title once at the start, and one detail line per print line ("%.2d" index, a space, the line). A
// line wider than the page goes on over the following rows, indented under its text, so nothing is cut
// off. Rows are laid out when the report is generated; pages are drawn on demand.
class TQRStringsForm {
public:
    TQRStringsForm();

    QString title;
    QStringList lines;
    QPageSize pageSize{QPageSize::A4};
    ReportLayout layout;
    int paperSource = 7; // ReportBin
    QString printerName; // empty: the system's default printer

    // Generation: takes the date and time of printing, wraps the lines into rows and counts the pages.
    // A report read from a file keeps the date and time it was saved with once.
    void generate();
    bool generated() const { return m_generated; }
    int pageCount() const { return m_pageCount; }
    QDateTime printedAt() const { return m_printedAt; }
    // Rows the lines take (a line that does not fit takes several).
    qsizetype rowCount() const { return m_rows.size(); }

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
    // Reads a report file (at most MaxReportFileBytes); on failure returns false and leaves this report
    // unchanged.
    bool load(const QString& path, QString* error);

    static ReportLayout defaultLayout();
    static constexpr qint64 MaxReportFileBytes = 16 * 1024 * 1024;

private:
    // One printed row: part of a line; the first row of a line carries its number.
    struct Row {
        qsizetype line = 0;
        qsizetype start = 0;
        qsizetype length = 0;
    };

    bool drawPages(QPagedPaintDevice& device, double dotsPerMM, int first, int last, int copies) const;
    int firstPageRows() const;
    int otherPageRows() const;
    void layOutRows();

    bool m_generated = false;
    bool m_keepStamp = false;
    int m_pageCount = 1;
    QDateTime m_printedAt;
    QList<Row> m_rows;
};

// The number of a line as the report prints it in front of the line: "%.2d" and a space.
QString reportLineNumber(qsizetype index);

// Fonts of the printed report: a Mincho-style serif and a Gothic-style sans, chosen among fonts whose
// character map gives every glyph one character, so a PDF's text reads back as printed.
QString reportMinchoFamily();
QString reportGothicFamily();
