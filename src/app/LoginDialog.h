#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// A database-style login box: the database name, a user name and a password. The caller decides what,
// if anything, is done with the values.
class LoginDialog : public QDialog {
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);

    QLabel* DatabaseName = nullptr;
    QLineEdit* UserName = nullptr;
    QLineEdit* Password = nullptr;
};
