// The run history: the lines that window and command-line runs leave, the bound, the table and the tool tips.

#include "app/RunHistory.h"
#include "app/TfmFileSave.h"
#include "engine/ProcessDlg.h"
#include "settings/IniFile.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "support/ProgramFixture.h"
#include "ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include <memory>

// Runs of the backup window inside this test process and runs of the program started as a separate
// process are all checked against the one history file that RunHistory::Read returns.
class TestRunHistory : public QObject, public ProgramFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowRunsAreRecordedAndShown();
    void commandLineRunsAndFailedRun();
    void concurrentRunsKeepEveryLine();
    void oldestLinesAreDroppedPastTheBound();
    void unreadableLinesAreSkipped();

private:
    void storeProfiles(const QStringList& names);
    QList<RunRecord> lines() const { return RunHistory::Read(); }
};

void TestRunHistory::initTestCase() {
    // Message boxes stay in test mode for the whole case, and init clears the texts they recorded
    // before each test.
    MessageBox::setTestMode(true);
    initDefaultPlacementRect(1920, 1080);
    checkProgram();
}

// The window runs in this process and the command line in the program; both keep one run history.
void TestRunHistory::init() {
    makeProgramHome();
    shareProgramHome();
    // Settings paths are resolved after the home is made and shared, so this process's window and
    // RunHistory point into each test's fresh home.
    QVERIFY(resolveSettingsPaths());
    MessageBox::clearShownTexts();
}

void TestRunHistory::cleanup() {
    // The progress dialog singleton that a window run leaves behind is destroyed, so the next test
    // starts without one.
    TProcessDlg::DestroyInstance();
}

// Each profile NAME backs up src-NAME into dst-NAME.
void TestRunHistory::storeProfiles(const QStringList& names) {
    QStringList definitions;
    for (const QString& name : names)
        QVERIFY(QDir().mkpath(path(QStringLiteral("dst-") + name))); // a run never makes a missing target root
    for (const QString& name : names)
        definitions.append(composeProfileDefinition(
            ProfileKind::OnPremises, ProfileMode::Directory, path(QStringLiteral("src-") + name),
            path(QStringLiteral("dst-") + name), QString(), QString(), QString(), {}));
    // These settings are for the window in this process; the program reads its own file, written
    // next.
    WriteIdNameList(QStringLiteral("File_Action"), 200, definitions, names);
    // The program's own settings file, which the test's name does not name.
    settings().writeIdNameList(QStringLiteral("File_Action"), 200, definitions, names);
}

void TestRunHistory::windowRunsAreRecordedAndShown() {
    writeFile(QStringLiteral("src-One/a.txt"), "abc");
    writeFile(QStringLiteral("src-One/sub/b.txt"), "defgh");
    storeProfiles({QStringLiteral("One"), QStringLiteral("Two")});
    auto window = std::make_unique<TfmFileSave>();
    // No run has been recorded yet, so the first profile shows no tool tip.
    QVERIFY(window->ckl_ActionName->item(0)->toolTip().isEmpty());

    // One millisecond is taken off, so a run stamped in the same millisecond still passes the
    // start check.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    // Save runs only the first profile: src-One holds a.txt (3 bytes) and sub/b.txt (5 bytes),
    // giving 2 copied and 8 bytes, while Two gets no line and keeps an empty tip.
    QTest::mouseClick(window->Save_Btn, Qt::LeftButton);
    QList<RunRecord> records = lines();
    QCOMPARE(records.size(), 1);
    const RunRecord& run = records[0];
    QCOMPARE(run.profile, QStringLiteral("One"));
    QCOMPARE(run.kind, RunKind::Window);
    QCOMPARE(run.copied, 2);
    QCOMPARE(run.failed, 0);
    QCOMPARE(run.bytes, 8);
    QCOMPARE(run.status, 0);
    QVERIFY(run.error.isEmpty());
    QVERIFY(run.start >= before && run.end >= run.start && run.end <= QDateTime::currentDateTimeUtc());
    QCOMPARE(run.start.timeSpec(), Qt::UTC);
    QVERIFY2(window->ckl_ActionName->item(0)->toolTip().contains(QStringLiteral("結果: 正常終了、2 ファイルを更新")),
             qPrintable(window->ckl_ActionName->item(0)->toolTip()));
    QVERIFY(window->ckl_ActionName->item(1)->toolTip().isEmpty());

    // A run that an error ends is recorded with the error's text, and a new window shows the last run.
    WriteIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("One"), QStringLiteral("garbage"));
    // With a last-backup time that is not a date, the run ends with status 2 and stores that parse
    // error.
    QTest::mouseClick(window->Save_Btn, Qt::LeftButton);
    records = lines();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[1].status, 2);
    QCOMPARE(records[1].error, QStringLiteral("'garbage' は日付または時刻ではありません"));
    // The old window is destroyed first, so the new one builds its tips from the stored history
    // alone.
    window.reset();
    window = std::make_unique<TfmFileSave>();
    const QString tip = window->ckl_ActionName->item(0)->toolTip();
    QVERIFY2(tip.contains(QStringLiteral("(ウィンドウ)")) && tip.contains(QStringLiteral("結果: エラー")) &&
                 tip.contains(QStringLiteral("'garbage' は日付または時刻ではありません")),
             qPrintable(tip));
}

