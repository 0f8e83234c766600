/*
 * A dialog for working with an S3-compatible store by hand: it lists, creates and deletes buckets,
 * lists, uploads and deletes objects, and shows a small JPEG object as a picture. The window is
 * one shared instance, and its client, s3Service, is made by FormCreate from stored settings and
 * keys. Each button's request goes through withClient, which remakes the client when keys are
 * missing and runs the request under runCloudWork. Every action is wrapped in guardCloudAction,
 * and a refusal is shown from the S3ResponseInfo the request filled. After a change has been sent,
 * the affected list is fetched again.
 */
#include "cloud/TS3ClientForm.h"

#include "cloud/CloudWork.h"
#include "cloud/DataModuleCloudHook.h"
#include "cloud/ObjectTransfer.h"
#include "cloud/S3ReportList.h"
#include "cloud/TdmAws.h"
#include "cloud/TfmPicture.h"
#include "settings/AppError.h"
#include "settings/WindowPlacement.h"
#include "settings/WindowPosition.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/SharedDialogs.h"
#include "ui/ShownText.h"
#include "ui/SmallHelpers.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The window's defaults: the service's global endpoint in US East.
S3ConnectionInfo clientDefaults() {
    // These values fill AmazonConnectionInfo1 until FormCreate runs, and they are also passed to
    // ApplyConnectionSettings as its defaults.
    S3ConnectionInfo info;
    info.Protocol = QStringLiteral("https");
    info.Region = QStringLiteral("us-east-1");
    info.Endpoint = QStringLiteral("s3.amazonaws.com");
    return info;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default, so Enter in a name field would otherwise click
    // one.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Builds only the widgets and connections; no keys are read and no request is made until
// FormCreate.
TS3ClientForm::TS3ClientForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("S3ClientForm"));
    setWindowTitle(QStringLiteral("Amazon S3 Client"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Holds defaults only; the stored settings and keys arrive in FormCreate, which instance calls
    // after construction.
    AmazonConnectionInfo1 = clientDefaults();

    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* lists = new QWidget(splitter);
    auto* grid = new QGridLayout(lists);
    grid->setContentsMargins(0, 0, 0, 0);

    // Buckets on the left.
    lvBuckets = makeBucketList(lists, "lvBuckets");
    grid->addWidget(lvBuckets, 0, 0);
    auto* bucketButtons = new QGridLayout;
    btnListBuckets = makeButton(lists, "btnListBuckets", QStringLiteral("List Buckets"));
    edBucketName = new QLineEdit(QStringLiteral("new_bucket999"), lists);
    edBucketName->setObjectName(QStringLiteral("edBucketName"));
    btnNewBucket = makeButton(lists, "btnNewBucket", QStringLiteral("New Bucket"));
    btnDelete = makeButton(lists, "btnDelete", QStringLiteral("Delete Bucket"));
    bucketButtons->addWidget(btnListBuckets, 0, 0);
    bucketButtons->addWidget(btnDelete, 0, 1);
    bucketButtons->addWidget(edBucketName, 1, 0);
    bucketButtons->addWidget(btnNewBucket, 1, 1);
    grid->addLayout(bucketButtons, 1, 0, Qt::AlignTop);

    // Objects on the right.
    lvObjects = makeObjectList(lists, "lvObjects");
    grid->addWidget(lvObjects, 0, 1);
    auto* objectButtons = new QHBoxLayout;
    content_Radio = new QGroupBox(QStringLiteral("種類"), lists);
    content_Radio->setObjectName(QStringLiteral("content_Radio"));
    auto* kinds = new QHBoxLayout(content_Radio);
    contentKinds = new QButtonGroup(this);
    // Button ids 0, 1 and 2 follow this order, and btnUploadClick switches on them.
    const QStringList kindTexts = {QStringLiteral("テキスト"), QStringLiteral("画像"), QStringLiteral("その他")};
    for (int i = 0; i < kindTexts.size(); ++i) {
        auto* radio = new QRadioButton(kindTexts.at(i), content_Radio);
        radio->setObjectName(QStringLiteral("content_Radio_%1").arg(i));
        contentKinds->addButton(radio, i);
        kinds->addWidget(radio);
    }
    // The picture kind is chosen at start.
    contentKinds->button(1)->setChecked(true);
    objectButtons->addWidget(content_Radio);
    auto* uploadColumn = new QGridLayout;
    edFileName = new QLineEdit(QStringLiteral("Sample.jpg"), lists);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    btnUpload = makeButton(lists, "btnUpload", QStringLiteral("Upload"));
    btnDelObj = makeButton(lists, "btnDelObj", QStringLiteral("Delete Object"));
    uploadColumn->addWidget(edFileName, 0, 0);
    uploadColumn->addWidget(btnUpload, 0, 1);
    uploadColumn->addWidget(btnDelObj, 1, 1);
    objectButtons->addLayout(uploadColumn, 1);
    grid->addLayout(objectButtons, 1, 1, Qt::AlignTop);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 5);

    // The last object shown, centred under the lists.
    auto* pictureBox = new QScrollArea(splitter);
    pictureBox->setObjectName(QStringLiteral("ImageBox"));
    pictureBox->setWidgetResizable(true);
    pictureBox->setAlignment(Qt::AlignCenter);
    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    // A 240 by 180 placeholder is shown until an object is displayed.
    Image1->setPixmap(placeholderPicture(240, 180));
    pictureBox->setWidget(Image1);
    splitter->addWidget(lists);
    splitter->addWidget(pictureBox);
    splitter->setSizes({400, 300});
    layout->addWidget(splitter);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenPictureDialog1 = new QFileDialog(this);
    OpenPictureDialog1->setObjectName(QStringLiteral("OpenPictureDialog1"));
    OpenPictureDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenPictureDialog1->setNameFilters(
        dialogNameFilters(QStringLiteral("JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg")));

    resize(1100, 720);

    connect(btnListBuckets, &QPushButton::clicked, this, &TS3ClientForm::btnListBucketsClick);
    connect(btnNewBucket, &QPushButton::clicked, this, &TS3ClientForm::btnNewBucketClick);
    connect(btnDelete, &QPushButton::clicked, this, &TS3ClientForm::btnDeleteClick);
    connect(lvBuckets, &QTreeWidget::itemDoubleClicked, this, &TS3ClientForm::lvBucketsDblClick);
    connect(btnDelObj, &QPushButton::clicked, this, &TS3ClientForm::btnDelObjClick);
    connect(btnUpload, &QPushButton::clicked, this, &TS3ClientForm::btnUploadClick);
    connect(lvObjects, &QTreeWidget::itemDoubleClicked, this, &TS3ClientForm::lvObjectsDblClick);
}

