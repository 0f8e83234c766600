// The main window's profile editing commands: a new profile, the edit of the selected one, and the
// new-profile button that a first start clicks.
#include "app/TfmFileSave.h"
#include "cloud/TfmS3data.h"
#include "settings/ProfileDefinition.h"
#include "settings/WindowPlacement.h"
#include "settings/WindowPosition.h"
#include "wizards/TfmBkSetup.h"
#include "wizards/TfmBkSetupS3.h"

#include <QAction>
#include <QComboBox>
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
    // The first kind is ready for Return, as in a menu opened from the keyboard.
    NewMenu->popup(sb_New->mapToGlobal(QPoint(0, sb_New->height())));
    NewMenu->setActiveAction(N6);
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

TfmBkSetupS3* TfmFileSave::cloudWizard() {
    if (!fmBkSetupS3) {
        fmBkSetupS3 = new TfmBkSetupS3(this);
        RestoreWindowPosition(fmBkSetupS3, DefaultPlacementRect);
    }
    return fmBkSetupS3;
}

void TfmFileSave::N7Click() {
    if (refuseWhileRunning())
        return;
    const bool existed = fmBkSetupS3 != nullptr;
    TfmBkSetupS3* wizard = cloudWizard();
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
    if (!parseProfileDefinition(name, ProfileNames, ProfileDefinitions, info, &exclusions))
        return;
    if (info.Storage != ProfileKind::OnPremises) {
        TfmBkSetupS3* wizard = cloudWizard();
        wizard->fillForEdit(indexOfProfile(name), info, exclusions);
        runWizard(wizard);
        return;
    }
    TfmBkSetup* wizard = onPremisesWizard();
    wizard->fillForEdit(indexOfProfile(name), info, exclusions);
    runWizard(wizard);
}

// A cloud profile opens the bucket viewer on its bucket and folder, with the folders of every cloud profile on
// that bucket to choose from; an on-premises profile does nothing.
void TfmFileSave::ckl_ActionNameDblClick() {
    const int selected = SelectedIndex();
    if (selected < 0)
        return;
    TDirBuckupInfo info;
    if (!parseProfileDefinition(ckl_ActionName->item(selected)->text(), ProfileNames, ProfileDefinitions, info) ||
        info.Storage != ProfileKind::Cloud)
        return;
    TfmS3data* viewer = TfmS3data::instance();
    viewer->show();
    viewer->raise();
    QStringList folders;
    ListBucketFolders(info.BucketName, ProfileDefinitions, folders);
    viewer->Combo_FolderName->clear();
    viewer->Combo_FolderName->addItems(folders);
    viewer->VIEW_PUCKET_DATA(info.BucketName, info.BucketDir, true);
}
