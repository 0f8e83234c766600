#pragma once

#include "ui/SharedDialogs.h"

#include <QDialog>
#include <QStringList>

class QAction;
class QMenu;
class QPlainTextEdit;
class QToolButton;

// The program's one window for a list of text lines (files copied, files failed, network lines).
// Modeless; the lines can be saved, copied and printed.
class TErrListDlg : public QDialog {
    Q_OBJECT

public:
    explicit TErrListDlg(QWidget* parent = nullptr);

    // Shows a copy of the lines with the title as caption (replacing any earlier content).
    void showLines(const QString& title, const QStringList& lines);
    void showText(const QString& title, const QString& text);
    // The lines as the text box holds them now (the user may have edited them).
    QStringList lines() const;

    QPlainTextEdit* MessBox = nullptr;
    QMenu* Edit_Popup = nullptr;
    QMenu* Copy_Menu = nullptr;
    QAction* kaigyou_ari = nullptr;
    QAction* kaigyou_nasi = nullptr;
    QAction* Paste_Item = nullptr;
    QToolButton* Close_Btn = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* Save_Btn = nullptr;
    QMenu* Save_Popup = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    bool CK_Create = false;

    // Command handlers.
    void Save_BtnClick();
    void N1Click(); // save, one line per line
    void N2Click(); // save, all lines on one comma-separated line
    void kaigyou_ariClick();
    void kaigyou_nasiClick();
    void Close_BtnClick();
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void saveLines(bool withBreaks);
    void updatePrintButton();
};

void ShowMessageList(const QString& title, const QStringList& lines);
void ShowMessageText(const QString& title, const QString& text);
// The one instance, or nullptr before the first use.
TErrListDlg* MessageListDialog();
