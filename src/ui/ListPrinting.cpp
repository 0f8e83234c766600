/*
 * Holds the shared print state and runs a modal preview of a line list. The report lives on the
 * stack, and CurrentReport points to it only while a local event loop waits for the preview to
 * close or be destroyed.
 */
#include "ui/ListPrinting.h"

#include "ui/TPrevForm.h"

#include <QEventLoop>
#include <QPointer>

QStringList PrintLines;
TQRStringsForm* CurrentReport = nullptr;
int TotalPageCount = 1;
ReportLayout LayoutRecord;

void PreviewLinesReport(const QString& title, const QStringList& lines) {
    TPrevForm* existing = PrevForm();
    if (CurrentReport && existing && existing->isVisible()) {
        // One preview at a time: the one open comes to the front.
        existing->raise();
        existing->activateWindow();
        return;
    }
    PrintLines = lines;
    if (PrintLines.isEmpty())
        return;
    TQRStringsForm report;
    report.title = title;
    report.lines = PrintLines;
    CurrentReport = &report;

    QPointer<TPrevForm> form = prevFormInstance();
    QEventLoop loop;
    QObject::connect(form, &TPrevForm::previewClosed, &loop, &QEventLoop::quit);
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->preview(&report);
    // The preview may already have closed inside preview(); waiting after that would never end.
    if (form && form->isVisible())
        loop.exec();
    CurrentReport = nullptr;
}
