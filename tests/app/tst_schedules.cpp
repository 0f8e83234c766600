// Schedules as systemd user timers: the next run, unit files that systemd accepts for any name, the command
// line's commands and the window's dialog.

#include "app/ScheduleDialog.h"
#include "app/Schedules.h"
#include "app/TfmFileSave.h"
#include "settings/IniFile.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "support/ProgramFixture.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <memory>

namespace {

// Returns an empty string when the file cannot be opened, so a missing unit file makes the later
// contains() and equality checks fail instead of stopping the test.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Qt Test runs initTestCase once, then init before each private slot. So each test starts from a
// fresh program home, with no units and an empty record of message boxes.
class TestSchedules : public QObject, public ProgramFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void nextRun_data();
    void nextRun();
    void parseRefusesMistakes_data();
    void parseRefusesMistakes();
    void unitsForAwkwardNames_data();
    void unitsForAwkwardNames();
    void commandLineSchedulesProfilesAndGroups();
    void dialogWritesChangesAndRemoves();

private:
    // Builds the expected unit path from Schedules' own folder and base-name functions, so the
    // tests follow whatever file name the code derives from the target and name. The suffix is
    // ".service" or ".timer".
    QString unitPath(Schedule::Target target, const QString& name, const char* suffix) const {
        return Schedules::UnitFolder() + u'/' + Schedules::UnitBaseName(target, name) + QLatin1String(suffix);
    }
    // systemd-analyze verify on the units; empty when they pass, else what it said.
    QString verify(const QStringList& files);

    // Lives as long as the test object, so XDG_RUNTIME_DIR keeps pointing at an existing empty
    // folder through every test.
    QTemporaryDir m_runtime;
};

void TestSchedules::initTestCase() {
    // Checked first, because an invalid folder would leave XDG_RUNTIME_DIR pointing nowhere.
    QVERIFY(m_runtime.isValid());
    // A runtime folder of our own: no user manager in it, as in a container or a session without one.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    // The dialog test later counts MessageBox::shownTexts(), which init clears before each test.
    MessageBox::setTestMode(true);
    initDefaultPlacementRect(1920, 1080);
    checkProgram();
}

// The units go under the settings home, which this process and the program share.
void TestSchedules::init() {
    // A fresh home for each test.
    makeProgramHome();
    // Without this step, units installed in this process would not be seen by the program the
    // tests start, and the reverse.
    shareProgramHome();
    // Clearing here means the dialog test's count of 1 covers only its own message boxes.
    MessageBox::clearShownTexts();
}

QString TestSchedules::verify(const QStringList& files) {
    // Returns a message starting with "SKIP " instead of failing; callers check that prefix and
    // pass the rest (mid(5)) to QSKIP.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        return QStringLiteral("SKIP systemd-analyze is not installed (package systemd)");
    QProcess process;
    // --user checks the files as the user manager would load them.
    process.start(analyze, QStringList{QStringLiteral("--user"), QStringLiteral("verify")} + files);
    // A hang becomes a plain message without the SKIP prefix, so it fails the test.
    if (!process.waitForFinished(60000))
        return QStringLiteral("systemd-analyze did not finish");
    // Both streams are joined, so a warning on either one counts as a problem.
    const QString said = QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput());
    // Without a way to set up its manager at all (some containers) it cannot check anything.
    if (said.contains(QStringLiteral("Failed to initialize manager")))
        return QStringLiteral("SKIP systemd-analyze cannot start its manager here: ") + said;
    // A pass needs exit status 0 and no output at all. A warning with status 0 still fails.
    // Silence with a nonzero status becomes "exit status N".
    if (process.exitCode() != 0 || !said.trimmed().isEmpty())
        return said.isEmpty() ? QStringLiteral("exit status %1").arg(process.exitCode()) : said;
    return QString();
}