void TestRunHistory::commandLineRunsAndFailedRun() {
    writeFile(QStringLiteral("src-A/x.txt"), "1234");
    storeProfiles({QStringLiteral("A")});
    // The run with "a" is still recorded under profile "A" with 0 copied, because x.txt was
    // already copied by the first run.
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("a")}) { // the second changes nothing
        const Result result = run({QStringLiteral("--run"), name});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    }
    // A folder in the target where the new file goes ends the next run with an error.
    writeFile(QStringLiteral("src-A/y.txt"), "y");
    writeFile(QStringLiteral("dst-A/y.txt/inner"), "");
    // --scheduled makes this third line's kind Schedule, and the blocked target gives exit code 2.
    QCOMPARE(run({QStringLiteral("--run"), QStringLiteral("A"), QStringLiteral("--scheduled")}).exitCode, 2);

    const QList<RunRecord> records = lines();
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0].kind, RunKind::CommandLine);
    QCOMPARE(records[0].copied, 1);
    QCOMPARE(records[0].bytes, 4);
    QCOMPARE(records[0].status, 0);
    QCOMPARE(records[1].profile, QStringLiteral("A"));
    QCOMPARE(records[1].copied, 0);
    QCOMPARE(records[2].kind, RunKind::Schedule);
    QCOMPARE(records[2].status, 2);
    QVERIFY2(records[2].error.contains(path(QStringLiteral("dst-A/y.txt"))), qPrintable(records[2].error));

    // --history prints a table for one profile: a header row, one row per run, and an indented row
    // under a run that has an error.
    const Result history = run({QStringLiteral("--history"), QStringLiteral("A")});
    QCOMPARE(history.exitCode, 0);
    const QStringList rows = history.out.trimmed().split(u'\n');
    QCOMPARE(rows.size(), 5); // the header, three runs and the error under the last
    QVERIFY(rows[0].startsWith(QStringLiteral("開始")));
    QVERIFY2(rows[1].contains(QStringLiteral("コマンドライン")) && rows[1].contains(QStringLiteral("正常終了")) &&
                 rows[1].endsWith(QStringLiteral("  A")),
             qPrintable(rows[1]));
    QVERIFY2(rows[3].contains(QStringLiteral("スケジュール")) && rows[3].contains(QStringLiteral("エラー")),
             qPrintable(rows[3]));
    // The error row starts with four spaces, so it sits under its run rather than in a column.
    QVERIFY(rows[4].startsWith(QStringLiteral("    ")));
    // Every row's columns start where the header's do, Japanese letters taking two cells.
    const auto column = [](const QString& row, const QString& cell) {
        int cells = 0;
        for (const QChar c : row.left(row.indexOf(cell)))
            cells += c.unicode() >= 0x1100 ? 2 : 1;
        return cells;
    };
    QCOMPARE(column(rows[1], QStringLiteral("コマンドライン")), column(rows[0], QStringLiteral("実行元")));
    QCOMPARE(column(rows[3], QStringLiteral("エラー")), column(rows[0], QStringLiteral("結果")));
    // A profile with no runs prints nothing at all, not even the header, and still exits with 0.
    const Result none = run({QStringLiteral("--history"), QStringLiteral("Other")});
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(none.out, QString());

    // A scheduled profile that has since been removed leaves a line saying so.
    QCOMPARE(run({QStringLiteral("--scheduled"), QStringLiteral("--run=Gone")}).exitCode, 2);
    const RunRecord gone = lines().last();
    QCOMPARE(gone.profile, QStringLiteral("Gone"));
    QCOMPARE(gone.kind, RunKind::Schedule);
    QCOMPARE(gone.status, 2);
    QCOMPARE(gone.error, QStringLiteral("プロファイル「Gone」は登録されていません"));
}

