#include "app/MainWindowHistory.h"

#include "app/RunHistory.h"
#include "ui/ShownText.h"

#include <QListWidget>

void ShowLastRuns(QListWidget* list) {
    const QHash<QString, RunRecord> last = RunHistory::LastRuns();
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const auto found = last.constFind(item->text().toLower());
        // The error of a run may quote a path.
        item->setToolTip(found == last.constEnd() ? QString() : shownMessage(RunHistory::LastRunText(*found)));
    }
}

void RecordWindowRun(QListWidget* list, const RunRecord& record) {
    RunRecord windowRun = record;
    windowRun.kind = RunKind::Window;
    // A history that cannot be written costs the record only; the run itself has ended as it did.
    RunHistory::Append(windowRun);
    const QString text = shownMessage(RunHistory::LastRunText(windowRun));
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().compare(record.profile, Qt::CaseInsensitive) == 0)
            list->item(i)->setToolTip(text);
    }
}
