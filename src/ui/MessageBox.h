#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

// Every message box of the program goes through here, so tests can answer them in advance and see
// what the user was shown. Boxes are centred on the screen and carry Japanese button texts.
//
// Test use: MessageBox::setTestMode(true) shows no window at all; each box takes the next answer
// queued with setNextAnswer(), or, with an empty queue, the box's default button (OK, Yes).
// Outside test mode a queued answer is still taken first.
class MessageBox {
public:
    using Button = QMessageBox::StandardButton;

    // A plain message with OK (information icon).
    static Button information(QWidget* parent, const QString& text, const QString& title = {});
    // A failure the user must see, with OK (critical icon); the default error box of the program.
    static Button critical(QWidget* parent, const QString& text, const QString& title = {});
    // A confirmation: Yes (default) / No.
    static Button question(QWidget* parent, const QString& text, const QString& title = {});
    // Yes (default) / Cancel.
    static Button questionYesCancel(QWidget* parent, const QString& text, const QString& title = {});
    // A warning with Yes (default) / Cancel / No to all.
    static Button warningYesCancelNoToAll(QWidget* parent, const QString& text, const QString& title = {});

    // Test seam.
    static void setTestMode(bool on);
    static void setNextAnswer(Button answer);
    static void clearAnswers();
    // The texts of the boxes shown (or answered in test mode) since the last clearShownTexts().
    static QStringList shownTexts();
    static void clearShownTexts();

private:
    static Button show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                       QMessageBox::StandardButtons buttons, Button defaultButton);
};
