/*
 * Lists a bucket's objects on a worker thread and lets the user open pictures or download other
 * objects. VIEW_PUCKET_DATA resets the view, builds a shared Listing and starts a QThread that
 * runs GetBucket with that listing's stop flag. The thread queues listingFinished back to the
 * window, which reaps the thread and fills rows only if that listing is still m_current.
 * cancelListing raises the stop flag and drops m_current, so a late answer is discarded;
 * m_inFlight counts threads not yet reaped. A double-click reads the object's size first, then
 * either shows a small picture or offers a download.
 */
#include "cloud/TfmS3data.h"

#include "cloud/CloudWork.h"
#include "cloud/ObjectTransfer.h"
#include "cloud/S3ReportList.h"
#include "cloud/TfmPicture.h"
#include "settings/AppError.h"
#include "settings/WindowPlacement.h"
#include "settings/WindowPosition.h"
#include "ui/CaptionedEdit.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/PanelStatusBar.h"
#include "ui/SharedDialogs.h"
#include "ui/ShownText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

// One listing of a bucket: what was asked, the worker that asks it, and what came back.
struct TfmS3data::Listing {
    QString bucket;
    QString folder;
    bool ckFolder = false;
    // Atomic because the worker's client reads it while the GUI thread sets it in cancelListing.
    std::atomic<bool> stop{false};
    // Parented to the window and deleted either in listingFinished or in the destructor.
    QThread* thread = nullptr;
    // Stays empty when GetBucket returns nothing; listingFinished then reports info.StatusMessage
    // as a refusal.
    std::optional<QList<S3ObjectEntry>> objects;
    S3ResponseInfo info;
    QString error; // a failure of the request itself (no network, stopped)
};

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

    BusyPanel = new QWidget(this);
    BusyPanel->setObjectName(QStringLiteral("BusyPanel"));
    auto* busy = new QHBoxLayout(BusyPanel);
    busy->setContentsMargins(8, 0, 8, 0);
    BusyText = new QLabel(BusyPanel);
    BusyText->setObjectName(QStringLiteral("BusyText"));
    BusyCancel = new QPushButton(QStringLiteral("中止"), BusyPanel);
    BusyCancel->setObjectName(QStringLiteral("BusyCancel"));
    busy->addWidget(BusyText, 1);
    busy->addWidget(BusyCancel);
    BusyPanel->hide();
    layout->addWidget(BusyPanel);
    m_busyTimer = new QTimer(this);
    m_busyTimer->setSingleShot(true);
    // Single-shot, and wired to BusyPanel::show below. The busy line appears only when a listing
    // is still running after kBusyDelayMs (1000 ms); both stop paths stop the timer first.
    m_busyTimer->setInterval(kBusyDelayMs);

    lvObjects = makeObjectList(this, "lvObjects");
    layout->addWidget(lvObjects, 1);
    StatusBar1 = new PanelStatusBar(this, "StatusBar1", {140, 0});
    layout->addWidget(StatusBar1);

    // No title or filter; each download sets the folder and the object's name.
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);

    resize(1000, 560);
    // Sets the position panel to "0/0" before any rows exist.
    lvObjectsChange();

    // Wired to clicked, not toggled, because setChecked in VIEW_PUCKET_DATA does not emit clicked.
    // A programmatic change therefore does not start a second listing.
    connect(dir_CheckBox, &QCheckBox::clicked, this, &TfmS3data::dir_CheckBoxClick);
    // A chosen folder, or one typed and confirmed with Enter: each lists the bucket, not every keystroke.
    connect(Combo_FolderName, &QComboBox::activated, this, &TfmS3data::Combo_FolderNameChange);
    connect(Combo_FolderName->lineEdit(), &QLineEdit::returnPressed, this, &TfmS3data::Combo_FolderNameChange);
    connect(lvObjects, &QTreeWidget::itemSelectionChanged, this, &TfmS3data::lvObjectsChange);
    // Insertions, removals and clear() change the row count without always changing the selection,
    // so each of them also refreshes the "n/total" panel.
    connect(lvObjects->model(), &QAbstractItemModel::rowsInserted, this, &TfmS3data::lvObjectsChange);
    connect(lvObjects->model(), &QAbstractItemModel::rowsRemoved, this, &TfmS3data::lvObjectsChange);
    connect(lvObjects->model(), &QAbstractItemModel::modelReset, this, &TfmS3data::lvObjectsChange);
    connect(lvObjects, &QTreeWidget::itemDoubleClicked, this, &TfmS3data::lvObjectsDblClick);
    connect(m_busyTimer, &QTimer::timeout, BusyPanel, &QWidget::show);
    connect(BusyCancel, &QPushButton::clicked, this, &TfmS3data::cancelListing);
}

