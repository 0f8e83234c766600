/*
 * Message texts kept as inline QString constants, so every file that includes this header uses one
 * shared instance of each. The prefixes and suffixes are joined around a path or name by their
 * callers, as setAsideTarget does with kTextRenameFailed.
 */
#pragma once

#include <QString>

// The texts the backup runs show. Shared by the local and the cloud runs so that both read alike.

inline const QString kTextFileMissingPrefix = QStringLiteral("ファイル= ");
inline const QString kTextFileMissingSuffix = QStringLiteral(" ありません");
inline const QString kTextInvalidDate = QStringLiteral("不正な日付です");
// The question ends on the created-date label, so the caller's date text must follow it directly.
inline const QString kTextPromptPHead =
    QStringLiteral("日付不正につき、以下のファイルのコピーをスキップしてもいいですか？ \r\n作成日＝");
inline const QString kTextPromptPUpdated = QStringLiteral("更新日＝");
inline const QString kTextPromptPFileName = QStringLiteral("ファイル名＝");
inline const QString kTextCaptionArrows = QStringLiteral("　→→→　");
inline const QString kTextCollating = QStringLiteral("対象ファイルの更新日時を照合しています････ ");
inline const QString kTextCheckingStatus = QStringLiteral("のファイルを検査中です･･････････");
inline const QString kTextUpdatingStatus = QStringLiteral("のファイルを更新中です･･････････");
inline const QString kTextNothingToUpdate = QStringLiteral("更新対象ファイルはありません");
inline const QString kTextCheckingLine = QStringLiteral("を検査中･････ ");
inline const QString kTextCopyingLine = QStringLiteral("をコピー中･････ ");
inline const QString kTextCopiedLine = QStringLiteral("をコピーしました･････ ");
inline const QString kTextContinueHead = QStringLiteral("続けますか？\r\n");
inline const QString kTextInterruptedNote =
    QStringLiteral("※中断処理により、上記のファイルは正しく保存されていませんのでご注意下さい。");
// setAsideTarget throws P + "を\r\n" + the set-aside name + this text when the rename fails.
inline const QString kTextRenameFailed = QStringLiteral("へ変更できません");
// putBackTarget throws the set-aside name + "を\r\n" + P + this text when the rename back fails.
inline const QString kTextPutBackFailed = QStringLiteral("へ書き戻すことができません");
// Parts of the source a walk could not read.
inline const QString kTextFolderPrefix = QStringLiteral("フォルダ= ");
inline const QString kTextUnreadableSuffix = QStringLiteral(" を読み取れません");
inline const QString kTextPathTooLongSuffix = QStringLiteral(" はパスが長すぎるため読み取れません");
inline const QString kTextNotAFileSuffix = QStringLiteral(" は通常のファイルではありません");
// Links the walk passes over, and files a run could not back up.
inline const QString kTextLinkPrefix = QStringLiteral("リンク= ");
inline const QString kTextLinkToFolderSuffix = QStringLiteral(" はフォルダへのリンクのため対象外です");
inline const QString kTextDanglingLinkSuffix = QStringLiteral(" はリンク先が見つからないため対象外です");
// The count in this text has to match the three tries of the local copy phase: change both
// together.
inline const QString kTextKeptChangingSuffix =
    QStringLiteral(" はコピー中に変更され続けたため保存できませんでした（3回試みました）");
inline const QString kTextDeclinedSuffix = QStringLiteral(" は日付が不正なためスキップしました");
inline const QString kTextCaseClashMiddle = QStringLiteral(" は ");
inline const QString kTextCaseClashSuffix =
    QStringLiteral(" と大文字と小文字の違いしかないため、コピー先で別のファイルとして保存できません");
inline const QString kTextNameNotKeptSuffix =
    QStringLiteral(" はコピー先のファイルシステムで使えない文字を含むため保存できません");
// The question when a target folder is missing (the profile wizard asks the same).
inline QString targetMissingQuestion(const QString& target) {
    return QStringLiteral("コピー先のディレクトリが存在しません\r\n") + target + QStringLiteral("を作成しますか？ ");
}
// Starts with two spaces, so the text stays apart from the path it follows.
inline const QString kTextCannotCreateSuffix = QStringLiteral("  を作成できませんでした");
inline const QString kTextTargetInsideSource =
    QStringLiteral("コピー先がコピー元の中にあります\r\n別のディレクトリを指定してください");
// A Qt date-time pattern: MM is the month and mm the minutes. With no AP marker, hh shows the hour
// from 00 to 23.
inline const QString kDateTextFormat = QStringLiteral("yyyy年MM月dd日 hh時mm分");