TS3ClientForm::~TS3ClientForm() = default;

TS3ClientForm* TS3ClientForm::instance() {
    // QPointer becomes null when the window is deleted, so the next call builds a fresh window
    // instead of returning a dangling one.
    static QPointer<TS3ClientForm> window;
    if (!window) {
        window = new TS3ClientForm;
        RestoreWindowPosition(window, DefaultPlacementRect);
        registerSharedDialog(window);
        // FormCreate runs under guardCloudAction after placement and registration; if it leaves no
        // client, withClient tries it again on the first request.
        guardCloudAction(window, [] { window->FormCreate(); });
    }
    return window;
}

void TS3ClientForm::FormCreate() {
    // Each call replaces the client, so keys and settings saved since the last call take effect on
    // the next request.
    S3ConnectionInfo info = clientDefaults();
    TdmAws::ApplyConnectionSettings(info, TdmAws::kCredentialsFileName, clientDefaults());
    // Without dmAws the keys stay empty, and withClient shows the not-connected message instead of
    // sending anything.
    if (dmAws) {
        const TCredentialTexts keys = dmAws->ReadCredentials(true, TdmAws::kCredentialsFileName);
        info.AccountName = keys.AccessKey;
        info.AccountKey = keys.SecretAccessKey;
    }
    AmazonConnectionInfo1 = info;
    setWindowTitle(AmazonConnectionInfo1.StorageEndpoint());
    s3Service = std::make_unique<S3StorageService>(AmazonConnectionInfo1);
}

QString TS3ClientForm::CurrentBucketName() const {
    return selectedCaption(lvBuckets);
}

bool TS3ClientForm::withClient(const std::function<void(S3StorageService&)>& work) {
    // Keys saved since the window was made are taken up; without any, the service would only refuse.
    if (!s3Service || AmazonConnectionInfo1.AccountName.isEmpty())
        FormCreate();
    if (!s3Service)
        return false;
    if (AmazonConnectionInfo1.AccountName.isEmpty() || AmazonConnectionInfo1.AccountKey.isEmpty()) {
        MessageBox::information(this, DataModuleCloudHook::kNotConnectedText);
        return false;
    }
    S3StorageService& client = *s3Service;
    // A true result means the work was handed to runCloudWork, not that the service accepted it;
    // callers learn acceptance from the values their work sets.
    runCloudWork(this, [&] { work(client); });
    return true;
}

void TS3ClientForm::showRefusal(const QString& what, const S3ResponseInfo& info) {
    MessageBox::critical(this, refusalText(what, info.StatusMessage));
}

void TS3ClientForm::btnListBucketsClick() {
    // The selection outlives the new listing, so that a refused delete leaves the bucket's objects at hand.
    const QString selected = CurrentBucketName();
    // Cleared before the request, so a refusal or a failure leaves the list empty.
    lvBuckets->clear();
    guardCloudAction(this, [&] {
        std::optional<QList<S3BucketEntry>> buckets;
        S3ResponseInfo info;
        if (!withClient([&](S3StorageService& client) { buckets = client.ListBuckets(&info); }))
            return;
        if (!buckets) {
            showRefusal(QStringLiteral("バケットの一覧を取得できません"), info);
            return;
        }
        fillBucketRows(lvBuckets, *buckets);
        selectRowByCaption(lvBuckets, selected);
    });
}

