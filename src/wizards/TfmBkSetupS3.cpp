/*
 * Builds the cloud backup wizard on ProfileWizardBase. It has a target page with bucket and folder
 * fields, a connection panel and buttons, and a lower splitter with local source files on the left
 * and a bucket's objects on the right. Cloud calls go through dmAws or a shared connection, run
 * inside runCloudWork and are wrapped by guardCloudAction. checkBucket accepts only a name that
 * appears in lvBuckets, so checkTargetPage lists the buckets first when that list is empty.
 * Double-clicking a bucket lists its objects, and clicking a local file picks it for a manual
 * upload.
 */
#include "wizards/TfmBkSetupS3.h"

#include "cloud/CloudWork.h"
#include "cloud/ObjectTransfer.h"
#include "cloud/S3ReportList.h"
#include "cloud/TdmAws.h"
#include "cloud/TfmAwsAcount.h"
#include "cloud/TfmPicture.h"
#include "settings/AppError.h"
#include "settings/WindowPosition.h"
#include "ui/MessageBox.h"
#include "ui/ShownText.h"
#include "wizards/WizardControls.h"
#include "wizards/WizardTexts.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shown by checkBucket when the bucket field's text is not a row of lvBuckets.
const QString kBucketNotListed = QStringLiteral("コピー先のバケット名が存在しません");
// Shown when upload is pressed before any file in FileListBox1 has been clicked.
const QString kNoUploadFile = QStringLiteral("アップロードするファイルが選択されていません");
// A newcomer has no keys yet: the button that stores them is on this page.
const QString kNoAccountSaved = QStringLiteral("AWS S3 に接続できません。\r\nアカウント情報が保存されていません。\r\n"
                                               "「接続情報設定」でアカウント情報を登録してください");
// Background of pnl_AWS_Conected after a passed check and after a failed or missing one.
const QColor kConnectedColour(0, 255, 255);
const QColor kNotConnectedColour(192, 192, 192);

} // namespace

TfmBkSetupS3::TfmBkSetupS3(QWidget* parent)
    : ProfileWizardBase(QStringLiteral("fmBkSetupS3"), QStringLiteral("バックアップウイザード-AWS"), parent) {
    buildTargetPage();
    buildNamePage();
    finishLayout(buildLowerArea());
    resize(1238, 698);
    // setConnected(false) leaves lbl_aws untouched, so its placeholder is set separately
    // afterwards.
    setConnected(false, QString());
    lbl_aws->setText(QStringLiteral("----------"));
}

// Program end: the window stores its place.
TfmBkSetupS3::~TfmBkSetupS3() {
    try {
        saveWindowPosition(this);
    } catch (const AppError&) {
        // A settings file that cannot be written must not stop the program from closing.
    }
}

