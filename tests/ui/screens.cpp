// Opens one window of the program with sample content on the current display, for screenshots
// (scripts/screenshots). Usage: hozamo_screens <scene>; "list" prints the scene names.
// The settings go to a temporary folder, so taking screenshots never touches the user's settings.

#include "app/GuiMain.h"
#include "settings/SettingsPaths.h"
#include "ui/ListPrinting.h"
#include "ui/MessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/TErrListDlg.h"
#include "ui/TList_Dlg.h"
#include "ui/TPrevForm.h"

#include <QApplication>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <functional>

namespace {

void messageList() {
    QStringList lines;
    for (int i = 1; i <= 18; ++i)
        lines << QStringLiteral("/home/taro/文書/見積書/2026年度 見積書 第%1版.xlsx").arg(i);
    lines << QStringLiteral("/home/taro/写真/社員旅行 京都/IMG_0042.JPG");
    ShowMessageList(QStringLiteral("更新済みファイル一覧"), lines);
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
    for (int i = 1; i <= 45; ++i)
        names << QStringLiteral("バックアップ%1 文書フォルダー").arg(i, 2, 10, QLatin1Char('0'));
    BuildPopupMenu(30, &menu, names, PopupHandler{});
    menu.popup(QPoint(10, 10));
}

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

void margins() {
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

const QMap<QString, std::function<void()>>& scenes() {
    static const QMap<QString, std::function<void()>> all{
        {QStringLiteral("messagelist"), messageList}, {QStringLiteral("listeditor"), listEditor},
        {QStringLiteral("popupmenu"), popupMenu},     {QStringLiteral("messagebox"), messageBox},
        {QStringLiteral("preview"), preview},         {QStringLiteral("margins"), margins},
    };
    return all;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    PrepareGuiApplication(app);
    ResolveSettingsPaths();
    const QString scene = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!scenes().contains(scene)) {
        QTextStream(stdout) << scenes().keys().join(QLatin1Char('\n')) << '\n';
        return scene == QLatin1String("list") ? 0 : 2;
    }
    QTimer::singleShot(0, scenes().value(scene));
    return app.exec();
}
