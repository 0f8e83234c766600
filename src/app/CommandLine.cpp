/*
 * Handles the program's command-line mode: RunCommandLine makes sure an application object exists,
 * ParseArguments fills Options and rejects bad combinations, and RunCommand dispatches. Help and
 * version need nothing more. Every other command first resolves the settings folder, and
 * credentials are set before the settings file is read. The remaining commands need a readable
 * settings file and a loaded profile table, and then go to the list, restore, check, preview,
 * history and schedule handlers, or finally to RunBackupCommand. RunBackupCommand drives
 * RunOrchestrator with a headless window state and a command-line host, recording each run and
 * working out the exit status from what the orchestrator and host report.
 */
#include "app/CommandLine.h"

#include "app/BackupCommands.h"
#include "app/CommandLineHost.h"
#include "app/DesktopNotifier.h"
#include "app/ErrorStream.h"
#include "app/HeadlessWindowState.h"
#include "app/RunHistory.h"
#include "app/RunOrchestrator.h"
#include "app/UnattendedCommands.h"
#include "cloud/DataModuleCloudHook.h"
#include "cloud/SetCredentialsCommand.h"
#include "cloud/TdmAws.h"
#include "platform/FileNameCodec.h"
#include "platform/Terminal.h"
#include "settings/IniFile.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Only one command is allowed per invocation: it stays None until an option sets it, and
// ParseArguments rejects a second one.
enum class Command {
    None,
    Help,
    Version,
    List,
    Run,
    RunChecked,
    RunGroup,
    SetCredentials,
    History,
    Schedule,
    Unschedule,
    Schedules,
    Restore,
    Check,
    CheckGroup
};

// The words that name a profile kind on the command line and in --list.
QString KindWord(ProfileKind kind) {
    // --run-checked accepts exactly these words, and they also begin the kind column of --list.
    return kind == ProfileKind::Cloud ? QStringLiteral("cloud") : QStringLiteral("onpremises");
}

// argument is written by every option that takes a value, which is why --to and --only save and
// restore it.
struct Options {
    Command command = Command::None;
    QString argument;                                  // profile name, kind or group
    ProfileKind checkedKind = ProfileKind::OnPremises; // of --run-checked
    bool fullScan = false;
    bool nullTerminated = false; // --null
    bool dryRun = false;         // --dry-run
    BackupCommandOptions backup; // --to, --only, --content of --restore and --check
    bool scheduled = false;      // --scheduled: the run was started by a timer
    bool group = false;          // --schedule/--unschedule --group
    QStringList scheduleWords;   // "daily 03:00" and the like
};

