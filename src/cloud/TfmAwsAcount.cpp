/*
 * The account dialog: three typed fields (access key, secret key, owner key) and two fields with
 * the keys as the file stores them. Reading fills all five from the credentials file through
 * dmAws. Saving first tests the typed keys with a bucket listing on a worker thread, asks for
 * confirmation, and then writes them. If they are not saved, it puts back the account name and key
 * the shared connection had before. The two scramble buttons convert between the plain and stored
 * forms with the owner key, locally and without the file.
 */
#include "cloud/TfmAwsAcount.h"

#include "cloud/CloudWork.h"
#include "cloud/CredentialScramble.h"
#include "cloud/TdmAws.h"
#include "settings/AppError.h"
#include "settings/WindowPlacement.h"
#include "settings/WindowPosition.h"
#include "ui/CaptionedEdit.h"
#include "ui/MessageBox.h"
#include "ui/PanelStatusBar.h"
#include "ui/SharedDialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString kEmptyKeysText =
    QStringLiteral("AccountName(AccessKey) と AccountKey(SecretAccessKey) を入力してください");
const QString kEmptyOwnerKeyText =
    QStringLiteral("SecretOwnerKey が未入力です。\r\nアカウント情報を暗号化するためのキーを入力してください");

} // namespace

TfmAwsAcount::TfmAwsAcount(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmAwsAcount"));
    setWindowTitle(QStringLiteral("アカウント設定"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Masked characters show as "*".
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    auto* layout = new QVBoxLayout(this);
    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(12, 12, 12, 8);
    fields->setSpacing(8);
    // Builds one captioned field and returns only its line edit, so the lbl_ members are edits,
    // not labels.
    auto add = [&](const char* name, const QString& label, const QString& hint, bool masked) {
        const CaptionedEdit e = makeCaptionedEdit(this, name, label, hint);
        e.label->setWordWrap(false); // the owner key's long caption on one line, as designed
        if (masked)
            e.edit->setEchoMode(QLineEdit::Password);
        fields->addWidget(e.box);
        return e.edit;
    };
    // The access key is masked as well; charView_CheckBox later switches the three masked fields
    // together.
    lbl_AccountName = add("lbl_AccountName", QStringLiteral("AccountName(AccessKey)"), QString(), true);
    charView_CheckBox = new QCheckBox(QStringLiteral("文字表示"), this);
    charView_CheckBox->setObjectName(QStringLiteral("charView_CheckBox"));
    fields->addWidget(charView_CheckBox);
    lbl_AccountKey = add("lbl_AccountKey", QStringLiteral("AccountKey(SecretAccessKey)"), QString(), true);
    lbl_SecretOwnerKey =
        add("lbl_SecretOwnerKey",
            QStringLiteral("SecretOwnerKey(暗号化するためのキーです半角英文字＋数字の組み合わせで10文字"
                           "以上にして下さい)"),
            QStringLiteral("ここにはオーナーIDを入力して下さい"), true);
    lbl_AccountName_encord = add("lbl_AccountName_encord", QStringLiteral("EncordedAccountName"), QString(), false);
    lbl_AccountKey_encord = add("lbl_AccountKey_encord", QStringLiteral("EncodedSecretKey"), QString(), false);
    layout->addLayout(fields);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 4);
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // With autoDefault off, no button becomes the dialog's default when it gets focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    sb_ReadIni = button("sb_ReadIni", QStringLiteral("接続情報読込"));
    sb_SaveIni = button("sb_SaveIni", QStringLiteral("接続情報保存"));
    Cancel_Btn = button("Cancel_Btn", QStringLiteral("閉じる"));
    Button1 = button("Button1", QStringLiteral("暗号化"));
    Button2 = button("Button2", QStringLiteral("復号化"));
    layout->addLayout(buttons);

    // Panel 1 of this bar carries the save outcome shown by showSaveOutcome.
    StatusBar1 = new PanelStatusBar(this, "StatusBar1", {120, 0});
    layout->addWidget(StatusBar1);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(760, 470);

    connect(sb_ReadIni, &QPushButton::clicked, this, &TfmAwsAcount::sb_ReadIniClick);
    connect(sb_SaveIni, &QPushButton::clicked, this, &TfmAwsAcount::sb_SaveIniClick);
    connect(Cancel_Btn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, &TfmAwsAcount::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfmAwsAcount::Button2Click);
    connect(charView_CheckBox, &QCheckBox::clicked, this, &TfmAwsAcount::charView_CheckBoxClick);
}

TfmAwsAcount* TfmAwsAcount::instance() {
    // QPointer becomes null when the dialog is destroyed, so the next call builds a new one and
    // restores its position again.
    static QPointer<TfmAwsAcount> dialog;
    if (!dialog) {
        dialog = new TfmAwsAcount;
        RestoreWindowPosition(dialog, DefaultPlacementRect);
        registerSharedDialog(dialog);
    }
    return dialog;
}

void TfmAwsAcount::sb_ReadIniClick() {
    if (!dmAws)
        return;
    guardCloudAction(this, [this] {
        // With true, the keys are unscrambled with the stored owner key and the stored texts also
        // fill the two lower fields.
        const TCredentialTexts t = dmAws->ReadCredentials(true, TdmAws::kCredentialsFileName);
        lbl_AccountName->setText(t.AccessKey);
        lbl_AccountKey->setText(t.SecretAccessKey);
        lbl_SecretOwnerKey->setText(t.SecretOnerKey);
        lbl_AccountName_encord->setText(t.StoredAccessKey);
        lbl_AccountKey_encord->setText(t.StoredSecretAccessKey);
    });
}

// Only emptiness is checked here; CONECT_S3Service_Save throws for blanks at the ends or control
// codes.
bool TfmAwsAcount::ownerKeyGiven() {
    if (!lbl_SecretOwnerKey->text().isEmpty())
        return true;
    MessageBox::information(this, kEmptyOwnerKeyText);
    lbl_SecretOwnerKey->setFocus();
    return false;
}

void TfmAwsAcount::sb_SaveIniClick() {
    // Clears the last outcome, so an early return leaves no stale message.
    StatusBar1->setPanelText(1, QString());
    if (!dmAws)
        return;
    // Empty fields would test (and then save) whatever keys the shared connection holds.
    if (lbl_AccountName->text().isEmpty() || lbl_AccountKey->text().isEmpty()) {
        MessageBox::information(this, kEmptyKeysText);
        return;
    }
    if (!ownerKeyGiven())
        return;
    const QString accessKey = lbl_AccountName->text();
    const QString secretKey = lbl_AccountKey->text();
    const QString ownerKey = lbl_SecretOwnerKey->text();
    // Keys that are not saved are not kept in use either: the viewer and the next run go on with the stored ones.
    const QString previousName = dmAws->AmazonConnectionInfo1.AccountName;
    const QString previousKey = dmAws->AmazonConnectionInfo1.AccountKey;
    bool saved = false;
    // Runs on every exit of this method: a refused check, a "No" answer, or the rethrown save
    // error. Each of these drops the client built on the tested keys and restores the earlier
    // pair.
    const auto forgetUnsaved = qScopeGuard([&] {
        if (!saved && dmAws)
            dmAws->ForgetTestedKeys(previousName, previousKey);
    });
    guardCloudAction(this, [&] {
        QString endPoint;
        bool accepted = false;
        // The listing runs off the window's thread. On refusal, endPoint holds the service's
        // reason instead of the endpoint.
        runCloudWork(this, [&] { accepted = dmAws->CONECT_S3Service_Check(accessKey, secretKey, endPoint); });
        if (!accepted) {
            MessageBox::critical(this, QStringLiteral("このアカウント情報では接続できません    ") + endPoint);
            return;
        }
        // s3Service_1 is the client the check just installed, so the question names the endpoint
        // and account of the tested keys.
        const QString question = QStringLiteral("登録しますか？ \r\n") + dmAws->s3Service_1->StorageEndpoint() +
                                 QStringLiteral("\r\n") + dmAws->s3Service_1->ConnectionInfo().AccountName;
        if (MessageBox::question(this, question) != QMessageBox::Yes)
            return;
        try {
            dmAws->CONECT_S3Service_Save(TdmAws::kCredentialsFileName, accessKey, secretKey, ownerKey);
        } catch (const AppError&) {
            // The failure is shown in the status bar and rethrown to guardCloudAction; saved stays
            // false, so the guard restores the earlier keys.
            showSaveOutcome(QStringLiteral("アカウント情報を保存できませんでした"));
            throw;
        }
        // Set only after the file was written, so the guard then keeps the new keys in use.
        saved = true;
        showSaveOutcome(TdmAws::CredentialsFile(TdmAws::kCredentialsFileName) +
                        QStringLiteral("    アカウント情報を登録しました "));
    });
}

// The outcome names the whole path of the file: the dialog widens, as far as the screen allows, until it fits.
void TfmAwsAcount::showSaveOutcome(const QString& text) {
    StatusBar1->setPanelText(1, text);
    auto* panel = StatusBar1->findChild<QLabel*>(QStringLiteral("StatusBar1_Panel1"));
    if (!panel)
        return;
    panel->setToolTip(text);
    if (layout())
        layout()->activate();
    // How much wider panel 1 wants to be. For example, a hint of 900 on a 640-wide panel gives
    // 260, so a 760-wide dialog asks for 1020.
    const int missing = panel->sizeHint().width() - panel->width();
    if (missing <= 0)
        return;
    const QRect room = screen() ? screen()->availableGeometry() : QRect();
    const int wanted = width() + missing;
    // The frame's extra width is subtracted, so the framed window never grows past the screen's
    // available width.
    resize(room.isValid() ? qMin(wanted, room.width() - (frameGeometry().width() - width())) : wanted, height());
    // Moves a visible dialog left until its right edge meets the screen's; qMax keeps its left
    // edge on the screen.
    if (room.isValid() && isVisible() && frameGeometry().right() > room.right())
        move(qMax(room.left(), room.right() - frameGeometry().width() + 1), y());
}

// The scrambled fields show the texts as the file stores them: a control code never reaches the field.
void TfmAwsAcount::Button1Click() {
    if (!ownerKeyGiven())
        return;
    const QString owner = lbl_SecretOwnerKey->text();
    // Mode 0 scrambles; storedCredentialText then gives the form CONECT_S3Service_Save writes to
    // the file.
    lbl_AccountKey_encord->setText(storedCredentialText(ScrambleCredential(0, lbl_AccountKey->text(), owner)));
    lbl_AccountName_encord->setText(storedCredentialText(ScrambleCredential(0, lbl_AccountName->text(), owner)));
}

void TfmAwsAcount::Button2Click() {
    if (!ownerKeyGiven())
        return;
    const QString owner = lbl_SecretOwnerKey->text();
    // Each stored field is unscrambled in place with mode 1. The plain result also passes through
    // storedCredentialText, keeping control codes out of the field.
    for (QLineEdit* field : {lbl_AccountKey_encord, lbl_AccountName_encord})
        field->setText(storedCredentialText(ScrambleCredential(1, scrambledCredentialText(field->text()), owner)));
}

void TfmAwsAcount::charView_CheckBoxClick() {
    // Only the three typed fields follow the box; the two stored fields are always shown.
    const QLineEdit::EchoMode mode = charView_CheckBox->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    for (QLineEdit* edit : {lbl_AccountName, lbl_AccountKey, lbl_SecretOwnerKey})
        edit->setEchoMode(mode);
}
