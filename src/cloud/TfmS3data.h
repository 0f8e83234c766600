#pragma once

#include "cloud/S3StorageService.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;
class QTimer;
class QTreeWidget;
class PanelStatusBar;

// The bucket viewer (component name fmS3data): the objects of a cloud profile's bucket through the shared
// connection, optionally of one folder; pictures open in the picture window, other objects can be downloaded.
// Created on first use, kept, and not modal.
// A listing runs on a worker thread while the window stays usable and closable; one that takes longer than a
// moment shows a busy line with "中止". A new listing (another profile, the folder filter) replaces the one in
// flight, whose request is stopped and whose result is dropped: the window shows one bucket only.
class TfmS3data : public QWidget {
    Q_OBJECT

public:
    explicit TfmS3data(QWidget* parent = nullptr);
    ~TfmS3data() override;

    // The program's one viewer, created and placed on first use.
    static TfmS3data* instance();

    QLineEdit* lbl_BucketName = nullptr;
    QCheckBox* dir_CheckBox = nullptr;
    QComboBox* Combo_FolderName = nullptr;
    QTreeWidget* lvObjects = nullptr;
    PanelStatusBar* StatusBar1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    // The busy line over the list: its text and the button that stops the listing.
    QWidget* BusyPanel = nullptr;
    QLabel* BusyText = nullptr;
    QPushButton* BusyCancel = nullptr;

    // How long a listing runs before the busy line shows.
    static constexpr int kBusyDelayMs = 1000;

    // Shows one bucket, with CK_Folder only the objects whose key holds the folder and "/". Returns at once;
    // the rows follow when the listing is done (listingDone).
    void VIEW_PUCKET_DATA(const QString& qBucketName, const QString& qBucketDir, bool CK_Folder);
    // True while the bucket shown is still being listed.
    bool isListing() const { return m_current != nullptr; }
    // Listings whose requests have not ended yet, replaced and stopped ones included.
    int listingsInFlight() const { return m_inFlight; }
    // Stops the listing under way; the list stays empty.
    void cancelListing();

    void dir_CheckBoxClick();
    void Combo_FolderNameChange();
    void lvObjectsChange();
    void lvObjectsDblClick();

signals:
    // The listing of the bucket shown has ended: rows filled, refusal shown, or stopped.
    void listingDone();

protected:
    // Closing the window stops its listing.
    void closeEvent(QCloseEvent* event) override;

private:
    struct Listing;
    void listingFinished(const std::shared_ptr<Listing>& listing);
    void offerDownload(const QString& bucket, const QString& key, qint64 size);

    std::shared_ptr<Listing> m_current;
    int m_inFlight = 0;
    QTimer* m_busyTimer = nullptr;
    // Where the save dialog opens: the folder of the last download, at first the user's download folder.
    QString m_saveFolder;
};