void TfmBkSetupS3::buildTargetPage() {
    auto* grid = new QGridLayout(TabSheet2);
    lbl_BucketName = new LabeledEdit(QStringLiteral("2.保存先バケット名"), TabSheet2);
    lbl_BucketName->setObjectName(QStringLiteral("lbl_BucketName"));
    lbl_FolderName = new LabeledEdit(QStringLiteral("*保存先フォルダ(任意)"), TabSheet2);
    lbl_FolderName->setObjectName(QStringLiteral("lbl_FolderName"));
    lbl_FolderName->setToolTip(QStringLiteral("*保存先フォルダ(任意)"));
    sb_bucket = WizardButton(TabSheet2, "sb_bucket", QStringLiteral("参照"));
    lvBuckets = makeBucketList(TabSheet2, "lvBuckets");
    sb_AWS_Conect = WizardButton(TabSheet2, "sb_AWS_Conect", QStringLiteral("aws"));
    sb_AcountSetup = WizardButton(TabSheet2, "sb_AcountSetup", QStringLiteral("接続情報設定"));
    sb_upload = WizardButton(TabSheet2, "sb_upload", QStringLiteral("アップロード"));
    pnl_AWS_Conected = new QLabel(TabSheet2);
    pnl_AWS_Conected->setObjectName(QStringLiteral("pnl_AWS_Conected"));
    pnl_AWS_Conected->setAlignment(Qt::AlignCenter);
    pnl_AWS_Conected->setFrameShape(QFrame::Panel);
    pnl_AWS_Conected->setFrameShadow(QFrame::Raised);
    pnl_AWS_Conected->setAutoFillBackground(true);
    pnl_AWS_Conected->setMinimumSize(120, 28);
    lbl_aws = new QLabel(TabSheet2);
    lbl_aws->setObjectName(QStringLiteral("lbl_aws"));

    auto* fields = new QGridLayout;
    fields->addWidget(lbl_BucketName->EditLabel, 0, 0, 1, 2);
    fields->addWidget(lbl_BucketName, 1, 0);
    fields->addWidget(sb_bucket, 1, 1);
    fields->addWidget(lbl_FolderName->EditLabel, 2, 0, 1, 2);
    fields->addWidget(lbl_FolderName, 3, 0);
    auto* connection = new QHBoxLayout;
    connection->addWidget(pnl_AWS_Conected);
    connection->addWidget(sb_AWS_Conect);
    connection->addWidget(sb_AcountSetup);
    connection->addWidget(sb_upload);
    connection->addStretch(1);
    fields->addLayout(connection, 4, 0, 1, 2);
    fields->addWidget(lbl_aws, 5, 0, 1, 2);
    fields->setRowStretch(6, 1);
    fields->setColumnStretch(0, 1);
    grid->addLayout(fields, 0, 0);
    grid->addWidget(lvBuckets, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // Only the bucket button is wrapped here; sb_bucketClick has no guard inside, so
    // checkTargetPage can wrap it itself and read its result.
    connect(sb_bucket, &QPushButton::clicked, this, [this] { guardCloudAction(this, [this] { sb_bucketClick(); }); });
    connect(lvBuckets, &QTreeWidget::itemDoubleClicked, this, &TfmBkSetupS3::lvBucketsDblClick);
    connect(sb_AWS_Conect, &QPushButton::clicked, this, &TfmBkSetupS3::sb_AWS_ConectClick);
    connect(sb_AcountSetup, &QPushButton::clicked, this, &TfmBkSetupS3::sb_AcountSetupClick);
    connect(sb_upload, &QPushButton::clicked, this, &TfmBkSetupS3::sb_uploadClick);
}

void TfmBkSetupS3::buildNamePage() {
    auto* grid = new QGridLayout(TabSheet3);
    grid->addWidget(BkName_Edit->EditLabel, 0, 0);
    grid->addWidget(BkName_Edit, 1, 0);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(2, 1);
}

QWidget* TfmBkSetupS3::buildLowerArea() {
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    const auto title = [](QWidget* parent, const char* name, const QString& text) {
        auto* label = new QLabel(text, parent);
        label->setObjectName(QString::fromLatin1(name));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Raised);
        return label;
    };

    auto* left = new QWidget(Splitter1);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    FileListTitle1 = title(left, "FileListTitle1", QStringLiteral("バックアップ元ディレクトリのファイル"));
    FileListBox1 = new FileListBox(left);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setToolTip(QStringLiteral("コピー元のファイルです"));
    lbl_source_File = new LabeledEdit(QStringLiteral("選択中のファイル"), left);
    lbl_source_File->setObjectName(QStringLiteral("lbl_source_File"));
    // Read-only: only a click in FileListBox1 sets it, through FileListBox1Click.
    lbl_source_File->setReadOnly(true);
    leftLayout->addWidget(FileListTitle1);
    leftLayout->addWidget(FileListBox1, 1);
    leftLayout->addWidget(lbl_source_File->EditLabel);
    leftLayout->addWidget(lbl_source_File);

    auto* right = new QWidget(Splitter1);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    ObjectListTitle = title(right, "ObjectListTitle", QStringLiteral("バックアップ先バケットのファイル"));
    lvObjects = makeObjectList(right, "lvObjects");
    rightLayout->addWidget(ObjectListTitle);
    rightLayout->addWidget(lvObjects, 1);
    Splitter1->addWidget(left);
    Splitter1->addWidget(right);
    // 500 plus 738 matches the 1238-pixel width given to the window.
    Splitter1->setSizes({500, 738});

    connect(FromDir_Edit, &QLineEdit::textChanged, FileListBox1, &FileListBox::setDirectory);
    // The clicked index becomes a full path through the list's file model, and that path becomes
    // the upload source.
    connect(FileListBox1, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { FileListBox1Click(FileListBox1->fileModel()->filePath(index)); });
    connect(lvObjects, &QTreeWidget::itemDoubleClicked, this, &TfmBkSetupS3::lvObjectsDblClick);
    return Splitter1;
}

// --- Connection and buckets ------------------------------------------------------------------------------------

void TfmBkSetupS3::setConnected(bool connected, const QString& endpoint) {
    // The colour goes in the palette's Window role, which the label paints because
    // autoFillBackground is on.
    pnl_AWS_Conected->setText(connected ? QStringLiteral("AWS接続中") : QStringLiteral("AWS未接続"));
    QPalette palette = pnl_AWS_Conected->palette();
    palette.setColor(QPalette::Window, connected ? kConnectedColour : kNotConnectedColour);
    pnl_AWS_Conected->setPalette(palette);
    // On a disconnect lbl_aws keeps its text; CheckAwsConnection resets it to dashes before each
    // test.
    if (connected)
        lbl_aws->setText(endpoint);
}