// Each row gives the schedule words, the moment "now", and the next run expected after it.
void TestSchedules::nextRun_data() {
    QTest::addColumn<QString>("words");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("next");
    // 16 December 2026 is a Wednesday, so the weekly rows count days from it.
    const QDate wednesday(2026, 12, 16);
    const auto at = [](QDate date, int h, int m, int s = 0) { return QDateTime(date, QTime(h, m, s)); };
    QTest::newRow("daily later today") << "daily 03:00" << at(wednesday, 1, 0) << at(wednesday, 3, 0);
    // A run at exactly "now" counts as already passed, so the next one is tomorrow at the same
    // time.
    QTest::newRow("daily at the time itself") << "daily 03:00" << at(wednesday, 3, 0) << at(wednesday.addDays(1), 3, 0);
    // At 23:59:30 on 31 December, 23:59 has passed, so the next run rolls into the next month and
    // year.
    QTest::newRow("daily across the month")
        << "daily 23:59" << at(QDate(2026, 12, 31), 23, 59, 30) << at(QDate(2027, 1, 1), 23, 59);
    QTest::newRow("weekly same day later") << "weekly WED 12:00" << at(wednesday, 11, 0) << at(wednesday, 12, 0);
    // Lowercase weekday names are accepted; at 12:01, Wednesday's 12:00 is gone, so the next run
    // is seven days on.
    QTest::newRow("weekly same day passed")
        << "weekly wed 12:00" << at(wednesday, 12, 1) << at(wednesday.addDays(7), 12, 0);
    // From Wednesday, Sunday is four days ahead.
    QTest::newRow("weekly sunday") << "weekly SUN 00:00" << at(wednesday, 0, 0) << at(wednesday.addDays(4), 0, 0);
    // At exactly 23:00 the next hour is midnight, which crosses into the next day.
    QTest::newRow("hourly") << "hourly" << at(wednesday, 23, 0) << at(wednesday.addDays(1), 0, 0);
}

void TestSchedules::nextRun() {
    QFETCH(QString, words);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, next);
    QString error;
    // Split on single spaces, so every row here must have exactly one space between words.
    const auto schedule = Schedules::Parse(Schedule::Target::Profile, QStringLiteral("A"), words.split(u' '), &error);
    QVERIFY2(schedule, qPrintable(error));
    QCOMPARE(schedule->nextRun(now), next);
    // Both sides are lowercased because words() may spell the weekday in capitals, as in "weekly
    // FRI 21:30" below, while a row gives "wed".
    QCOMPARE(schedule->words().toLower(), words.toLower());
}

// Only the start of each message is compared (see startsWith below), so the rows give just the
// leading words.
void TestSchedules::parseRefusesMistakes_data() {
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("message");
    QTest::newRow("no words") << ""
                              << "予定は daily 時刻";
    // 24:00 is out of range, so hours run 0 to 23.
    QTest::newRow("hour out of range") << "daily 24:00"
                                       << "時刻は 03:00";
    QTest::newRow("minutes missing") << "daily 3"
                                     << "時刻は 03:00";
    QTest::newRow("seconds") << "daily 03:00:10"
                             << "時刻は 03:00";
    QTest::newRow("bad weekday") << "weekly MONDAY 03:00"
                                 << "曜日は MON";
    // Rows with the wrong number of words for their kind share the general format message, not the
    // time or weekday one.
    QTest::newRow("weekly without time") << "weekly MON"
                                         << "予定は daily 時刻";
    QTest::newRow("hourly with time") << "hourly 03:00"
                                      << "予定は daily 時刻";
    QTest::newRow("unknown") << "monthly 1 03:00"
                             << "予定は daily 時刻";
}

void TestSchedules::parseRefusesMistakes() {
    QFETCH(QString, words);
    QFETCH(QString, message);
    QString error;
    // SkipEmptyParts turns the empty row into zero words instead of one empty word.
    QVERIFY(!Schedules::Parse(Schedule::Target::Profile, QStringLiteral("A"), words.split(u' ', Qt::SkipEmptyParts),
                              &error));
    QVERIFY2(error.startsWith(message), qPrintable(error));
}

void TestSchedules::unitsForAwkwardNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("execArgument"); // the name's argument as ExecStart= must spell it
    QTest::newRow("plain") << "Daily"
                           << R"("--run=Daily")";
    // Inner quotes must be escaped, or the argument would end early and the rest would become
    // extra options.
    QTest::newRow("quotes that would end the argument") << R"(a" --set-credentials "b)"
                                                        << R"("--run=a\" --set-credentials \"b")";
    // systemd expands % specifiers and $ variables in ExecStart=, so each is doubled to stay
    // literal.
    QTest::newRow("specifiers and variables") << "%h $HOME ${USER}"
                                              << R"("--run=%%h $$HOME $${USER}")";
    QTest::newRow("backslashes") << R"(C:\back\)"
                                 << R"("--run=C:\\back\\")";
    // The line break is written as the escape \x0a, so the name stays on the ExecStart= line and
    // cannot start a new setting or section.
    QTest::newRow("line break that would start a new setting")
        << "x\nExecStartPre=/bin/false\n[Install]"
        << R"("--run=x\x0aExecStartPre=/bin/false\x0a[Install]")";
    // Inside one quoted argument the leading dash and the semicolon need no escaping; they stay
    // part of the name.
    QTest::newRow("option-like and a command separator") << "-x ; --run-group=G"
                                                         << R"("--run=-x ; --run-group=G")";
    QTest::newRow("Japanese and spaces") << "毎日の バックアップ"
                                         << R"("--run=毎日の バックアップ")";
}

