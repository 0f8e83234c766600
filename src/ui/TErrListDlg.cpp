/*
 * Provides one shared, modeless window that shows lines of text in an editable box and lets them
 * be copied, saved and printed. ShowMessageList and ShowMessageText create the window on first
 * use, register it as a shared dialog and fill it through showLines or showText, which also bring
 * it to the front. Every action reads the box's current text through lines(), so the user's edits
 * are what is copied, saved or printed. The saved position is restored on the first show only.
 */
#include "ui/TErrListDlg.h"

#include "settings/CommaText.h"
#include "settings/WindowPlacement.h"
#include "settings/WindowPosition.h"
#include "ui/FileDialog.h"
#include "ui/ListEditing.h"
#include "ui/ListPrinting.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A guarded pointer: it turns null once the window is deleted at quit, so instance() would then
// create a new one.
QPointer<TErrListDlg> s_dialog;

// Takes the first listed family installed on the system, else the system fixed-pitch font, both at
// 15 pixels.
QFont fixedPitchJapaneseFont() {
    const QStringList families = QFontDatabase::families();
    for (const QString& family :
         {QStringLiteral("MS Gothic"), QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP")}) {
        if (families.contains(family, Qt::CaseInsensitive)) {
            QFont font(family);
            font.setPixelSize(15);
            return font;
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(15);
    return font;
}

QToolButton* flatButton(QWidget* parent, const QString& name, const QString& text, const QString& hint,
                        const QIcon& glyph) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setIcon(glyph);
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    // With no text the button shows only its icon and gets the smaller minimum size.
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setMinimumSize(text.isEmpty() ? QSize(40, 34) : QSize(100, 34));
    return button;
}

TErrListDlg* instance() {
    if (!s_dialog) {
        s_dialog = new TErrListDlg;
        // Registered so the window's position is stored and the window deleted when the
        // application quits.
        registerSharedDialog(s_dialog);
    }
    return s_dialog;
}

} // namespace

TErrListDlg::TErrListDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ErrListDlg"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // Left open, it must not keep the program running after the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setModal(false);
    resize(1030, 451);

    MessBox = new QPlainTextEdit(this);
    MessBox->setObjectName(QStringLiteral("MessBox"));
    MessBox->setFont(fixedPitchJapaneseFont());
    MessBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    MessBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MessBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The box takes focus on a click, not by tabbing into it.
    MessBox->setFocusPolicy(Qt::ClickFocus);
    MessBox->setContextMenuPolicy(Qt::CustomContextMenu);

    Edit_Popup = new QMenu(this);
    Edit_Popup->setObjectName(QStringLiteral("Edit_Popup"));
    Copy_Menu = Edit_Popup->addMenu(QStringLiteral("コピー"));
    Copy_Menu->setObjectName(QStringLiteral("Copy_Menu"));
    kaigyou_ari = Copy_Menu->addAction(QStringLiteral("改行あり"));
    kaigyou_ari->setObjectName(QStringLiteral("kaigyou_ari"));
    kaigyou_nasi = Copy_Menu->addAction(QStringLiteral("カンマ区切り"));
    kaigyou_nasi->setObjectName(QStringLiteral("kaigyou_nasi"));
    Paste_Item = Edit_Popup->addAction(QStringLiteral("貼り付け"));
    Paste_Item->setObjectName(QStringLiteral("Paste_Item"));
    connect(MessBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { Edit_Popup->popup(MessBox->viewport()->mapToGlobal(pos)); });
    connect(kaigyou_ari, &QAction::triggered, this, &TErrListDlg::kaigyou_ariClick);
    connect(kaigyou_nasi, &QAction::triggered, this, &TErrListDlg::kaigyou_nasiClick);
    // Pasting goes straight into the box, so pasted text becomes part of lines().
    connect(Paste_Item, &QAction::triggered, MessBox, &QPlainTextEdit::paste);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(6, 4, 6, 4);
    Close_Btn = flatButton(panel, QStringLiteral("Close_Btn"), QStringLiteral("閉じる"),
                           QStringLiteral("この画面を閉じます"), style()->standardIcon(QStyle::SP_DialogCloseButton));
    SpeedButton1 = flatButton(
        panel, QStringLiteral("SpeedButton1"), QStringLiteral("印刷"), QStringLiteral("結果を印刷します"),
        QIcon::fromTheme(QStringLiteral("document-print"), style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    Save_Btn = flatButton(panel, QStringLiteral("Save_Btn"), QString(), QStringLiteral("名前を付けて保存します"),
                          style()->standardIcon(QStyle::SP_DialogSaveButton));
    buttons->addWidget(Close_Btn);
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(Save_Btn);
    buttons->addStretch(1);

    Save_Popup = new QMenu(this);
    Save_Popup->setObjectName(QStringLiteral("Save_Popup"));
    N1 = Save_Popup->addAction(QStringLiteral("改行あり"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = Save_Popup->addAction(QStringLiteral("改行なし"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N1, &QAction::triggered, this, &TErrListDlg::N1Click);
    connect(N2, &QAction::triggered, this, &TErrListDlg::N2Click);

    connect(Close_Btn, &QToolButton::clicked, this, &TErrListDlg::Close_BtnClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TErrListDlg::SpeedButton1Click);
    connect(Save_Btn, &QToolButton::clicked, this, &TErrListDlg::Save_BtnClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The box takes all extra height; the button panel keeps its own.
    layout->addWidget(MessBox, 1);
    layout->addWidget(panel);
    updatePrintButton();
}

void TErrListDlg::showLines(const QString& title, const QStringList& lines) {
    setWindowTitle(title);
    // Lines are joined with LF, the box's own line break; e.g. a and b give a\nb.
    QString text = lines.join(QLatin1Char('\n'));
    // A final line break marks a last line that is empty, as lines() reads the box.
    if (!lines.isEmpty() && lines.last().isEmpty())
        text += QLatin1Char('\n');
    MessBox->setPlainText(text);
    updatePrintButton();
    show();
    raise();
    activateWindow();
}

void TErrListDlg::showText(const QString& title, const QString& text) {
    QString normalised = text;
    // CR LF pairs become LF; a lone CR is left as it is.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setWindowTitle(title);
    MessBox->setPlainText(normalised);
    updatePrintButton();
    show();
    raise();
    activateWindow();
}

QStringList TErrListDlg::lines() const {
    return memoLines(MessBox->toPlainText());
}

void TErrListDlg::updatePrintButton() {
    SpeedButton1->setEnabled(true);
}

void TErrListDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // CK_Create lets the saved position apply on the first show only; later shows leave the window
    // where it was.
    if (!CK_Create) {
        CK_Create = true;
        RestoreWindowPosition(this, DefaultPlacementRect);
    }
}

void TErrListDlg::Save_BtnClick() {
    // The save format is chosen from a menu opened at the mouse pointer.
    Save_Popup->popup(QCursor::pos());
}

void TErrListDlg::N1Click() {
    saveLines(true);
}

void TErrListDlg::N2Click() {
    saveLines(false);
}

void TErrListDlg::saveLines(bool withBreaks) {
    const QStringList content = lines();
    // Nothing to save opens no dialog; a cancelled file dialog gives an empty name and also saves
    // nothing.
    if (content.isEmpty())
        return;
    const QString fileName = SelectSaveFile(QStringLiteral("メッセージの保存"), QString(), QStringLiteral("TXT"),
                                            QStringLiteral("ファイル (*.TXT)|*.TXT"));
    if (fileName.isEmpty())
        return;
    QString text;
    // Each line ends in CR LF, the last one too; the comma form is a single line closed by CR LF.
    // The text is written as UTF-8.
    if (withBreaks) {
        for (const QString& line : content)
            text += line + QStringLiteral("\r\n");
    } else {
        text = commaTextOfLines(content) + QStringLiteral("\r\n");
    }
    // Written whole or not at all: a failed save leaves an earlier file of that name as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        MessageBox::critical(this, QStringLiteral("%1 に書き込めません\r\n%2").arg(fileName, file.errorString()));
    }
}

void TErrListDlg::kaigyou_ariClick() {
    // Lines joined by CR LF, with no break after the last.
    QApplication::clipboard()->setText(lines().join(QStringLiteral("\r\n")));
}

void TErrListDlg::kaigyou_nasiClick() {
    QApplication::clipboard()->setText(unquotedCommaText(lines()));
}

void TErrListDlg::Close_BtnClick() {
    // Hidden, not closed or deleted, so its text stays for the next showing.
    hide();
}

void TErrListDlg::SpeedButton1Click() {
    // The print preview gets the caption and the current lines.
    PreviewLinesReport(windowTitle(), lines());
}

void ShowMessageList(const QString& title, const QStringList& lines) {
    // Creates and registers the window on the first call.
    instance()->showLines(title, lines);
}

void ShowMessageText(const QString& title, const QString& text) {
    instance()->showText(title, text);
}

TErrListDlg* MessageListDialog() {
    // Does not create the window.
    return s_dialog;
}
