#pragma once

#include "cloud/S3ConnectionInfo.h"
#include "cloud/S3StorageService.h"

#include <QDialog>
#include <memory>

class QButtonGroup;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// A small general S3 client with its own connection: buckets listed, created and deleted; objects listed,
// uploaded, shown and deleted. Built on the stored keys and the credentials file's connection settings,
// US East over HTTPS without them. Created on first use, kept, and shown modally.
class TS3ClientForm : public QDialog {
    Q_OBJECT

public:
    explicit TS3ClientForm(QWidget* parent = nullptr);
    ~TS3ClientForm() override;

    // The program's one window, created and placed on first use.
    static TS3ClientForm* instance();

    // The window's own connection and client.
    S3ConnectionInfo AmazonConnectionInfo1;
    std::unique_ptr<S3StorageService> s3Service;

    QTreeWidget* lvBuckets = nullptr;
    QPushButton* btnListBuckets = nullptr;
    QLineEdit* edBucketName = nullptr;
    QPushButton* btnNewBucket = nullptr;
    QPushButton* btnDelete = nullptr;
    QTreeWidget* lvObjects = nullptr;
    QGroupBox* content_Radio = nullptr;
    QButtonGroup* contentKinds = nullptr; // ids 0 テキスト, 1 画像, 2 その他
    QLineEdit* edFileName = nullptr;
    QPushButton* btnUpload = nullptr;
    QPushButton* btnDelObj = nullptr;
    QLabel* Image1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* OpenPictureDialog1 = nullptr;

    // Reads the keys and connection settings, sets the caption to the endpoint and builds the client.
    void FormCreate();
    QString CurrentBucketName() const;

    void btnListBucketsClick();
    void btnNewBucketClick();
    void btnDeleteClick();
    void lvBucketsDblClick();
    void btnDelObjClick();
    void btnUploadClick();
    void lvObjectsDblClick();

private:
    // Runs one request on the window's client on a worker thread; false (after the message) when there is none
    // or no account information is saved.
    bool withClient(const std::function<void(S3StorageService&)>& work);
    void listObjects(const QString& bucket);
    // A refusal as the user reads it: what could not be done, then the service's reason.
    void showRefusal(const QString& what, const S3ResponseInfo& info);
};