void TestSchedules::unitsForAwkwardNames() {
    QFETCH(QString, name);
    QFETCH(QString, execArgument);
    // weekday 5 is Friday, as the OnCalendar "Fri" and the words "weekly FRI 21:30" checked below
    // show.
    Schedule schedule;
    schedule.name = name;
    schedule.every = Schedule::Every::Week;
    schedule.weekday = 5;
    schedule.time = QTime(21, 30);
    const Schedules::Outcome outcome = Schedules::Install(schedule, m_binary);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    // The runtime folder set in initTestCase holds no user manager, so the timer can only take
    // effect from the next login.
    QVERIFY2(outcome.message.contains(QStringLiteral("次にログインしたときから有効になります")),
             qPrintable(outcome.message));

    const QString service = unitPath(Schedule::Target::Profile, name, ".service");
    const QString timer = unitPath(Schedule::Target::Profile, name, ".timer");
    QVERIFY(QFileInfo(service).fileName().startsWith(QStringLiteral("hozamo-profile-")));
    const QStringList serviceLines = readText(service).split(u'\n');
    QStringList execLines;
    // Every line starting with ExecStart is collected, ExecStartPre included, so comparing with a
    // one-item list proves no setting was injected.
    for (const QString& line : serviceLines) {
        if (line.startsWith(QStringLiteral("ExecStart")))
            execLines.append(line);
    }
    // Expected form: the quoted binary, --scheduled, then the escaped --run= argument from the
    // row.
    QCOMPARE(execLines, QStringList{QStringLiteral("ExecStart=") + Schedules::QuoteExecArgument(m_binary) +
                                    QStringLiteral(" --scheduled ") + execArgument});
    // The leading and trailing newlines require OnCalendar and Persistent=true to be whole lines,
    // one right after the other.
    QVERIFY(readText(timer).contains(QStringLiteral("\nOnCalendar=Fri *-*-* 21:30:00\nPersistent=true\n")));
    // The timer counts as enabled through a symlink in timers.target.wants that points at the
    // timer file.
    QCOMPARE(QFileInfo(Schedules::UnitFolder() + QStringLiteral("/timers.target.wants/") + QFileInfo(timer).fileName())
                 .symLinkTarget(),
             timer);

    // On a SKIP, QSKIP ends the test here, so Find and Remove below are checked only where
    // systemd-analyze works.
    const QString problem = verify({service, timer});
    if (problem.startsWith(QStringLiteral("SKIP ")))
        QSKIP(qPrintable(problem.mid(5)));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Found again by its name, any letter case, and removed with everything it had.
    const auto found = Schedules::Find(Schedule::Target::Profile, name.toUpper());
    QVERIFY(found);
    QCOMPARE(found->name, name);
    QCOMPARE(found->words(), QStringLiteral("weekly FRI 21:30"));
    QVERIFY(Schedules::Remove(Schedule::Target::Profile, name).ok);
    // Remove must leave no unit files behind.
    QCOMPARE(QDir(Schedules::UnitFolder()).entryList(QDir::Files), QStringList());
    // QDir::System is set so that a dangling symlink left in the wants folder would still be
    // listed.
    QCOMPARE(
        QDir(Schedules::UnitFolder() + QStringLiteral("/timers.target.wants")).entryList(QDir::System | QDir::Files),
        QStringList());
}