QString TfmBkSetupS3::CurrentBucketName() const {
    return selectedCaption(lvBuckets);
}

bool TfmBkSetupS3::IsBucketListed(const QString& name) const {
    return hasRowCaption(lvBuckets, name);
}

bool TfmBkSetupS3::CheckAwsConnection() {
    lbl_aws->setText(QStringLiteral("-------"));
    // Without dmAws nothing can be tested, and false is returned just as when no account is saved.
    if (!dmAws)
        return false;
    bool connected = false;
    QString endPoint;
    try {
        // Without stored keys there is nothing to test: the service would only refuse an empty key.
        if (!dmAws->s3Service_1 && !dmAws->CONECT_S3Service(true, TdmAws::kCredentialsFileName)) {
            setConnected(false, QString());
            return false;
        }
        // The check runs through runCloudWork and fills connected and endPoint through the
        // reference capture.
        runCloudWork(this, [&] { connected = dmAws->CONECT_S3Service_Check(QString(), QString(), endPoint); });
    } catch (...) {
        setConnected(false, QString());
        throw;
    }
    // True means a test ran: refused keys still give true with a grey panel, so only the
    // no-account case makes callers show kNoAccountSaved.
    setConnected(connected, endPoint);
    return true;
}

void TfmBkSetupS3::sb_AWS_ConectClick() {
    guardCloudAction(this, [this] {
        // A failed test is already shown by the panel; only the no-account case needs a message.
        if (!CheckAwsConnection())
            MessageBox::information(this, kNoAccountSaved);
    });
}

bool TfmBkSetupS3::sb_bucketClick() {
    // Cleared first, so a failed listing leaves lvBuckets empty, and checkTargetPage will fetch
    // again next time.
    lvBuckets->clear();
    if (!CheckAwsConnection()) {
        MessageBox::information(this, kNoAccountSaved);
        return false;
    }
    if (!dmAws || !dmAws->s3Service_1)
        return false;
    // The connection data is copied out of the service before the work starts; the client itself
    // is built inside the work.
    const S3ConnectionInfo connection = dmAws->s3Service_1->ConnectionInfo();
    std::optional<QList<S3BucketEntry>> buckets;
    S3ResponseInfo info;
    runCloudWork(this, [&] {
        S3StorageService client(connection);
        buckets = client.ListBuckets(&info);
    });
    // An empty optional means the listing was refused; info.StatusMessage carries the reason into
    // the message.
    if (!buckets) {
        MessageBox::critical(this, refusalText(QStringLiteral("バケットの一覧を取得できません"), info.StatusMessage));
        return false;
    }
    fillBucketRows(lvBuckets, *buckets);
    return true;
}

void TfmBkSetupS3::lvBucketsDblClick() {
    // The bucket is the selected row of lvBuckets, not the text of lbl_BucketName.
    const QString bucket = CurrentBucketName();
    if (bucket.isEmpty())
        return;
    // Objects are cleared before the request, so a failed listing leaves the right side empty.
    lvObjects->clear();
    guardCloudAction(this, [&] {
        const auto connection = sharedConnection(this);
        if (!connection)
            return;
        std::optional<QList<S3ObjectEntry>> objects;
        S3ResponseInfo info;
        runCloudWork(this, [&] {
            S3StorageService client(*connection);
            objects = client.GetBucket(bucket, &info);
        });
        if (!objects) {
            MessageBox::critical(
                this, refusalText(QStringLiteral("バケット %1 を一覧できません").arg(bucket), info.StatusMessage));
            return;
        }
        fillObjectRows(lvObjects, *objects);
        // Only a bucket that was listed successfully is copied into the bucket field, so
        // double-clicking is a way to choose the target.
        lbl_BucketName->setText(bucket);
    });
}

// Pictures open in the picture window; other objects are not fetched, as nothing would be done with them.
void TfmBkSetupS3::lvObjectsDblClick() {
    const QString key = selectedCaption(lvObjects);
    const QString bucket = CurrentBucketName();
    // Keys that isPictureKey rejects return before any request is made.
    if (key.isEmpty() || !isPictureKey(key))
        return;
    guardCloudAction(this, [&] {
        const auto connection = sharedConnection(this);
        if (!connection)
            return;
        // headObject reads the size first, so an object one byte over kPictureFetchLimit only gets
        // the size message and is never downloaded.
        const auto properties = headObject(this, *connection, bucket, key);
        if (!properties)
            return;
        if (properties->Size > kPictureFetchLimit) {
            MessageBox::information(this, QStringLiteral("%1\r\nファイルサイズ=%2 は大きすぎて表示できません")
                                              .arg(shownName(key))
                                              .arg(properties->Size));
            return;
        }
        const auto bytes = fetchObject(this, *connection, bucket, key);
        // When the fetch returns no bytes, no picture window is shown.
        if (bytes)
            TfmPicture::instance()->ShowPicture(key, *bytes);
    });
}

