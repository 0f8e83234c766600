// Opens one window of the program with sample content on the current display, for screenshots
// (scripts/screenshots). Usage: hozamo_screens <scene>; "list" prints the scene names.
// The settings go to a temporary folder, so taking screenshots never touches the user's settings.

#include "app/GuiMain.h"
#include "engine/BackupPhases.h"
#include "platform/FileNameCodec.h"
#include "platform/SystemError.h"
#include "settings/SettingsPaths.h"
#include "ui/ListPrinting.h"
#include "ui/MessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/TErrListDlg.h"
#include "ui/TList_Dlg.h"
#include "ui/TPrevForm.h"
#include "wizards/TfmBkSetup.h"
#include "wizards/WizardControls.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <functional>

namespace {

// 19 long paths: 18 from the loop plus one more. The dialog is moved to a fixed spot after it is
// shown, so every screenshot frames it alike.
void messageList() {
    QStringList lines;
    for (int i = 1; i <= 18; ++i)
        lines << QStringLiteral("/home/taro/文書/見積書/2026年度 見積書 第%1版.xlsx").arg(i);
    lines << QStringLiteral("/home/taro/写真/社員旅行 京都/IMG_0042.JPG");
    ShowMessageList(QStringLiteral("更新済みファイル一覧"), lines);
    MessageListDialog()->move(20, 20);
}

// The failed files of a run as the user reads them: parts the walk could not read, and a name whose bytes
// are not text (shown with a replacement character).
void failedList() {
    // The first three lines come from walkProblemText: a folder refused access, a file whose
    // 60-character name is too long, and a missing file with error code 0. The fourth joins a
    // folder to a name built from raw bytes.
    const QStringList lines{
        walkProblemText(
            {WalkProblem::Kind::Folder, QStringLiteral("/home/taro/共有/経理部"), platform::accessDeniedError()}),
        walkProblemText({WalkProblem::Kind::File,
                         QStringLiteral("/home/taro/文書/") + QString(60, u'長') + QStringLiteral(".txt"),
                         platform::nameTooLongError()}),
        walkProblemText({WalkProblem::Kind::Missing, QStringLiteral("/home/taro/文書/予定表.xlsx"), 0}),
        QStringLiteral("/home/taro/写真/") + platform::decodeFileName("caf\xe9 \x83\x65\x83\x58\x83\x67.jpg"),
    };
    ShowMessageList(QStringLiteral("更新に失敗したファイルの一覧"), platform::displayNames(lines));
    MessageListDialog()->move(20, 20);
}

void listEditor() {
    // Modal: runs until the screenshot script ends the process.
    EditNameList(QStringLiteral("グループ"), QPoint(60, 60),
                 {QStringLiteral("経理部"), QStringLiteral("営業部 東京"), QStringLiteral("総務"),
                  QStringLiteral("毎日のバックアップ"), QStringLiteral("週末・月末の全体保存（NAS）")});
}

void popupMenu() {
    // The run menu of 45 profiles: two columns, 30 and 15.
    static QMenu menu;
    QStringList names;
    // Numbered with two digits, 01 to 45, as in "バックアップ07 文書フォルダー".
    for (int i = 1; i <= 45; ++i)
        names << QStringLiteral("バックアップ%1 文書フォルダー").arg(i, 2, 10, QLatin1Char('0'));
    BuildPopupMenu(30, &menu, names, PopupHandler{});
    menu.popup(QPoint(10, 10));
}

// 70 sample paths shared by the preview scenes. previewLong uses only seven of them.
QStringList reportLines() {
    QStringList lines;
    for (int i = 1; i <= 70; ++i)
        lines << QStringLiteral("/home/taro/文書/見積書/2026年度 見積書 第%1版.xlsx").arg(i);
    return lines;
}

void preview() {
    // Runs until the screenshot script ends the process.
    PreviewLinesReport(QStringLiteral("更新済みファイル一覧"), reportLines());
}

// Lines wider than the page, at a zoom of 100 %: they go on over indented rows.
void previewLong() {
    // Queued before the report is opened. PreviewLinesReport does not return while its window is
    // open (see preview), so this lambda runs from within that call. It then polls every 50 ms
    // until the pages are generated before zooming.
    QTimer::singleShot(0, [] {
        TPrevForm* form = PrevForm();
        QTimer* wait = new QTimer(form);
        QObject::connect(wait, &QTimer::timeout, form, [form, wait] {
            if (!form->generationFinished())
                return;
            wait->stop();
            form->Zoom_TrackBar->setValue(100);
        });
        wait->start(50);
    });
    QStringList lines = reportLines().mid(0, 3);
    lines << QStringLiteral("/home/taro/文書/見積書/2026年度/第1四半期/営業部 東京/取引先別/株式会社サンプル商事/"
                            "見積書・請求書・納品書の控え/最終版/2026年度 見積書 第12版（修正済み）.xlsx");
    QString longLine = QStringLiteral("/srv/share");
    // Each segment carries the current length, until the line reaches 300 characters. The first
    // segment is "/フォルダ10_ｶﾀｶﾅ_folder", because "/srv/share" has 10 characters.
    while (longLine.size() < 300)
        longLine += QStringLiteral("/フォルダ%1_ｶﾀｶﾅ_folder").arg(longLine.size());
    // Nine lines in all: three samples, the long nested path, the generated line, then samples 4
    // to 7.
    lines << longLine << reportLines().mid(3, 4);
    PreviewLinesReport(QStringLiteral("更新に失敗したファイルの一覧"), lines);
}

void margins() {
    // Same wait as in previewLong, but once the pages are generated it presses the resize button,
    // so the screenshot shows what that opens.
    QTimer::singleShot(0, [] {
        TPrevForm* form = PrevForm();
        QTimer* wait = new QTimer(form);
        QObject::connect(wait, &QTimer::timeout, form, [form, wait] {
            if (!form->generationFinished())
                return;
            wait->stop();
            form->ReSize_BtnClick();
        });
        wait->start(50);
    });
    PreviewLinesReport(QStringLiteral("更新済みファイル一覧"), reportLines());
}

void messageBox() {
    MessageBox::question(nullptr, QStringLiteral("経理部 を削除しますか？ "));
}

// The on-premises wizard on one of its pages, over a few sample folders and files.
void wizard(int page, int sourceMode) {
    // Static so the sample folders last as long as the wizard that shows them.
    static QTemporaryDir data;
    const QString source = data.path() + QStringLiteral("/文書");
    const QString target = data.path() + QStringLiteral("/バックアップ/文書");
    QDir().mkpath(source + QStringLiteral("/見積書"));
    QDir().mkpath(source + QStringLiteral("/一時ファイル"));
    QDir().mkpath(target);
    // The target already holds "old copy" versions of the first two files. The 12 source files
    // grow by 700 bytes each, from 700 to 8400.
    for (const QString& name : {QStringLiteral("報告書_1.txt"), QStringLiteral("報告書_2.txt")}) {
        QFile file(target + u'/' + name);
        if (file.open(QIODevice::WriteOnly))
            file.write("old copy");
    }
    for (int i = 1; i <= 12; ++i) {
        QFile file(source + QStringLiteral("/報告書_%1.txt").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(700 * i, 'x'));
    }
    GroupNames = {QStringLiteral("日次"), QStringLiteral("週次"), QStringLiteral("月末")};
    static TfmBkSetup* w = new TfmBkSetup;
    w->FromDir_Edit->setText(source);
    w->Ext_Edit->setText(QStringLiteral(".tmp,~$,.bak"));
    w->OutDir_Memo->setLines({source + QStringLiteral("/一時ファイル")});
    w->FromFiles_Memo->setLines({source + QStringLiteral("/報告書_1.txt"), source + QStringLiteral("/報告書_2.txt")});
    w->ToDir_Edit->setText(target);
    // Signals are blocked so nothing connected to the name field reacts to this preset text.
    w->BkName_Edit->blockSignals(true);
    w->BkName_Edit->setText(QStringLiteral("文書のバックアップ"));
    w->BkName_Edit->blockSignals(false);
    w->group_ComboBox->setEditText(QStringLiteral("日次"));
    // sourceMode picks the source tab (wizard1files uses 1) before RE_ActiveSheet switches to the
    // requested page.
    w->PageControl_from_mode->setCurrentIndex(sourceMode);
    w->RE_ActiveSheet(page);
    w->move(10, 10);
    w->show();
}

const QMap<QString, std::function<void()>>& scenes() {
    // Built on first use. QMap keeps its keys sorted, so the printed list comes out in
    // alphabetical order.
    static const QMap<QString, std::function<void()>> all{
        {QStringLiteral("messagelist"), messageList},
        {QStringLiteral("failedlist"), failedList},
        {QStringLiteral("listeditor"), listEditor},
        {QStringLiteral("popupmenu"), popupMenu},
        {QStringLiteral("messagebox"), messageBox},
        {QStringLiteral("wizard1"), [] { wizard(1, 0); }},
        {QStringLiteral("wizard1files"), [] { wizard(1, 1); }},
        {QStringLiteral("wizard2"), [] { wizard(2, 0); }},
        {QStringLiteral("wizard3"), [] { wizard(3, 0); }},
        {QStringLiteral("preview"), preview},
        {QStringLiteral("previewlong"), previewLong},
        {QStringLiteral("margins"), margins},
    };
    return all;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    // Set before the application and resolveSettingsPaths, so all settings go to this temporary
    // folder, which is removed when main returns.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    PrepareGuiApplication(app);
    resolveSettingsPaths();
    // With no argument the name is empty, which matches no scene.
    const QString scene = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!scenes().contains(scene)) {
        QTextStream(stdout) << scenes().keys().join(QLatin1Char('\n')) << '\n';
        // "list" is not a scene either, so it also prints the names but succeeds. Any other
        // unknown name prints the same list and exits with 2.
        return scene == QLatin1String("list") ? 0 : 2;
    }
    // Run from the event loop, so each scene starts with the loop already going. Scenes that
    // return leave their windows to app.exec(), which runs until the process is ended from
    // outside.
    QTimer::singleShot(0, scenes().value(scene));
    return app.exec();
}
