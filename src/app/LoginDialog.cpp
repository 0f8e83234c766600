/*
 * Builds a fixed-size login dialog: a label for the database name and two line edits for user and
 * password, laid out as a form above OK and Cancel buttons. The three widgets are public members,
 * so the caller fills the label before showing the dialog and reads the edits after it closes.
 */
#include "app/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LoginDialog"));
    // Only a title and a close button; the fixed-size hint stops the frame from offering a resize
    // on Windows.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    DatabaseName = new QLabel(this);
    DatabaseName->setObjectName(QStringLiteral("DatabaseName"));
    UserName = new QLineEdit(this);
    UserName->setObjectName(QStringLiteral("UserName"));
    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    // Password mode hides the typed characters while keeping the text readable through text().
    Password->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("データベース:"), DatabaseName);
    form->addRow(QStringLiteral("ユーザー名(&U):"), UserName);
    form->addRow(QStringLiteral("パスワード(&P):"), Password);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    // OK and Cancel end the dialog as Accepted or Rejected, which exec's caller checks before
    // reading the fields.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(320);
    // Focus starts in the user name because the database name above it is only a label.
    UserName->setFocus();
}
