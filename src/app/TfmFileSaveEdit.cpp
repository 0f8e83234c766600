// The main window's profile editing commands: a new profile, the edit of the selected one, and the
// new-profile button that a first start clicks.
#include "app/TfmFileSave.h"
#include "settings/ProfileDefinition.h"
#include "settings/WindowPlacement.h"
#include "settings/WindowPosition.h"
#include "wizards/TfmBkSetup.h"

#include <QAction>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

// The new-profile choice opens under the button; before the window is on screen it waits for it.
void TfmFileSave::sb_NewClick() {
    if (!isVisible()) {
        m_offerNewProfile = true;
        return;
    }
    NewMenu->popup(sb_New->mapToGlobal(QPoint(0, sb_New->height())));
}

void TfmFileSave::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_offerNewProfile)
        return;
    m_offerNewProfile = false;
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            sb_NewClick();
    });
}

TfmBkSetup* TfmFileSave::onPremisesWizard() {
    if (!fmBkSetup) {
        fmBkSetup = new TfmBkSetup(this);
        RestoreWindowPosition(fmBkSetup, DefaultPlacementRect);
    }
    // The groups may have been edited in this window since the wizard last showed them.
    fmBkSetup->setGroupItems(GroupNames);
    return fmBkSetup;
}

void TfmFileSave::runWizard(QDialog* wizard) {
    if (wizard->exec() == QDialog::Accepted)
        LoadProfileList();
}

void TfmFileSave::N6Click() {
    if (refuseWhileRunning())
        return;
    const bool existed = fmBkSetup != nullptr;
    TfmBkSetup* wizard = onPremisesWizard();
    if (existed) {
        wizard->Now_Pro = -1;
        wizard->RE_ActiveSheet(1);
    }
    runWizard(wizard);
}

// The profile is looked up by its name, so one dragged to another place is still the one edited.
void TfmFileSave::Edit1Click() {
    const int selected = SelectedIndex();
    if (selected < 0 || refuseWhileRunning())
        return;
    const QString name = ckl_ActionName->item(selected)->text();
    TDirBuckupInfo info;
    QStringList exclusions;
    if (!ParseProfileDefinition(name, ProfileNames, ProfileDefinitions, info, &exclusions))
        return;
    // Cloud profiles are edited in the cloud wizard, which comes with a later version.
    if (info.Storage != 0)
        return;
    TfmBkSetup* wizard = onPremisesWizard();
    wizard->fillForEdit(IndexOfProfile(name), info, exclusions);
    runWizard(wizard);
}