// Program end: requests still under way are stopped and waited for, as they write into this window's listings.
TfmS3data::~TfmS3data() {
    // Each worker captures this for its queued call back. Every thread still parented here is
    // therefore waited for before the window goes away. Threads already reaped in listingFinished
    // were deleted, and so are no longer children.
    cancelListing();
    for (QThread* thread : findChildren<QThread*>(Qt::FindDirectChildrenOnly)) {
        thread->wait();
        delete thread;
    }
}

TfmS3data* TfmS3data::instance() {
    static QPointer<TfmS3data> window;
    if (!window) {
        window = new TfmS3data;
        RestoreWindowPosition(window, DefaultPlacementRect);
        registerSharedDialog(window);
    }
    return window;
}

void TfmS3data::VIEW_PUCKET_DATA(const QString& qBucketName, const QString& qBucketDir, bool CK_Folder) {
    // The listing in flight is for a bucket no longer shown.
    cancelListing();
    lbl_BucketName->setText(qBucketName);
    // setCurrentText fires neither activated nor returnPressed, so filling the combo does not
    // re-list.
    Combo_FolderName->setCurrentText(qBucketDir);
    lvObjects->clear();
    StatusBar1->setPanelText(1, QString());
    dir_CheckBox->setChecked(CK_Folder);

    auto listing = std::make_shared<Listing>();
    listing->bucket = lbl_BucketName->text();
    listing->folder = qBucketDir;
    listing->ckFolder = CK_Folder;
    std::optional<S3ConnectionInfo> connection;
    // A missing connection still emits listingDone, so anything waiting for the listing is
    // released. m_current stays null because cancelListing just cleared it.
    guardCloudAction(this, [&] { connection = sharedConnection(this); });
    if (!connection) {
        emit listingDone();
        return;
    }
    m_current = listing;
    // The worker holds the listing, not the window: a replaced listing still has somewhere to put its answer.
    listing->thread = QThread::create([this, listing, connection = *connection] {
        try {
            S3StorageService client(connection);
            client.SetStopFlag(&listing->stop);
            listing->objects = client.GetBucket(listing->bucket, &listing->info);
        } catch (const AppError& error) {
            listing->error = error.text();
        } catch (const std::exception& error) {
            listing->error = QString::fromLocal8Bit(error.what());
        }
        // Queued to this, so listingFinished runs on the window's thread, where widgets and
        // m_current may be touched.
        QMetaObject::invokeMethod(
            this, [this, listing] { listingFinished(listing); }, Qt::QueuedConnection);
    });
    // Parenting lets the destructor find threads that have not been reaped yet.
    listing->thread->setParent(this);
    // Incremented once per started thread and decremented only in listingFinished, so stopped and
    // replaced listings are still counted until their threads end.
    ++m_inFlight;
    BusyText->setText(QStringLiteral("バケット %1 の一覧を取得しています…").arg(listing->bucket));
    m_busyTimer->start();
    listing->thread->start();
}

void TfmS3data::cancelListing() {
    m_busyTimer->stop();
    BusyPanel->hide();
    if (!m_current)
        return;
    // The request is only asked to stop. The thread keeps running until GetBucket returns, and its
    // queued result then fails the m_current check.
    m_current->stop = true;
    m_current.reset();
    StatusBar1->setPanelText(1, QStringLiteral("一覧の取得を中止しました"));
    emit listingDone();
}

