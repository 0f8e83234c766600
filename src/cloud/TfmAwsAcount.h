#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class PanelStatusBar;

// The account dialog (component name fmAwsAcount): enter, test, save and read back the S3 keys, and show
// their scrambled forms. Created on first use, kept, and on top of the other windows.
class TfmAwsAcount : public QDialog {
    Q_OBJECT

public:
    explicit TfmAwsAcount(QWidget* parent = nullptr);

    // The program's one dialog, created and placed on first use.
    static TfmAwsAcount* instance();

    QLineEdit* lbl_AccountName = nullptr;
    QLineEdit* lbl_AccountKey = nullptr;
    QLineEdit* lbl_SecretOwnerKey = nullptr;
    QLineEdit* lbl_AccountName_encord = nullptr;
    QLineEdit* lbl_AccountKey_encord = nullptr;
    QCheckBox* charView_CheckBox = nullptr;
    QPushButton* sb_ReadIni = nullptr;
    QPushButton* sb_SaveIni = nullptr;
    QPushButton* Cancel_Btn = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    PanelStatusBar* StatusBar1 = nullptr;

    void sb_ReadIniClick();
    void sb_SaveIniClick();
    void Button1Click();
    void Button2Click();
    void charView_CheckBoxClick();

private:
    bool ownerKeyGiven();
    void showSaveOutcome(const QString& text);
};