void TestRunHistory::concurrentRunsKeepEveryLine() {
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        names.append(QStringLiteral("P%1").arg(i));
        writeFile(QStringLiteral("src-P%1/f.txt").arg(i), "x");
    }
    storeProfiles(names);
    // All four runs are started before any is awaited, so they overlap and append to the history
    // at the same time.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QString& name : names) {
        processes.push_back(std::make_unique<QProcess>());
        start(*processes.back(), {QStringLiteral("--run"), name});
    }
    for (auto& process : processes)
        QVERIFY(process->waitForFinished(120000) && process->exitCode() == 0);
    QStringList recorded;
    for (const RunRecord& record : lines())
        recorded.append(record.profile);
    // Sorting removes the order of finishing; the comparison then needs each profile's line
    // exactly once.
    recorded.sort();
    QCOMPARE(recorded, names);
}

void TestRunHistory::oldestLinesAreDroppedPastTheBound() {
    // Only the kind and the times are set; the profile name changes on each line.
    RunRecord old;
    old.kind = RunKind::CommandLine;
    old.start = old.end = QDateTime::currentDateTimeUtc();
    QByteArray data;
    // Exactly kMaxLines lines are written, so one more append goes past the bound.
    for (int i = 0; i < RunHistory::kMaxLines; ++i) {
        old.profile = QStringLiteral("old%1").arg(i);
        data += RunHistory::ToJsonLine(old);
    }
    QVERIFY(QDir().mkpath(RunHistory::StateFolder()));
    QFile file(RunHistory::HistoryFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data.chopped(1)); // a last line without its line break
    file.close();

    RunRecord next = old;
    // A quote and a line break in the name check that a record still stays one line in the file
    // and reads back unchanged.
    next.profile = QStringLiteral("新しい実行 \"引用\"\n");
    QVERIFY(RunHistory::Append(next));
    const QList<RunRecord> records = lines();
    QCOMPARE(records.size(), RunHistory::kMaxLines);
    // The oldest line, old0, is dropped to keep the count at kMaxLines, so old1 comes first.
    QCOMPARE(records.first().profile, QStringLiteral("old1"));
    QCOMPARE(records.at(records.size() - 2).profile, QStringLiteral("old%1").arg(RunHistory::kMaxLines - 1));
    QCOMPARE(records.last().profile, next.profile);
    // Append leaves no .tmp file behind once it has rewritten the history.
    QVERIFY(!QFileInfo::exists(RunHistory::HistoryFile() + QStringLiteral(".tmp")));
}

void TestRunHistory::unreadableLinesAreSkipped() {
    QVERIFY(QDir().mkpath(RunHistory::StateFolder()));
    QFile file(RunHistory::HistoryFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Six lines, of which only the A and B records are kept: the text that is not JSON, the record
    // without a profile, the array and the empty line are skipped.
    file.write("{\"profile\":\"A\",\"status\":1,\"failed\":3}\nnot json\n{\"status\":0}\n[1]\n\n{\"profile\":\"B\"}\n");
    file.close();
    const QList<RunRecord> records = lines();
    QCOMPARE(records.size(), 2);
    // Status 1 with 3 failed files is shown as a failure count.
    QCOMPARE(RunHistory::ResultText(records[0]), QStringLiteral("失敗 3 件"));
    // Looked up with the lowercase key "b", LastRuns still yields the run of profile B.
    QCOMPARE(RunHistory::LastRuns().value(QStringLiteral("b")).profile, QStringLiteral("B"));
}

// QTEST_MAIN rather than the GUI-less form, since windows and the progress dialog are created in
// this process.
QTEST_MAIN(TestRunHistory)
#include "tst_runhistory.moc"