void TestSchedules::commandLineSchedulesProfilesAndGroups() {
    // Profile A belongs to group G1, and G1 is in the group list, so both can be scheduled.
    IniFile ini = settings();
    ini.writeIdNameList(QStringLiteral("File_Action"), 200,
                        {QStringLiteral("FROM_DIR=/tmp/src>TO_DIR=/tmp/dst>GROUP=G1")}, {QStringLiteral("A")});
    ini.writeNameList(QStringLiteral("J_Group_NameList"), 0, {QStringLiteral("G1")});

    // The program with arguments that hold no spaces.
    const auto program = [this](const char* words) { return run(QString::fromUtf8(words).split(u' ')); };

    // "7:05" without a leading zero is accepted and echoed back as 07:05.
    Result result = program("--schedule A daily 7:05");
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.startsWith(QStringLiteral("プロファイル「A」を daily 07:05 に実行するよう設定しました (次回 ")),
             qPrintable(result.out));
    QVERIFY(result.out.contains(QStringLiteral("次にログインしたときから有効になります")));
    QCOMPARE(program("--schedule --group G1 hourly").exitCode, 0);
    const QString groupService = unitPath(Schedule::Target::Group, QStringLiteral("G1"), ".service");
    // A group unit runs --run-group=G1 instead of --run=.
    QVERIFY(readText(groupService).contains(QStringLiteral(" --scheduled \"--run-group=G1\"\n")));
    // The scheduled run finds the settings it was scheduled with.
    QVERIFY(readText(groupService).contains(QStringLiteral("Environment=\"XDG_CONFIG_HOME=") + m_config));

    // Changing a schedule rewrites it.
    QCOMPARE(program("--schedule a weekly SAT 22:00").exitCode, 0);
    result = program("--schedules");
    QCOMPARE(result.exitCode, 0);
    const QStringList rows = result.out.trimmed().split(u'\n');
    QCOMPARE(rows.size(), 2);
    // Each row is tab-separated: name, kind, words, next run. The profile row is picked by its
    // kind.
    const QStringList aRow = rows.filter(QStringLiteral("\tprofile\t")).value(0).split(u'\t');
    QCOMPARE(aRow.mid(0, 3),
             (QStringList{QStringLiteral("A"), QStringLiteral("profile"), QStringLiteral("weekly SAT 22:00")}));
    // The next run must fall on a Saturday (dayOfWeek 6).
    QCOMPARE(QDateTime::fromString(aRow.value(3), QStringLiteral("yyyy/MM/dd HH:mm")).date().dayOfWeek(), 6);

    // Checks every unit file now in the folder; the "^" pattern puts the folder path in front of
    // each file name.
    const QString problem =
        verify(QDir(Schedules::UnitFolder())
                   .entryList(QDir::Files)
                   .replaceInStrings(QRegularExpression(QStringLiteral("^")), Schedules::UnitFolder() + u'/'));
    // Unlike unitsForAwkwardNames, a SKIP here does not end the test, so the mistake checks below
    // always run.
    if (!problem.startsWith(QStringLiteral("SKIP ")))
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Mistakes: an unknown profile or group, a bad time, nothing to remove.
    result = program("--schedule B daily 03:00");
    // Exit status 2 marks a refused command.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(QStringLiteral("プロファイル「B」は登録されていません")), qPrintable(result.err));
    // G2 is not in the group list.
    QCOMPARE(program("--schedule --group G2 hourly").exitCode, 2);
    result = program("--schedule A daily 25:00");
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(QStringLiteral("時刻は 03:00 のように")), qPrintable(result.err));

    result = program("--unschedule A");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.trimmed(), QStringLiteral("プロファイル「A」のスケジュールを解除しました"));
    // A second unschedule finds nothing and is refused.
    result = program("--unschedule A");
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.err.trimmed(), QStringLiteral("プロファイル「A」のスケジュールはありません"));
    QCOMPARE(program("--unschedule --group G1").exitCode, 0);
    // With nothing scheduled, stdout stays empty and the notice goes to stderr.
    result = program("--schedules");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err.trimmed(), QStringLiteral("スケジュールはありません"));
}

void TestSchedules::dialogWritesChangesAndRemoves() {
    {
        // A profile with no schedule opens at None, with the time field disabled until a kind is
        // chosen.
        ScheduleDialog dialog(QStringLiteral("Photos"));
        QVERIFY(dialog.rb_None->isChecked());
        QVERIFY(!dialog.te_Time->isEnabled());
        dialog.rb_Weekly->setChecked(true);
        QVERIFY(dialog.te_Time->isEnabled() && dialog.cb_Weekday->isEnabled());
        // Index 1 is Tuesday, as the "Tue" in the timer shows, so the list starts on Monday.
        dialog.cb_Weekday->setCurrentIndex(1); // Tuesday
        dialog.te_Time->setTime(QTime(21, 15));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QVERIFY(readText(unitPath(Schedule::Target::Profile, QStringLiteral("Photos"), ".timer"))
                .contains(QStringLiteral("OnCalendar=Tue *-*-* 21:15:00")));
    // Exactly one message box, the confirmation, which quotes the new schedule's words.
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY(MessageBox::shownTexts()[0].contains(QStringLiteral("weekly TUE 21:15")));

    // Opened with a lowercase name, it still loads Photos' schedule.
    ScheduleDialog again(QStringLiteral("photos"));
    QVERIFY(again.rb_Weekly->isChecked());
    QCOMPARE(again.cb_Weekday->currentIndex(), 1);
    QCOMPARE(again.te_Time->time(), QTime(21, 15));
    // Choosing None and accepting removes the installed timer.
    again.rb_None->setChecked(true);
    again.accept();
    QVERIFY(!QFileInfo::exists(unitPath(Schedule::Target::Profile, QStringLiteral("Photos"), ".timer")));

    // The profile list's menu opens it.
    QVERIFY(resolveSettingsPaths());
    TfmFileSave window;
    // The menu item is found by its object name in the profile list's popup menu.
    auto* item = window.Edit_Popup->findChild<QAction*>(QStringLiteral("ScheduleItem"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("スケジュール…"));
}

// QTEST_MAIN rather than the GUI-less form, because the tests build dialogs and a main window.
QTEST_MAIN(TestSchedules)
#include "tst_schedules.moc"