void TfmS3data::listingFinished(const std::shared_ptr<Listing>& listing) {
    // The worker's last act was to post this call, so wait() only covers the thread's return.
    listing->thread->wait();
    delete listing->thread;
    listing->thread = nullptr;
    --m_inFlight;
    // Identity comparison of the shared pointers: a listing that was replaced or cancelled no
    // longer matches m_current.
    if (listing != m_current)
        return; // replaced or stopped: its rows belong to no bucket shown
    m_current.reset();
    m_busyTimer->stop();
    BusyPanel->hide();
    // A request failure is reported first, then a refusal with the service's status message.
    // Otherwise the rows are filled, filtered by folder only when ckFolder was set.
    if (!listing->error.isEmpty()) {
        MessageBox::critical(this, listing->error);
    } else if (!listing->objects) {
        MessageBox::critical(this, refusalText(QStringLiteral("バケット %1 を一覧できません").arg(listing->bucket),
                                               listing->info.StatusMessage));
    } else {
        fillObjectRows(lvObjects, *listing->objects, listing->ckFolder ? &listing->folder : nullptr);
    }
    emit listingDone();
}

void TfmS3data::closeEvent(QCloseEvent* event) {
    cancelListing();
    StatusBar1->setPanelText(1, QString());
    QWidget::closeEvent(event);
}

void TfmS3data::dir_CheckBoxClick() {
    VIEW_PUCKET_DATA(lbl_BucketName->text(), Combo_FolderName->currentText(), dir_CheckBox->isChecked());
}

// Without the folder filter the folder does not change which rows are shown, so no new listing is
// needed.
void TfmS3data::Combo_FolderNameChange() {
    if (dir_CheckBox->isChecked())
        VIEW_PUCKET_DATA(lbl_BucketName->text(), Combo_FolderName->currentText(), true);
}

void TfmS3data::lvObjectsChange() {
    const QList<QTreeWidgetItem*> selected = lvObjects->selectedItems();
    // The position is 1-based and 0 with no selection. With the third of ten rows selected the
    // panel reads "3/10".
    const int position = selected.isEmpty() ? 0 : lvObjects->indexOfTopLevelItem(selected.first()) + 1;
    StatusBar1->setPanelText(0, QStringLiteral("%1/%2").arg(position).arg(lvObjects->topLevelItemCount()));
}

void TfmS3data::lvObjectsDblClick() {
    const QString key = selectedCaption(lvObjects);
    // A double-click on empty space or on a row without a caption does nothing.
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
        // Only keys isPictureKey accepts and whose size is at most kPictureFetchLimit are fetched
        // into memory and shown. Larger pictures and all other objects go to the download offer.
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
    const QString question = shownName(key) + QStringLiteral("\r\n") + QStringLiteral("ファイルサイズ=") +
                             QString::number(size) + QStringLiteral("をダウンロードしますか？ ");
    if (MessageBox::question(this, question) != QMessageBox::Yes)
        return;
    // The user's download folder (home without one) at first, then the folder of the last download, and the
    // object's own name.
    if (m_saveFolder.isEmpty() || !QDir(m_saveFolder).exists()) {
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        m_saveFolder = !downloads.isEmpty() && QDir(downloads).exists() ? downloads : QDir::homePath();
    }
    SaveDialog1->setDirectory(m_saveFolder);
    // The file name is the part of the key after its last "/": "photos/summer/a.jpg" gives
    // "a.jpg". A key without "/" has lastIndexOf −1, so mid(0) keeps the whole key.
    SaveDialog1->selectFile(key.mid(key.lastIndexOf(QLatin1Char('/')) + 1));
    const QString path = execFileDialog(SaveDialog1);
    if (path.isEmpty())
        return;
    // The folder is remembered as soon as a path is chosen, even if the download that follows
    // fails.
    m_saveFolder = QFileInfo(path).absolutePath();
    const auto connection = sharedConnection(this);
    if (!connection)
        return;
    if (downloadObject(this, *connection, bucket, key, path, size))
        MessageBox::information(this,
                                shownName(path) + QStringLiteral("\r\n") + QStringLiteral("ファイルを保存しました"));
}
