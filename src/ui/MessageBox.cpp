/*
 * Sends every message box through one function. That function records the escaped text, then
 * answers from a queue of preset replies, or from the default button in test mode, or else by
 * showing a real box. The real box is centred on the available area of a screen and shows plain
 * text with Japanese button captions. Closing it without a button maps to Cancel, No or OK,
 * whichever comes first among the buttons it offers.
 */
#include "ui/MessageBox.h"

#include "ui/ShownText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QQueue>
#include <QScreen>
#include <QShowEvent>

namespace {

bool s_testMode = false;
// Answers queued by setNextAnswer, taken first in, first out, one per box, both in and out of test
// mode.
QQueue<MessageBox::Button> s_answers;
// Each text is appended here, including texts of boxes answered from the queue or in test mode,
// until clearShownTexts.
QStringList s_shown;

// The boxes open in the middle of the screen, not over their parent window.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // The parent's screen is used, else the primary screen; with neither, the box stays where
        // Qt placed it. Example: on a 1920x1040 available area at (0,0), a 400x200 frame moves to
        // (760, 420).
        QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        const QSize size = frameGeometry().size();
        move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    }
};

// Buttons not present in the box are skipped, so every caption can be set whatever the button set
// is.
void setButtonText(QMessageBox& box, QMessageBox::StandardButton which, const QString& text) {
    if (QAbstractButton* button = box.button(which))
        button->setText(text);
}

} // namespace

MessageBox::Button MessageBox::information(QWidget* parent, const QString& text, const QString& title) {
    return show(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

MessageBox::Button MessageBox::critical(QWidget* parent, const QString& text, const QString& title) {
    return show(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

MessageBox::Button MessageBox::question(QWidget* parent, const QString& text, const QString& title) {
    return show(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

MessageBox::Button MessageBox::questionYesCancel(QWidget* parent, const QString& text, const QString& title) {
    return show(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
}

MessageBox::Button MessageBox::warningYesCancelNoToAll(QWidget* parent, const QString& text, const QString& title) {
    return show(parent, QMessageBox::Warning, title, text,
                QMessageBox::Yes | QMessageBox::Cancel | QMessageBox::NoToAll, QMessageBox::Yes);
}

void MessageBox::setTestMode(bool on) {
    s_testMode = on;
}

void MessageBox::setNextAnswer(Button answer) {
    s_answers.enqueue(answer);
}

void MessageBox::clearAnswers() {
    s_answers.clear();
}

QStringList MessageBox::shownTexts() {
    return s_shown;
}

void MessageBox::clearShownTexts() {
    s_shown.clear();
}

MessageBox::Button MessageBox::show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, Button defaultButton) {
    // Messages are written with "\r\n" line breaks; any other control character, and a character that would
    // turn the text's direction, comes from a name in it and is shown escaped.
    const QString shownText = shownMessage(text);
    s_shown.append(shownText);

    // A queued answer is returned even when it is not one of this box's buttons.
    if (!s_answers.isEmpty())
        return s_answers.dequeue();
    if (s_testMode)
        return defaultButton;

    // An empty title falls back to the application's display name.
    CentredMessageBox box(icon, title.isEmpty() ? QGuiApplication::applicationDisplayName() : title, shownText, buttons,
                          parent);
    box.setTextFormat(Qt::PlainText); // a name in the text is never markup
    box.setDefaultButton(defaultButton);
    setButtonText(box, QMessageBox::Ok, QStringLiteral("OK"));
    setButtonText(box, QMessageBox::Yes, QStringLiteral("はい"));
    setButtonText(box, QMessageBox::No, QStringLiteral("いいえ"));
    setButtonText(box, QMessageBox::Cancel, QStringLiteral("キャンセル"));
    setButtonText(box, QMessageBox::NoToAll, QStringLiteral("すべていいえ"));
    // Esc chooses Cancel when it is offered, else No; with only OK or Yes there is no escape
    // button.
    if (buttons.testFlag(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.testFlag(QMessageBox::No))
        box.setEscapeButton(QMessageBox::No);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    if (clicked == QMessageBox::NoButton) // closed by the title bar or Esc without an escape button
        return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
               : buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                     : QMessageBox::Ok;
    return clicked;
}