// The exit statuses listed at its end match the ExitStatus values returned by the commands.
QString UsageText() {
    return QStringLiteral(
        "使い方: hozamo [コマンド] [--full-scan]\n"
        "引数なしで起動するとウィンドウを開きます。\n"
        "\n"
        "コマンド:\n"
        "  --list                          プロファイルを表示順に一覧します (名前<TAB>種類<TAB>グループ)\n"
        "  --run 名前                      プロファイルをひとつ実行します\n"
        "  --run-checked onpremises|cloud  チェックされたオンプレミスまたはクラウドのプロファイルを実行します\n"
        "  --run-group グループ            グループのプロファイルをすべて実行します\n"
        "  --check 名前                    バックアップを元のファイルと比べ、ないファイル、古いファイル、\n"
        "                                  サイズの違うファイルを1行にひとつ理由を添えて表示します\n"
        "  --check-group グループ          グループのプロファイルをすべて確認します\n"
        "  --restore 名前 --to フォルダ    バックアップを空のフォルダ (またはまだないフォルダ) へ復元します\n"
        "  --set-credentials               AWS のアクセスキーID、シークレットアクセスキー、所有者キーを\n"
        "                                  標準入力から1行ずつ読み、接続を確かめてから保存します\n"
        "  --history [名前]                最近の実行の記録を表示します (名前を指定するとそのプロファイルのみ)\n"
        "  --schedule 名前 daily 時:分     プロファイルを毎日決まった時刻に実行するよう設定します\n"
        "  --schedule 名前 weekly 曜日 時:分\n"
        "                                  毎週決まった曜日 (MON TUE WED THU FRI SAT SUN) と時刻に実行します\n"
        "  --schedule 名前 hourly          毎時 0 分に実行します\n"
        "                                  名前の代わりに --group グループ でグループを指定できます\n"
        "  --unschedule 名前|--group グループ\n"
        "                                  スケジュールを解除します\n"
        "  --schedules                     スケジュールと次回の実行日時を一覧します\n"
        "  --help                          この説明を表示します\n"
        "  --version                       バージョンを表示します\n"
        "\n"
        "オプション:\n"
        "  --full-scan                     丁寧<全スキャン>モードで実行します (省略時は高速モード)\n"
        "  --dry-run                       --run、--run-checked、--run-group で、コピーまたはアップロードする\n"
        "                                  ファイルを表示するだけで、何も書き込みません (プレビュー)\n"
        "  --content                       --check で内容も比べます (両方のハッシュを比べます)\n"
        "  --only パス                     --restore でこのファイルまたはフォルダだけを復元します\n"
        "                                  (バックアップ内の相対パスか元のパス、複数指定できます)\n"
        "  --null                          コピーしたファイルのパスを改行ではなく NUL 文字で区切り、\n"
        "                                  そのままのバイト列で出力します (find -print0 と同じ形式)\n"
        "  --scheduled                     スケジュールによる実行として記録します (タイマーが指定します)\n"
        "\n"
        "標準出力: コピーしたファイルのパス (1行に1つ、コピーした順)。パスの中の改行などの制御文字は\n"
        "          \\n や \\x1b のように表示します\n"
        "標準エラー出力: 進行状況、メッセージ、最後の状態表示\n"
        "終了ステータス: 0 正常終了 / 1 失敗したファイルがある / 2 実行できない、またはエラーで終了 / 3 中止\n"
        "                --check: 0 バックアップは最新 / 1 違いがある / 2 確認できない\n");
}

