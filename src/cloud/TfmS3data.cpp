#include "cloud/TfmS3data.h"

#include "cloud/CloudWork.h"
#include "cloud/ObjectTransfer.h"
#include "cloud/S3ReportList.h"
#include "cloud/TfmPicture.h"
#include "settings/WindowPlacement.h"
#include "settings/WindowPosition.h"
#include "ui/CaptionedEdit.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/PanelStatusBar.h"
#include "ui/SharedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

TfmS3data::TfmS3data(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("fmS3data"));
    setWindowTitle(QStringLiteral("パケットデータ"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 0);
    const CaptionedEdit bucket =
        makeCaptionedEdit(this, "lbl_BucketName", QStringLiteral("保存先バケット名"),
                          QStringLiteral("2.コピー先のディレクトリを指定してください(ダブルクリック)"));
    lbl_BucketName = bucket.edit;
    bucket.box->setFixedWidth(320);
    top->addWidget(bucket.box, 0, Qt::AlignBottom);
    dir_CheckBox = new QCheckBox(QStringLiteral("フォルダー名で名寄せ"), this);
    dir_CheckBox->setObjectName(QStringLiteral("dir_CheckBox"));
    top->addSpacing(16);
    top->addWidget(dir_CheckBox, 0, Qt::AlignBottom);
    Combo_FolderName = new QComboBox(this);
    Combo_FolderName->setObjectName(QStringLiteral("Combo_FolderName"));
    Combo_FolderName->setEditable(true);
    Combo_FolderName->setInsertPolicy(QComboBox::NoInsert);
    Combo_FolderName->setMinimumWidth(240);
    top->addWidget(Combo_FolderName, 0, Qt::AlignBottom);
    top->addStretch(1);
    layout->addLayout(top);

    lvObjects = makeObjectList(this, "lvObjects");
    layout->addWidget(lvObjects, 1);
    StatusBar1 = new PanelStatusBar(this, "StatusBar1", {140, 0});
    layout->addWidget(StatusBar1);

    // No title, filter or default name: the user names the file.
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);

    resize(1000, 560);
    lvObjectsChange();

    connect(dir_CheckBox, &QCheckBox::clicked, this, &TfmS3data::dir_CheckBoxClick);
    // A chosen folder, or one typed and confirmed with Enter: each lists the bucket, not every keystroke.
    connect(Combo_FolderName, &QComboBox::activated, this, &TfmS3data::Combo_FolderNameChange);
    connect(Combo_FolderName->lineEdit(), &QLineEdit::returnPressed, this, &TfmS3data::Combo_FolderNameChange);
    connect(lvObjects, &QTreeWidget::itemSelectionChanged, this, &TfmS3data::lvObjectsChange);
    connect(lvObjects->model(), &QAbstractItemModel::rowsInserted, this, &TfmS3data::lvObjectsChange);
    connect(lvObjects->model(), &QAbstractItemModel::rowsRemoved, this, &TfmS3data::lvObjectsChange);
    connect(lvObjects->model(), &QAbstractItemModel::modelReset, this, &TfmS3data::lvObjectsChange);
    connect(lvObjects, &QTreeWidget::itemDoubleClicked, this, &TfmS3data::lvObjectsDblClick);
}

TfmS3data* TfmS3data::instance() {
    static QPointer<TfmS3data> window;
    if (!window) {
        window = new TfmS3data;
        RestoreWindowPosition(window, DefaultPlacementRect);
        RegisterSharedDialog(window);
    }
    return window;
}

void TfmS3data::VIEW_PUCKET_DATA(const QString& qBucketName, const QString& qBucketDir, bool CK_Folder) {
    lbl_BucketName->setText(qBucketName);
    Combo_FolderName->setCurrentText(qBucketDir);
    const QString bucket = lbl_BucketName->text();
    const QString folder = qBucketDir;
    lvObjects->clear();
    dir_CheckBox->setChecked(CK_Folder);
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
        fillObjectRows(lvObjects, *objects, CK_Folder ? &folder : nullptr);
    });
}

void TfmS3data::dir_CheckBoxClick() {
    VIEW_PUCKET_DATA(lbl_BucketName->text(), Combo_FolderName->currentText(), dir_CheckBox->isChecked());
}

void TfmS3data::Combo_FolderNameChange() {
    if (dir_CheckBox->isChecked())
        VIEW_PUCKET_DATA(lbl_BucketName->text(), Combo_FolderName->currentText(), true);
}

void TfmS3data::lvObjectsChange() {
    const QList<QTreeWidgetItem*> selected = lvObjects->selectedItems();
    const int position = selected.isEmpty() ? 0 : lvObjects->indexOfTopLevelItem(selected.first()) + 1;
    StatusBar1->setPanelText(0, QStringLiteral("%1/%2").arg(position).arg(lvObjects->topLevelItemCount()));
}

void TfmS3data::lvObjectsDblClick() {
    const QString key = selectedCaption(lvObjects);
    if (key.isEmpty())
        return;
    const QString bucket = lbl_BucketName->text();
    guardCloudAction(this, [&] {
        const auto connection = sharedConnection(this);
        if (!connection)
            return;
        // The size first: neither a picture nor a download holds more than it must in memory.
        const auto properties = headObject(this, *connection, bucket, key);
        if (!properties)
            return;
        if (isPictureKey(key) && properties->Size <= kPictureFetchLimit) {
            const auto bytes = fetchObject(this, *connection, bucket, key);
            if (bytes)
                TfmPicture::instance()->ShowPicture(key, *bytes);
            return;
        }
        offerDownload(bucket, key, properties->Size);
    });
}

void TfmS3data::offerDownload(const QString& bucket, const QString& key, qint64 size) {
    const QString question = key + QStringLiteral("\r\n") + QStringLiteral("ファイルサイズ=") + QString::number(size) +
                             QStringLiteral("をダウンロードしますか？ ");
    if (MessageBox::question(this, question) != QMessageBox::Yes)
        return;
    const QString path = ExecFileDialog(SaveDialog1);
    if (path.isEmpty())
        return;
    const auto connection = sharedConnection(this);
    if (!connection)
        return;
    if (downloadObject(this, *connection, bucket, key, path, size))
        MessageBox::information(this, path + QStringLiteral("\r\n") + QStringLiteral("ファイルを保存しました"));
}
