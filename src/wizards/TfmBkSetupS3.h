#pragma once

#include "wizards/ProfileWizardBase.h"

class FileListBox;
class LabeledEdit;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidget;

// The cloud profile wizard (form fmBkSetupS3): a source directory or a list of files, a bucket and an optional
// folder, a name. Beside the pages it tests the connection, lists buckets and their objects, shows pictures,
// uploads one file by hand and opens the account dialog. Ends with OK once it has stored the profile.
class TfmBkSetupS3 : public ProfileWizardBase {
    Q_OBJECT

public:
    explicit TfmBkSetupS3(QWidget* parent = nullptr);
    ~TfmBkSetupS3() override;

    LabeledEdit* lbl_BucketName = nullptr;
    LabeledEdit* lbl_FolderName = nullptr;
    QPushButton* sb_bucket = nullptr;
    QTreeWidget* lvBuckets = nullptr;
    QPushButton* sb_AWS_Conect = nullptr;
    QPushButton* sb_AcountSetup = nullptr;
    QPushButton* sb_upload = nullptr;
    QLabel* pnl_AWS_Conected = nullptr;
    QLabel* lbl_aws = nullptr;
    QSplitter* Splitter1 = nullptr;
    QLabel* FileListTitle1 = nullptr;
    QLabel* ObjectListTitle = nullptr;
    FileListBox* FileListBox1 = nullptr;
    LabeledEdit* lbl_source_File = nullptr;
    QTreeWidget* lvObjects = nullptr;

    QString CurrentBucketName() const;
    // True when a row of lvBuckets is exactly name, letter case counting.
    bool IsBucketListed(const QString& name) const;
    // Tests the shared connection's keys and shows the outcome in pnl_AWS_Conected and lbl_aws. False, with
    // nothing sent, when no account information is saved.
    bool CheckAwsConnection();

    void sbOKClick() override;
    // Lists the buckets; false when they could not be listed (the user has been told why).
    bool sb_bucketClick();
    void lvBucketsDblClick();
    void lvObjectsDblClick();
    void sb_uploadClick();
    void sb_AWS_ConectClick();
    void sb_AcountSetupClick();
    void FileListBox1Click(const QString& path);

    // An edit of the profile at index: the fields from the parsed profile and its excluded directories.
    void fillForEdit(int index, const TDirBuckupInfo& info, const QStringList& exclusions);
    // The definition string the fields make now.
    QString composeDefinition() const;

protected:
    bool checkTargetPage() override;

private:
    void buildTargetPage();
    void buildNamePage();
    QWidget* buildLowerArea();
    void setConnected(bool connected, const QString& endpoint);
    // The checks of the bucket field; each shows the first failure and returns false.
    bool checkBucket(bool compareWithSource);

    // The file chosen for upload; its field shows the name escaped.
    QString m_sourceFile;
};
