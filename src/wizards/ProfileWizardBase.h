#pragma once

#include "settings/ProfileDefinition.h"

#include <QDialog>
#include <QStringList>

class ColouredPageControl;
class LabeledEdit;
class MemoEdit;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QVBoxLayout;

// What the two profile wizards share: the three pages with their coloured tabs and the navigation, the
// source page (a directory with its exclusions, or a list of files), the profile name, the checks of the
// source and the name, and storing the profile. Each wizard builds its own target page, the rest of its
// name page and its lower area, and keeps its own form name, caption and texts.
class ProfileWizardBase : public QDialog {
    Q_OBJECT

public:
    ColouredPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QTabWidget* PageControl_from_mode = nullptr;
    QWidget* TabSheet4 = nullptr; // directory mode
    QWidget* TabSheet5 = nullptr; // file mode
    LabeledEdit* FromDir_Edit = nullptr;
    QPushButton* sbFromDir = nullptr;
    LabeledEdit* Ext_Edit = nullptr;
    QPushButton* sb_OutDir = nullptr;
    MemoEdit* OutDir_Memo = nullptr;
    QPushButton* sb_FromFiles = nullptr;
    MemoEdit* FromFiles_Memo = nullptr;
    LabeledEdit* BkName_Edit = nullptr;
    QPushButton* Prior_Btn = nullptr;
    QPushButton* Next_Btn = nullptr;
    QPushButton* sbOK = nullptr;
    QPushButton* Cancel_Btn = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // -1 while a new profile is made, else the edited profile's index in ProfileNames.
    qint32 Now_Pro = -1;

    // Shows page 1, 2 or 3 alone; other values only reset the buttons.
    void RE_ActiveSheet(int tgSheet);
    // The page shown, 1 to 3.
    int activePage() const;
    // The controls of a page in the order Tab visits them; the first takes the focus when the page shows.
    QList<QWidget*> pageFields(int page) const;
    // 0: a source directory, 1: a list of files.
    int sourceMode() const;
    ProfileMode profileMode() const;
    // The second status panel.
    QString statusText() const;
    void setStatusText(const QString& text);

    void Prior_BtnClick();
    void Next_BtnClick();
    virtual void sbOKClick() = 0;

    // An edit: the source fields, the name and the excluded directories from the parsed profile, the
    // directory tab; for a file-list profile the source fields emptied, the files from its list section and
    // the file tab. The wizard fills its own target fields and sets Now_Pro.
    void fillSourceForEdit(const TDirBuckupInfo& info, const QStringList& exclusions);

protected:
    ProfileWizardBase(const QString& formName, const QString& caption, QWidget* parent = nullptr);
    void showEvent(QShowEvent* event) override;

    // Puts the pages, the wizard's own lower area, the buttons and the status bar together; called once by
    // the wizard after it has built its own parts.
    void finishLayout(QWidget* lowerArea);
    // The checks of page 2, which differ between the wizards; true to go on to page 3.
    virtual bool checkTargetPage() = 0;

    // A folder choice for a field, titled with its hint, starting at its text; a field that holds text gets
    // "," and the folder appended.
    void browseIntoField(LabeledEdit* edit);
    void addExcludedDirectory();
    void reloadExcludedDirectories();
    void addSourceFile();

    // Each shows the first failure's message and returns false.
    bool checkSourceDirectory();
    bool checkSourceFiles();
    bool checkName();
    // Stores the profile (the table and its list section); a refused write is shown and nothing changes.
    bool storeEditedProfile(const QString& name, const QString& definition);
    bool fail(const QString& message);
    // The stored name of the profile being edited; empty for a new one.
    QString editedProfileName() const;

private:
    QWidget* buildSourcePage();
    // Return presses "次へ >", or "完了" once it is enabled.
    void updateDefaultButton();
    void focusFirstField();
    void setTabChain(QWidget* lowerArea);
    QLabel* m_statusPanel0 = nullptr;
    QLabel* m_statusPanel1 = nullptr;
    // The excluded directories as the user made them, and whether a list is being shown by the program.
    QStringList m_ownExclusions;
    bool m_showingExclusions = false;
    void showExclusions(const QStringList& lines);
    // The profile an edit was filled from: its place may change while the wizard is open.
    QString m_editedName;
    qint32 m_editedIndex = -1;
};

// A push button with a caption, an object name and a hint.
QPushButton* WizardButton(QWidget* parent, const char* name, const QString& caption, const QString& hint = {});
