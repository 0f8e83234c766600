#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QTreeWidget;
class PanelStatusBar;

// The bucket viewer (component name fmS3data): the objects of a cloud profile's bucket through the shared
// connection, optionally of one folder; pictures open in the picture window, other objects can be downloaded.
// Created on first use, kept, and not modal.
class TfmS3data : public QWidget {
    Q_OBJECT

public:
    explicit TfmS3data(QWidget* parent = nullptr);

    // The program's one viewer, created and placed on first use.
    static TfmS3data* instance();

    QLineEdit* lbl_BucketName = nullptr;
    QCheckBox* dir_CheckBox = nullptr;
    QComboBox* Combo_FolderName = nullptr;
    QTreeWidget* lvObjects = nullptr;
    PanelStatusBar* StatusBar1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;

    // Shows one bucket, with CK_Folder only the objects whose key holds the folder and "/".
    void VIEW_PUCKET_DATA(const QString& qBucketName, const QString& qBucketDir, bool CK_Folder);

    void dir_CheckBoxClick();
    void Combo_FolderNameChange();
    void lvObjectsChange();
    void lvObjectsDblClick();

private:
    void offerDownload(const QString& bucket, const QString& key, qint64 size);
};
