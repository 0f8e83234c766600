#pragma once

#include "wizards/ProfileWizardBase.h"

class FileListBox;
class LabeledEdit;
class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;

// The on-premises profile wizard (form fmBkSetup): a source directory or a list of files, a target
// directory, a name and a group. Ends with OK once it has stored the profile.
class TfmBkSetup : public ProfileWizardBase {
    Q_OBJECT

public:
    explicit TfmBkSetup(QWidget* parent = nullptr);
    ~TfmBkSetup() override;

    LabeledEdit* ToDir_Edit = nullptr;
    QPushButton* sbToDir = nullptr;
    QLabel* Label_Group = nullptr;
    QComboBox* group_ComboBox = nullptr;
    QSplitter* Splitter1 = nullptr;
    QLabel* FileListTitle1 = nullptr;
    QLabel* FileListTitle2 = nullptr;
    FileListBox* FileListBox1 = nullptr;
    FileListBox* FileListBox2 = nullptr;

    void sbOKClick() override;
    void group_ComboBoxDblClick();
    // The group box's items become `groups`; its text stays as it is.
    void setGroupItems(const QStringList& groups);
    QStringList groupItems() const;

    // An edit of the profile at `index`: the fields from the parsed profile and its excluded directories.
    void fillForEdit(int index, const TDirBuckupInfo& info, const QStringList& exclusions);
    // The definition string the fields make now.
    QString composeDefinition() const;

protected:
    bool checkTargetPage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildFileLists();
    void buildTargetPage();
    void buildNamePage();
    void showEntryStatus(FileListBox* list, const QString& entry);
};