// Control characters are escaped only when the stream is a terminal, so piped output keeps the
// exact text. CRLF becomes LF in either case, a newline is appended, the text is converted to the
// local 8-bit encoding, and each call flushes so lines on stdout and stderr keep their order.
void Print(FILE* stream, const QString& text) {
    const bool terminal =
        platform::isTerminal(stream == stdout ? platform::StandardStream::Output : platform::StandardStream::Error);
    QString plain = terminal ? escapeControlCharacters(text, LineBreaks::Keep) : text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QByteArray bytes = (plain + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Every parse error exits with 2 and a pointer to --help.
int UsageError(const QString& text) {
    Print(stderr, text + QStringLiteral("\n詳しくは hozamo --help を参照してください"));
    return kExitError;
}

// Parses the arguments; on a mistake returns the message to show.
std::optional<QString> ParseArguments(const QStringList& args, Options& options) {
    // The first command wins. With "--list --run X", parsing stops at --run and names it in the
    // error.
    auto setCommand = [&](Command command, const QString& option) -> std::optional<QString> {
        if (options.command != Command::None)
            return QStringLiteral("コマンドはひとつだけ指定してください: ") + option;
        options.command = command;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        bool hasValue = false;
        // Only options beginning with "--" are split, and at the first '=', so "--to=a=b" gives
        // the value "a=b", while "-h=x" matches nothing and is reported as unknown.
        if (arg.startsWith(QStringLiteral("--")) && arg.contains(u'=')) {
            value = arg.mid(arg.indexOf(u'=') + 1);
            arg = arg.left(arg.indexOf(u'='));
            hasValue = true;
        }
        // Uses the inline value or else consumes the next argument, even one beginning with "--"
        // (so "--run --list" names a profile "--list"). An empty value is an error, and the value
        // is stored in options.argument.
        auto takeValue = [&]() -> std::optional<QString> {
            if (!hasValue) {
                if (i + 1 >= args.size())
                    return QStringLiteral("%1 には値を指定してください").arg(arg);
                value = args[++i];
            }
            if (value.isEmpty())
                return QStringLiteral("%1 には値を指定してください").arg(arg);
            options.argument = value;
            return std::nullopt;
        };
        std::optional<QString> error;
        const bool isFlag = arg == QStringLiteral("--help") || arg == QStringLiteral("-h") ||
                            arg == QStringLiteral("--version") || arg == QStringLiteral("--list") ||
                            arg == QStringLiteral("--full-scan") || arg == QStringLiteral("--set-credentials") ||
                            arg == QStringLiteral("--null") || arg == QStringLiteral("--schedules") ||
                            arg == QStringLiteral("--scheduled") || arg == QStringLiteral("--content") ||
                            arg == QStringLiteral("--dry-run");
        // Flags refuse the "=" form, so "--null=1" is an error rather than being read as --null.
        if (isFlag && hasValue)
            return QStringLiteral("%1 は値をとりません").arg(arg);
        if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            error = setCommand(Command::Help, arg);
        } else if (arg == QStringLiteral("--version")) {
            error = setCommand(Command::Version, arg);
        } else if (arg == QStringLiteral("--list")) {
            error = setCommand(Command::List, arg);
        } else if (arg == QStringLiteral("--set-credentials")) {
            error = setCommand(Command::SetCredentials, arg);
        } else if (arg == QStringLiteral("--run")) {
            error = setCommand(Command::Run, arg);
            if (!error)
                error = takeValue();
        } else if (arg == QStringLiteral("--run-checked")) {
            error = setCommand(Command::RunChecked, arg);
            if (!error)
                error = takeValue();
            // The value must be exactly "onpremises" or "cloud"; any other text, such as "Cloud",
            // is rejected.
            if (!error && value != KindWord(ProfileKind::OnPremises) && value != KindWord(ProfileKind::Cloud))
                error = QStringLiteral("--run-checked には onpremises か cloud を指定してください: ") + value;
            options.checkedKind = value == KindWord(ProfileKind::Cloud) ? ProfileKind::Cloud : ProfileKind::OnPremises;
        } else if (arg == QStringLiteral("--run-group")) {
            error = setCommand(Command::RunGroup, arg);
            if (!error)
                error = takeValue();
        } else if (arg == QStringLiteral("--restore") || arg == QStringLiteral("--check") ||
                   arg == QStringLiteral("--check-group")) {
            error = setCommand(arg == QStringLiteral("--restore") ? Command::Restore
                               : arg == QStringLiteral("--check") ? Command::Check
                                                                  : Command::CheckGroup,
                               arg);
            if (!error)
                error = takeValue();
        } else if (arg == QStringLiteral("--to") || arg == QStringLiteral("--only")) {
            // takeValue overwrites options.argument, so it is saved and restored here; otherwise
            // "--restore NAME --to DIR" would restore the profile "DIR".
            const QString kept = options.argument;
            error = takeValue();
            options.argument = kept;
            if (!error && arg == QStringLiteral("--to")) {
                // A second --to is an error, and --only can be repeated, each one adding a path.
                if (!options.backup.destination.isEmpty())
                    error = QStringLiteral("--to はひとつだけ指定してください");
                options.backup.destination = value;
            } else if (!error) {
                options.backup.only.append(value);
            }
        } else if (arg == QStringLiteral("--dry-run")) {
            options.dryRun = true;
        } else if (arg == QStringLiteral("--content")) {
            options.backup.content = true;
        } else if (arg == QStringLiteral("--history")) {
            error = setCommand(Command::History, arg);
            // The name is optional: it is the inline value, or the next argument when that does
            // not start with "--". So "--history --list" ends in the error for two commands.
            if (hasValue)
                options.argument = value;
            else if (i + 1 < args.size() && !args[i + 1].startsWith(QStringLiteral("--")))
                options.argument = args[++i];
        } else if (arg == QStringLiteral("--schedule") || arg == QStringLiteral("--unschedule")) {
            const bool schedule = arg == QStringLiteral("--schedule");
            error = setCommand(schedule ? Command::Schedule : Command::Unschedule, arg);
            // "--schedule --group G ..." switches to a group target. With an inline value such as
            // "--schedule=X", --group is not looked for.
            if (!error && !hasValue && i + 1 < args.size() && args[i + 1] == QStringLiteral("--group")) {
                options.group = true;
                ++i;
            }
            if (!error)
                error = takeValue();
            // The words of the schedule run up to the next option.
            while (!error && schedule && i + 1 < args.size() && !args[i + 1].startsWith(QStringLiteral("--")))
                options.scheduleWords.append(args[++i]);
            // --unschedule takes exactly one name or group; a further word that is not an option
            // is reported as unknown.
            if (!error && !schedule && i + 1 < args.size() && !args[i + 1].startsWith(QStringLiteral("--")))
                error = QStringLiteral("不明な引数です: ") + args[i + 1];
        } else if (arg == QStringLiteral("--schedules")) {
            error = setCommand(Command::Schedules, arg);
        } else if (arg == QStringLiteral("--scheduled")) {
            options.scheduled = true;
        } else if (arg == QStringLiteral("--full-scan")) {
            options.fullScan = true;
        } else if (arg == QStringLiteral("--null")) {
            options.nullTerminated = true;
        } else {
            error = QStringLiteral("不明な引数です: ") + args[i];
        }
        if (error)
            return error;
    }
    // Combinations are checked only after every argument is read, so option order does not matter:
    // "--full-scan --run X" is accepted.
    if (options.command == Command::None)
        return QStringLiteral("コマンドを指定してください");
    const bool runs = options.command == Command::Run || options.command == Command::RunChecked ||
                      options.command == Command::RunGroup;
    if (options.fullScan && !runs)
        return QStringLiteral("--full-scan は --run、--run-checked、--run-group と一緒に指定してください");
    // --null is accepted with the run commands and with --restore; --check and the other commands
    // refuse it.
    if (options.nullTerminated && !runs && options.command != Command::Restore)
        return QStringLiteral("--null は --run、--run-checked、--run-group、--restore と一緒に指定してください");
    // Restore always needs a destination, and only restore may have --to or --only.
    if (options.command == Command::Restore && options.backup.destination.isEmpty())
        return QStringLiteral("--restore には --to で復元先のフォルダを指定してください");
    if (options.command != Command::Restore &&
        (!options.backup.destination.isEmpty() || !options.backup.only.isEmpty()))
        return QStringLiteral("--to と --only は --restore と一緒に指定してください");
    if (options.dryRun && !runs)
        return QStringLiteral("--dry-run は --run、--run-checked、--run-group と一緒に指定してください");
    const bool checks = options.command == Command::Check || options.command == Command::CheckGroup;
    if (options.backup.content && !checks)
        return QStringLiteral("--content は --check、--check-group と一緒に指定してください");
    if (options.scheduled && !runs)
        return QStringLiteral("--scheduled は --run、--run-checked、--run-group と一緒に指定してください");
    return std::nullopt;
}

// Joins the storage word and the mode, e.g. "cloud-files" or "onpremises-directory".
QString KindText(const TDirBuckupInfo& profile) {
    const QString mode =
        profileModeOf(profile) == ProfileMode::FileList ? QStringLiteral("files") : QStringLiteral("directory");
    return KindWord(profile.Storage) + u'-' + mode;
}

// A hand-written name that cannot be a key of the settings file: the profile still runs, but nothing
// can be stored under its name.
QString UnstorableNameWarning(const QString& name) {
    return QStringLiteral("警告: プロファイル名「%1」は「=」「[」「]」を含むか前後に空白があるため、"
                          "前回バックアップ日時などを設定ファイルに記録できません。名前を変更してください")
        .arg(name);
}

// Writes one tab-separated line per profile in ProfileNames order to stdout in a single write.
// Warnings about unstorable names go to stderr, so the listing stays parseable.
int ListProfiles() {
    QByteArray out;
    for (qsizetype i = 0; i < ProfileNames.size(); ++i) {
        if (!isStorableProfileName(ProfileNames[i]))
            Print(stderr, UnstorableNameWarning(ProfileNames[i]));
        TDirBuckupInfo profile;
        const bool parsed = parseProfileDefinition(ProfileNames[i], ProfileNames, ProfileDefinitions, profile);
        // A definition without markers cannot run; it is listed so the display order stays complete.
        const QString kind = parsed ? KindText(profile) : QStringLiteral("invalid");
        const auto field = [](const QString& text) { return escapeControlCharacters(text, LineBreaks::Escape); };
        // Name and group are escaped including line breaks, so each profile stays on one line.
        out += (field(ProfileNames[i]) + u'\t' + kind + u'\t' + field(profile.GROUP_NAME) + u'\n').toUtf8();
    }
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fflush(stdout);
    return kExitOk;
}

// The exit status is decided in this order: nothing run for a checked or group command, a failed
// cloud connection or a missing target folder give 2, then a cancel gives 3, then failed files
// give 1, else 0. So a cancelled run with failed files exits 3.
int RunBackupCommand(const Options& options) {
    CommandLineHost host;
    host.SetNullTerminated(options.nullTerminated);
    HeadlessWindowState window;
    window.Load(options.fullScan ? RunWindowState::CopyMode::FullScan : RunWindowState::CopyMode::Fast);
    RunOrchestrator orchestrator(host, window);
    TdmAws dataModule;
    DataModuleCloudHook cloud(dataModule, host);
    orchestrator.SetCloudHook(&cloud);

    // Every profile run goes into the history; a run nobody watches tells the desktop when it went wrong.
    QList<RunRecord> records;
    // Each record's kind is set from --scheduled. A history write that fails is reported, and the
    // record is still kept for the notice.
    orchestrator.RunEnded = [&](const RunRecord& record) {
        RunRecord run = record;
        run.kind = options.scheduled ? RunKind::Schedule : RunKind::CommandLine;
        if (!RunHistory::Append(run))
            host.PrintError(QStringLiteral("実行の記録を書き込めませんでした: ") + RunHistory::HistoryFile());
        records.append(run);
    };
    // Its destructor runs on every return path, the early refusals included, so NotifyRunProblems
    // sees every collected record; declared after records, it is destroyed first, while the
    // reference is still valid.
    struct NotifyAtEnd {
        const QList<RunRecord>& records;
        ~NotifyAtEnd() { NotifyRunProblems(records); }
    } notifyAtEnd{records};

    // Checked before anything runs so that a missing or unparsable profile still produces a
    // history record and a notice.
    if (options.command == Command::Run) {
        // A profile removed or broken since it was scheduled still leaves a line and a notice.
        const auto refuse = [&](const QString& name, const QString& text) {
            Print(stderr, text);
            RunRecord record;
            record.profile = name;
            record.start = record.end = QDateTime::currentDateTimeUtc();
            record.status = kExitError;
            record.error = text;
            // Goes through the same RunEnded handler, so the refusal is stamped with the run kind,
            // appended to the history and collected for the notice.
            orchestrator.RunEnded(record);
            return kExitError;
        };
        const int index = indexOfProfile(options.argument);
        if (index < 0)
            return refuse(options.argument,
                          QStringLiteral("プロファイル「%1」は登録されていません").arg(options.argument));
        TDirBuckupInfo profile;
        if (!parseProfileDefinition(ProfileNames[index], ProfileNames, ProfileDefinitions, profile))
            return refuse(ProfileNames[index],
                          QStringLiteral("プロファイル「%1」の定義を読み取れません").arg(ProfileNames[index]));
        // An unstorable name only produces a warning, and the profile still runs.
        if (!isStorableProfileName(ProfileNames[index]))
            Print(stderr, UnstorableNameWarning(ProfileNames[index]));
    }

    int profilesRun = 0;
    int failedFiles = 0;
    // Each profile's files are printed while it runs; the list a multi-profile run gathers at its end
    // holds them all again and is not printed.
    orchestrator.ProfileStarting = [&](const QString&) {
        ++profilesRun;
        host.WatchCopiedFilesReleasing(&orchestrator.qCopyFiles);
        host.RestartCopiedFiles();
    };
    // Flushes this profile's copied paths before listing its failed files on the error stream, and
    // adds them to the count that makes the exit status 1.
    orchestrator.ProfileFinished = [&](const QString&, int) {
        host.FlushCopiedFiles();
        host.WatchCopiedFiles(nullptr);
        // A name is shown as on standard output: one line, no control character of its own.
        for (const QString& file : orchestrator.qErrFiles)
            host.PrintError(QStringLiteral("更新に失敗しました: ") +
                            escapeControlCharacters(platform::displayName(file), LineBreaks::Escape));
        failedFiles += static_cast<int>(orchestrator.qErrFiles.size());
    };

    host.InstallInterruptHandler();
    // A false result from RunReportingErrors ends the command with 2, before the copied files are
    // flushed or the status display is printed.
    const bool ran = host.RunReportingErrors([&] {
        switch (options.command) {
        case Command::Run:
            // The index is found again here; the checks in the Run branch above have already
            // returned when it would be negative.
            orchestrator.RunProfileFromMenu(ProfileNames[indexOfProfile(options.argument)]);
            break;
        case Command::RunChecked:
            orchestrator.RunChecked(options.checkedKind);
            break;
        case Command::RunGroup:
            orchestrator.RunGroupFromMenu(options.argument);
            break;
        default:
            break;
        }
    });
    if (!ran)
        return kExitError;
    host.FlushCopiedFiles();

    // The checked and group commands have shown their message when nothing matched.
    if (profilesRun == 0 && options.command != Command::Run)
        return kExitError;
    // The window caption and, when set, its status text form the final status display on the error
    // stream.
    host.PrintError(window.Caption());
    if (!window.StatusText().isEmpty())
        host.PrintError(window.StatusText());
    if (cloud.ConnectFailed())
        return kExitError;
    // A target folder that is not there (an unmounted share): nothing was backed up for its profile.
    if (!orchestrator.MissingTargets.isEmpty())
        return kExitError;
    if (host.CancelSeen())
        return kExitCancelled;
    return failedFiles > 0 ? kExitFailedFiles : kExitOk;
}

// The order of the steps matters: help and version need no settings, credentials need the settings
// folder but not a readable settings file, and all later commands need the profile table.
int RunCommand(const Options& options) {
    switch (options.command) {
    case Command::Help:
        Print(stdout, UsageText());
        return kExitOk;
    case Command::Version:
        Print(stdout, QStringLiteral("hozamo ") + QStringLiteral(HOZAMO_VERSION));
        return kExitOk;
    default:
        break;
    }
    // Place of commands that need no profile table (the cloud credentials command).

    if (!resolveSettingsPaths()) {
        Print(stderr, settingsFolderErrorText());
        return kExitError;
    }
    // Runs before the settings file is read, so an unreadable settings file does not stop it; its
    // message goes to stdout on success and to stderr otherwise.
    if (options.command == Command::SetCredentials) {
        TdmAws dataModule;
        const SetCredentialsResult result = SetCredentialsFromStandardInput(dataModule);
        Print(result.exitStatus == 0 ? stdout : stderr, result.message);
        return result.exitStatus;
    }
    // Without this an unreadable file would look like one without profiles.
    if (const auto problem = IniFile(SettingsFile).readProblem()) {
        Print(stderr, settingsFileReadErrorText(*problem));
        return kExitError;
    }
    loadProfileTable();
    if (options.command == Command::List)
        return ListProfiles();
    if (options.command == Command::Restore || options.command == Command::Check ||
        options.command == Command::CheckGroup) {
        // The command's argument goes into group for --check-group, and into profile for --restore
        // and --check.
        BackupCommandOptions backup = options.backup;
        (options.command == Command::CheckGroup ? backup.group : backup.profile) = options.argument;
        backup.nullTerminated = options.nullTerminated;
        return options.command == Command::Restore ? RunRestoreCommand(backup) : RunCheckCommand(backup);
    }
    if (options.dryRun) {
        PreviewOptions preview;
        // Scope 0 is one profile, 1 the checked profiles and 2 a group. cloud stays false unless
        // "--run-checked cloud" was given.
        preview.scope = options.command == Command::Run ? 0 : options.command == Command::RunChecked ? 1 : 2;
        preview.name = options.argument;
        preview.cloud = options.checkedKind == ProfileKind::Cloud;
        preview.fullScan = options.fullScan;
        preview.nullTerminated = options.nullTerminated;
        return RunPreviewCommand(preview);
    }
    // The target only matters for --schedule and --unschedule.
    const Schedule::Target target = options.group ? Schedule::Target::Group : Schedule::Target::Profile;
    switch (options.command) {
    case Command::History:
        return PrintRunHistory(options.argument);
    case Command::Schedule:
        return ScheduleCommand(target, options.argument, options.scheduleWords);
    case Command::Unschedule:
        return UnscheduleCommand(target, options.argument);
    case Command::Schedules:
        return ListSchedules();
    default:
        break;
    }
    // Only Run, RunChecked and RunGroup reach this point.
    return RunBackupCommand(options);
}

} // namespace

// An existing application instance is reused; otherwise one is made here and destroyed when this
// returns. The arguments after the program name are parsed.
int RunCommandLine(int& argc, char** argv) {
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    Options options;
    if (const auto error = ParseArguments(QCoreApplication::arguments().mid(1), options))
        return UsageError(*error);
    return RunCommand(options);
}
