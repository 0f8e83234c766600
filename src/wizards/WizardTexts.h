#pragma once

#include "settings/SettingsKeys.h"
#include "ui/ShownText.h"

#include <QColor>
#include <QString>

// Texts and limits both profile wizards share. Each window keeps its own caption, labels and hints.
namespace WizardText {

// Prompts of the second status panel, one for each page.
inline const QString kPromptSource = QStringLiteral("コピー元のディレクトリを指定してください");
inline const QString kPromptTarget = QStringLiteral("コピー先のディレクトリを指定してください");
inline const QString kPromptName = QStringLiteral("バックアッププロファイル名を入力してください");

inline const QString kSourceDirEmpty = QStringLiteral("コピー元のディレクトリが未入力です");
inline const QString kSourceDirMissing =
    QStringLiteral("コピー元のディレクトリが存在しません\r\n正しいディレクトリを指定してください");
inline const QString kSourceFilesEmpty = QStringLiteral("コピー元のファイルが未入力です");
inline const QString kSourceFileMissing =
    QStringLiteral("コピー元のファイルが存在しません\r\n正しいファイルを指定してください");
inline const QString kTargetEmpty = QStringLiteral("コピー先のディレクトリが未入力です");
inline const QString kTargetMissing = QStringLiteral("コピー先のディレクトリが存在しません");
// The page check and the completion check of the on-premises wizard differ by one character.
inline const QString kSameDirectoryOnPage = QStringLiteral("コピー先とコピー元ディレクトリが同じではす");
inline const QString kSameDirectory = QStringLiteral("コピー先とコピー元ディレクトリが同じです");
inline const QString kNameEmpty = QStringLiteral("バックアッププロファイル名が未定義です、名前を付けてください");

// "バックアッププロファイル名 ＝ <name>\r\nは既に登録済みです｡\r\nほかの名前を付けてください"
inline QString nameTaken(const QString& name) {
    return QStringLiteral("バックアッププロファイル名 ＝ ") + shownName(name) + QStringLiteral("\r\n") +
           QStringLiteral("は既に登録済みです｡") + QStringLiteral("\r\n") +
           QStringLiteral("ほかの名前を付けてください");
}

// A name that would not read back under the same settings section and key.
inline QString nameNotStorable(const QString& name) {
    return QStringLiteral("バックアッププロファイル名 ＝ ") + shownName(name) + QStringLiteral("\r\n") +
           QStringLiteral("には「=」「[」「]」と前後の空白は使えません｡") + QStringLiteral("\r\n") +
           QStringLiteral("ほかの名前を付けてください");
}

inline const QString kSelectSourceFileTitle = QStringLiteral("コピー元のファイルを指定して下さい");
inline const QString kSelectSourceFileExt = QStringLiteral("EXE");
inline const QString kOutDirHint = QStringLiteral("除外するディレクトリを指定します（ダブルクリック）");

// The page colours of the tabs: sky blue, light pink, light yellow.
inline const QColor kPageColours[3] = {QColor(166, 202, 240), QColor(255, 221, 255), QColor(255, 255, 208)};

// Lists written on completion.
constexpr int kStoredListLimit = Ini::ProfileLists::WriteLimit;
// The list of files read when a file-list profile is edited.
constexpr int kEditFilesLimit = Ini::ProfileLists::ReadLimit;

} // namespace WizardText