void TS3ClientForm::btnNewBucketClick() {
    const QString name = edBucketName->text();
    // sent stays false when withClient declines or something throws before it returns, so the list
    // is refreshed only after a request actually went out, whether it was accepted or refused.
    bool sent = false;
    guardCloudAction(this, [&] {
        bool created = false;
        S3ResponseInfo info;
        sent = withClient([&](S3StorageService& client) { created = client.CreateBucket(name, &info); });
        if (sent && !created)
            showRefusal(QStringLiteral("バケット %1 を作成できません").arg(name), info);
    });
    // The refresh runs after the guard, so the listing uses its own guardCloudAction rather than
    // being nested in this one.
    if (sent)
        btnListBucketsClick();
}

void TS3ClientForm::btnDeleteClick() {
    const QString bucket = CurrentBucketName();
    if (bucket.isEmpty())
        return;
    bool sent = false;
    guardCloudAction(this, [&] {
        bool deleted = false;
        S3ResponseInfo info;
        sent = withClient([&](S3StorageService& client) { deleted = client.DeleteBucket(bucket, &info); });
        if (sent && !deleted)
            showRefusal(QStringLiteral("バケット %1 を削除できません").arg(bucket), info);
    });
    if (sent)
        btnListBucketsClick();
}

void TS3ClientForm::listObjects(const QString& bucket) {
    // Cleared first; an empty bucket name leaves the list empty without any request.
    lvObjects->clear();
    if (bucket.isEmpty())
        return;
    guardCloudAction(this, [&] {
        std::optional<QList<S3ObjectEntry>> objects;
        S3ResponseInfo info;
        if (!withClient([&](S3StorageService& client) { objects = client.GetBucket(bucket, &info); }))
            return;
        if (!objects) {
            showRefusal(QStringLiteral("バケット %1 を一覧できません").arg(bucket), info);
            return;
        }
        fillObjectRows(lvObjects, *objects);
    });
}

void TS3ClientForm::lvBucketsDblClick() {
    listObjects(CurrentBucketName());
}

void TS3ClientForm::btnDelObjClick() {
    const QString bucket = CurrentBucketName();
    const QString key = selectedCaption(lvObjects);
    if (bucket.isEmpty() || key.isEmpty())
        return;
    bool sent = false;
    guardCloudAction(this, [&] {
        bool deleted = false;
        S3ResponseInfo info;
        sent = withClient([&](S3StorageService& client) { deleted = client.DeleteObject(bucket, key, &info); });
        if (sent && !deleted)
            showRefusal(QStringLiteral("オブジェクト %1 を削除できません").arg(shownName(key)), info);
    });
    // Only the object list of the same bucket is reloaded; the bucket list is left as it was.
    if (sent)
        listObjects(bucket);
}

void TS3ClientForm::btnUploadClick() {
    QString contentType;
    QFileDialog* dialog = nullptr;
    // Each kind picks both the metadata entry sent with the file and the dialog used to choose it.
    switch (contentKinds->checkedId()) {
    case 0:
        contentType = QStringLiteral("Content-type=text/plain");
        dialog = OpenDialog1;
        break;
    case 1:
        contentType = QStringLiteral("Content-type=image/jpeg");
        dialog = OpenPictureDialog1;
        break;
    default:
        return; // "その他": nothing to upload as
    }
    const QString path = execFileDialog(dialog);
    if (path.isEmpty())
        return;
    const QString bucket = CurrentBucketName();
    // The key is always the chosen file's name; whatever was typed in edFileName is overwritten.
    edFileName->setText(QFileInfo(path).fileName());
    const QString key = edFileName->text();
    bool sent = false;
    guardCloudAction(this, [&] {
        bool stored = false;
        S3ResponseInfo info;
        // Streamed from the file, so a large file is never held in memory.
        sent = withClient(
            [&](S3StorageService& client) { stored = client.UploadFile(bucket, key, path, {contentType}, &info); });
        if (sent && !stored)
            showRefusal(QStringLiteral("オブジェクト %1 をアップロードできません").arg(shownName(key)), info);
    });
    // The selected bucket's objects replace whatever listing was shown before.
    if (sent)
        listObjects(bucket);
}

void TS3ClientForm::lvObjectsDblClick() {
    const QString bucket = CurrentBucketName();
    const QString key = selectedCaption(lvObjects);
    if (key.isEmpty())
        return;
    guardCloudAction(this, [&] {
        // s3Service exists only after FormCreate has filled AmazonConnectionInfo1, which
        // headObject and fetchObject use in place of the client; unlike withClient, FormCreate is
        // not retried here.
        if (!s3Service)
            return;
        const auto properties = headObject(this, AmazonConnectionInfo1, bucket, key);
        if (!properties)
            return;
        // The size from the HEAD request is checked before any bytes are fetched, so an object
        // above kPictureFetchLimit is never downloaded for display.
        if (properties->Size > kPictureFetchLimit) {
            MessageBox::information(this, QStringLiteral("%1\r\nファイルサイズ=%2 は大きすぎて表示できません")
                                              .arg(shownName(key))
                                              .arg(properties->Size));
            return;
        }
        const auto bytes = fetchObject(this, AmazonConnectionInfo1, bucket, key);
        if (bytes)
            Image1->setPixmap(decodeJpeg(*bytes));
    });
}
