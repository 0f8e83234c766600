#pragma once

#include <QScrollArea>

class TQRStringsForm;
class ReportPage;

// The preview area: one page of the attached report at a zoom in percent (100: the paper's real size).
class ReportPreview : public QScrollArea {
    Q_OBJECT

public:
    explicit ReportPreview(QWidget* parent = nullptr);

    // nullptr detaches the pages.
    void setReport(const TQRStringsForm* report);
    const TQRStringsForm* report() const;
    // 1-based; clamped to the report's pages.
    void setPage(int page);
    int page() const;
    void setZoom(int percent);
    int zoom() const;
    // Zoom so that the page's width, or the whole page, fits the area; returns the zoom taken.
    int zoomToWidth();
    int zoomToFit();
    // Repaints after the report has changed (generation, page count).
    void refresh();

private:
    ReportPage* m_page = nullptr;
};
