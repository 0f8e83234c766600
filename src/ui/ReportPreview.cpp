/*
 * Shows one page of a report in a scroll area whose only content is a ReportPage widget holding
 * the report pointer, the 1-based page and the zoom. Each setter clamps its value, then either
 * relayouts the page widget, which fixes its size from paper size, DPI and zoom, or just repaints
 * it. Painting draws white paper with a shadow and lets the report draw the page onto it.
 */
#include "ui/ReportPreview.h"

#include "ui/TQRStringsForm.h"

#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace {

constexpr int kPageGap = 16;
constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 400;

} // namespace

class ReportPage : public QWidget {
public:
    explicit ReportPage(QWidget* parent) : QWidget(parent) {}

    const TQRStringsForm* report = nullptr;
    int page = 1;
    int zoom = 70;

    // Screen pixels per millimetre at the current zoom: at 96 dpi and zoom 70, 96 / 25.4 × 0.7 ≈
    // 2.65.
    double pixelsPerMM() const { return logicalDpiX() / 25.4 * zoom / 100.0; }

    QSize pageSizePixels() const {
        if (!report)
            return QSize(0, 0);
        const QSizeF paper = report->paperSizeMM();
        return QSize(qRound(paper.width() * pixelsPerMM()), qRound(paper.height() * pixelsPerMM()));
    }

    void relayout() {
        const QSize size = pageSizePixels();
        // The widget is the paper plus a gap on every side, so the scroll range follows zoom and
        // paper size; with no report it is 32 × 32.
        setFixedSize(size.width() + 2 * kPageGap, size.height() + 2 * kPageGap);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        // Until the report has been generated only the dark background is drawn.
        if (!report || !report->generated())
            return;
        const QRect paper(QPoint(kPageGap, kPageGap), pageSizePixels());
        painter.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 90));
        painter.fillRect(paper, Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setClipRect(paper);
        painter.translate(paper.topLeft());
        // One painter unit becomes a hundredth of a millimetre on the paper, the unit paintPage
        // draws in.
        const double scale = pixelsPerMM() / 100.0;
        painter.scale(scale, scale);
        report->paintPage(painter, page - 1);
    }
};

ReportPreview::ReportPreview(QWidget* parent) : QScrollArea(parent) {
    m_page = new ReportPage(this);
    setWidget(m_page);
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Dark);
    m_page->relayout();
}

void ReportPreview::setReport(const TQRStringsForm* report) {
    m_page->report = report;
    m_page->page = 1;
    m_page->relayout();
}

const TQRStringsForm* ReportPreview::report() const {
    return m_page->report;
}

void ReportPreview::setPage(int page) {
    const int last = m_page->report ? m_page->report->pageCount() : 1;
    // The upper bound stays at least 1, so a report with no pages still clamps to page 1.
    m_page->page = std::clamp(page, 1, std::max(1, last));
    verticalScrollBar()->setValue(0);
    m_page->update();
}

int ReportPreview::page() const {
    return m_page->page;
}

void ReportPreview::setZoom(int percent) {
    m_page->zoom = std::clamp(percent, kMinZoom, kMaxZoom);
    m_page->relayout();
}

int ReportPreview::zoom() const {
    return m_page->zoom;
}

int ReportPreview::zoomToWidth() {
    if (m_page->report) {
        const double atFull = m_page->report->paperSizeMM().width() * logicalDpiX() / 25.4;
        // Room for the page is the viewport less both gaps and a vertical scroll bar; e.g. 900 −
        // 32 − 17 = 851 px against 794 px for 210 mm at 96 dpi gives zoom 107.
        const int room = viewport()->width() - 2 * kPageGap - verticalScrollBar()->sizeHint().width();
        setZoom(int(std::floor(room * 100.0 / atFull)));
    }
    return m_page->zoom;
}

int ReportPreview::zoomToFit() {
    if (m_page->report) {
        const QSizeF paper = m_page->report->paperSizeMM();
        const double dotsPerMM = logicalDpiX() / 25.4;
        const double byWidth = (viewport()->width() - 2 * kPageGap) * 100.0 / (paper.width() * dotsPerMM);
        const double byHeight = (viewport()->height() - 2 * kPageGap) * 100.0 / (paper.height() * dotsPerMM);
        // The smaller ratio wins so both sides fit, and flooring keeps a rounding pixel from
        // overflowing; setZoom still clamps to 10–400.
        setZoom(int(std::floor(std::min(byWidth, byHeight))));
    }
    return m_page->zoom;
}

void ReportPreview::refresh() {
    setPage(m_page->page);
    m_page->relayout();
}