void TfmBkSetupS3::FileListBox1Click(const QString& path) {
    // The full path is kept for the upload, while the field shows only shownName's form of it.
    m_sourceFile = path;
    lbl_source_File->setText(shownName(path));
}

void TfmBkSetupS3::sb_uploadClick() {
    const QString path = m_sourceFile;
    if (path.isEmpty()) {
        MessageBox::information(this, kNoUploadFile);
        return;
    }
    const QString folder = lbl_FolderName->text();
    // The key is the folder field, a slash and the file name: folder photos and path C:/a/b.jpg
    // give photos/b.jpg, and an empty folder gives b.jpg.
    const QString key = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QFileInfo(path).fileName();
    // The target bucket is the selected row of lvBuckets, not the bucket field.
    const QString bucket = CurrentBucketName();
    guardCloudAction(this, [&] {
        const auto connection = sharedConnection(this);
        if (!connection)
            return;
        bool stored = false;
        S3ResponseInfo info;
        // Streamed from the file: a large file is never held in memory.
        runCloudWork(this, [&] {
            S3StorageService client(*connection);
            // Every upload is sent with the same fixed content-type entry, whatever the file's
            // kind.
            stored = client.UploadFile(bucket, key, path, {QStringLiteral("Content-type=text/plain")}, &info);
        });
        if (!stored)
            MessageBox::critical(
                this, refusalText(QStringLiteral("オブジェクト %1 をアップロードできません").arg(shownName(key)),
                                  info.StatusMessage));
    });
    // The object list is refreshed after the upload whether or not it succeeded; with no bucket
    // selected this returns at once.
    lvBucketsDblClick();
}

void TfmBkSetupS3::sb_AcountSetupClick() {
    // The account dialog runs modally; the connection is not re-tested afterwards, which the aws
    // button does on request.
    TfmAwsAcount::instance()->exec();
}

// --- Edit, checks, completion ----------------------------------------------------------------------------------

void TfmBkSetupS3::fillForEdit(int index, const TDirBuckupInfo& info, const QStringList& exclusions) {
    // Now_Pro records which profile is being edited; the bucket and folder come from the parsed
    // profile.
    Now_Pro = index;
    lbl_BucketName->setText(info.BucketName);
    lbl_FolderName->setText(info.BucketDir);
    fillSourceForEdit(info, exclusions);
}

bool TfmBkSetupS3::checkBucket(bool compareWithSource) {
    const QString bucket = lbl_BucketName->text();
    // Checks in order: empty field, then equal to the source directory (only when asked), then
    // present in lvBuckets with letter case counting.
    if (bucket.isEmpty())
        return fail(WizardText::kTargetEmpty);
    if (compareWithSource && bucket == FromDir_Edit->text())
        return fail(WizardText::kSameDirectory);
    if (!IsBucketListed(bucket))
        return fail(kBucketNotListed);
    return true;
}

bool TfmBkSetupS3::checkTargetPage() {
    // An empty bucket list means none has been fetched yet, and checkBucket could not pass against
    // it, so the list is fetched first.
    if (lvBuckets->topLevelItemCount() == 0) {
        // A listing that could not be made has said why; the bucket checks would only add to it.
        bool listed = false;
        guardCloudAction(this, [this, &listed] { listed = sb_bucketClick(); });
        if (!listed)
            return false;
    }
    return checkBucket(true);
}

QString TfmBkSetupS3::composeDefinition() const {
    // Cloud profiles have no group, so an empty group and an empty list are passed; the folder
    // field supplies the optional path inside the bucket.
    return composeProfileDefinition(ProfileKind::Cloud, profileMode(), FromDir_Edit->text(), lbl_BucketName->text(),
                                    lbl_FolderName->text(), Ext_Edit->text(), QString(), {});
}

void TfmBkSetupS3::sbOKClick() {
    if (sourceMode() == 0) {
        // Directory mode compares the bucket with the source directory; file mode skips that
        // comparison and checks the file list instead.
        if (!checkSourceDirectory() || !checkBucket(true))
            return;
    } else {
        if (!checkSourceFiles() || !checkBucket(false))
            return;
    }
    // The name is checked last; if the store fails, the dialog stays open.
    if (!checkName())
        return;
    if (!storeEditedProfile(BkName_Edit->text(), composeDefinition()))
        return;
    accept();
}
