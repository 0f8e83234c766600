// The run commands against real trees and a real settings file, with a scripted user and a fake window.

#include "support/RecordingHost.h"
#include "support/RecordingWindowState.h"

#include "app/RunOrchestrator.h"
#include "cloud/CloudRunHook.h"
#include "settings/AppError.h"
#include "settings/BackupTime.h"
#include "settings/MainListState.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Exercises RunOrchestrator's four commands (checked profiles, one profile from the menu, a group
// from the menu, and the Save button) against files in temporary directories and a settings file
// under a temporary XDG config home. RecordingHost scripts the user's answers and cancel presses
// and records messages, questions and log lines. RecordingWindowState stands in for the main
// window, and FakeCloud stands in for the S3 hook. Each test fills source trees, stores profiles
// through setProfiles, runs one command, then checks the copied files, the orchestrator's copy and
// error lists, the window texts and the stored LAST_UpDateTime entries. The metatype declaration
// lets ProfileKind serve as a data-driven column.
Q_DECLARE_METATYPE(ProfileKind)

namespace {

// The S3 side as the orchestration sees it: a service object that exists or not, and an engine that
// "uploads" every source it is given.
class FakeCloud : public CloudRunHook {
public:
    // Whether the S3 service object exists: Connect sets it from connectSucceeds and Free clears
    // it, so tests read it together with the two counters to see which calls the orchestrator
    // made.
    bool service = false;
    bool connectSucceeds = true;
    int connects = 0;
    int frees = 0;
    QStringList ran;

    bool HasService() const override { return service; }
    bool Connect() override {
        ++connects;
        service = connectSucceeds;
        return service;
    }
    // Copies nothing: it records the profile's ActionName, reports its FromDir as the one copied
    // source and returns 1, so a cloud profile adds exactly one updated entry to the command's
    // totals.
    int RunBackup(RunHost&, qint64, const TDirBuckupInfo& profile, const QDateTime&, QStringList&, QStringList& copied,
                  QStringList&, QStringList&) override {
        ran << profile.ActionName;
        copied << profile.FromDir;
        return 1;
    }
    void Free() override {
        ++frees;
        service = false;
    }
};

// One row of the profile table as setProfiles writes it; checked names become the stored check
// marks.
struct Profile {
    QString name;
    QString definition;
    bool checked = false;
};

} // namespace

class TestRunOrchestrator : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checkedProfilesAccumulateAndMoveOnlyCopyingTimes();
    void checkedRunsOnlyTheRequestedKind_data();
    void checkedRunsOnlyTheRequestedKind();
    void nothingToRunShowsTheMessage_data();
    void nothingToRunShowsTheMessage();
    void copyModeChoosesTheDateFilter_data();
    void copyModeChoosesTheDateFilter();
    void storedInstantOutlivesAZoneChange_data();
    void storedInstantOutlivesAZoneChange();
    void missingTargetRootIsAsked_data();
    void missingTargetRootIsAsked();
    void singleRunStatusTexts_data();
    void singleRunStatusTexts();
    void failedFileKeepsTheOldTime();
    void cancelledRunKeepsTheOldTime();
    void groupRunWritesSaveAllInDisplayOrder();
    void unreadableStoredTimeEndsTheCommand();
    void secondCommandIsRefusedWhileOneRuns();
    void cloudConnectionAroundCloudProfiles_data();
    void cloudConnectionAroundCloudProfiles();

private:
    // Every tree a test builds lives under the per-test temporary directory, so nothing outside it
    // is touched.
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    void writeFile(const QString& relative, qint64 size = 10);
    QString directoryProfile(const QString& from, const QString& to, const QString& group = {});
    void setProfiles(const QList<Profile>& profiles);
    QStringList filesIn(const QString& relative) const;

    // Lives for the whole test case and holds the settings file; the trees in m_dir are recreated
    // for each test.
    QTemporaryDir m_config;
    std::unique_ptr<QTemporaryDir> m_dir;
    RecordingHost m_host;
    RecordingWindowState m_window;
    FakeCloud m_cloud;
    // Held by pointer so init can build a new orchestrator bound to the freshly reset host and
    // window.
    std::unique_ptr<RunOrchestrator> m_run;
};

void TestRunOrchestrator::initTestCase() {
    QVERIFY(m_config.isValid());
    // Set before resolveSettingsPaths so that the settings paths resolve inside the temporary
    // directory rather than the user's own configuration.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QVERIFY(resolveSettingsPaths());
}

void TestRunOrchestrator::init() {
    // Removing the settings file keeps profiles, check marks and stored times from one test out of
    // the next.
    QFile::remove(SettingsFile);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Reassigning fresh fakes clears recorded texts, scripted answers and counters; the
    // orchestrator is built afterwards because it is given the host and window.
    m_host = RecordingHost();
    m_window = RecordingWindowState();
    m_cloud = FakeCloud();
    m_run = std::make_unique<RunOrchestrator>(m_host, m_window);
    m_run->SetCloudHook(&m_cloud);
}

void TestRunOrchestrator::cleanup() {
    // The orchestrator goes before the tree it was working on.
    m_run.reset();
    m_dir.reset();
}

// Makes the parent directories and fills the file with size bytes of 'x'. A failed QVERIFY here
// returns only from this helper, not from the calling test.
void TestRunOrchestrator::writeFile(const QString& relative, qint64 size) {
    const QString file = path(relative);
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(QByteArray(size, 'x')) == size);
}

// Creates the source directory (even when it stays empty) but never the target, so tests can check
// whether a run created the target. A group is passed both as the group and as a one-entry list;
// with no group the list is empty.
QString TestRunOrchestrator::directoryProfile(const QString& from, const QString& to, const QString& group) {
    QDir().mkpath(path(from));
    return composeProfileDefinition(ProfileKind::OnPremises, ProfileMode::Directory, path(from), path(to), {}, {},
                                    group, group.isEmpty() ? QStringList() : QStringList{group});
}

// The stored list is written first and then reloaded, and the QCOMPARE confirms the table kept the
// given order. The window is loaded last in Fast mode, so a test that wants another mode reloads
// it.
void TestRunOrchestrator::setProfiles(const QList<Profile>& profiles) {
    QStringList names;
    QStringList definitions;
    QStringList checked;
    for (const Profile& p : profiles) {
        names << p.name;
        definitions << p.definition;
        if (p.checked)
            checked << p.name;
    }
    WriteIdNameList(QStringLiteral("File_Action"), 200, definitions, names);
    saveCheckedProfiles(checked);
    writeIniInt(QStringLiteral("fmFileSave"), QStringLiteral("LAST_INDEX"), -1); // nothing selected
    loadProfileTable();
    QCOMPARE(ProfileNames, names);
    m_window.Load(RunWindowState::CopyMode::Fast);
}

// Sorted by name with files and directories mixed; a directory that does not exist gives an empty
// list, which tests use as "nothing was copied".
QStringList TestRunOrchestrator::filesIn(const QString& relative) const {
    QStringList files;
    const QDir dir(path(relative));
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        files << info.fileName();
    return files;
}

// A has one file, B's source is empty and C is unchecked. The selection and Save_Btn caption are
// set to C beforehand to show that the run restores them.
void TestRunOrchestrator::checkedProfilesAccumulateAndMoveOnlyCopyingTimes() {
    writeFile(QStringLiteral("a/one.txt"));
    setProfiles({{QStringLiteral("A"), directoryProfile(QStringLiteral("a"), QStringLiteral("bk_a")), true},
                 {QStringLiteral("B"), directoryProfile(QStringLiteral("b"), QStringLiteral("bk_b")), true},
                 {QStringLiteral("C"), directoryProfile(QStringLiteral("c"), QStringLiteral("bk_c")), false}});
    m_window.SetSelectedIndex(2);
    m_window.SetSaveButtonCaption(QStringLiteral("C"));

    // One second earlier to allow for second-resolution stored times; the check below allows one
    // more second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY(m_run->RunChecked(ProfileKind::OnPremises));

    QCOMPARE(m_window.Caption(), QStringLiteral("Hozamo < 1 ファイルを更新>"));
    QCOMPARE(m_run->qCopyFiles, QStringList{path(QStringLiteral("a/one.txt"))});
    QCOMPARE(filesIn(QStringLiteral("bk_a")), QStringList{QStringLiteral("one.txt")});
    QVERIFY(m_window.InfoEnabled());
    QVERIFY(!m_window.ErrEnabled());
    QCOMPARE(m_window.StatusText(), QStringLiteral("1ファイルを更新しました"));
    // Each profile announced itself while it ran; the unchecked one never ran.
    QVERIFY(m_window.captions.contains(QStringLiteral("現在A を検索中です")));
    QVERIFY(m_window.captions.contains(QStringLiteral("現在B を検索中です")));
    QVERIFY(!m_window.captions.contains(QStringLiteral("現在C を検索中です")));

    const QString timeA = readIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A"));
    QVERIFY(!timeA.isEmpty());
    const QDateTime stored = parseBackupTime(timeA);
    QVERIFY(stored >= before.addSecs(-1) && stored <= QDateTime::currentDateTime());
    // B copied nothing, so its time stays unset: only a profile that copied something gets a new
    // time.
    QVERIFY(readIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("B")).isEmpty());

    // The selection and Save_Btn come back to what they were.
    QCOMPARE(m_window.SelectedIndex(), 2);
    QCOMPARE(m_window.SaveButtonCaption(), QStringLiteral("C"));
    QVERIFY(m_host.messages.isEmpty());
    QVERIFY(!m_host.busy);
    QVERIFY(!m_run->IsRunning());
}

// Both S_S3 (cloud) and A (local) are checked. The on-premises command skips the cloud profile and
// keeps the service. The cloud command runs only S_S3 and frees the service once.
void TestRunOrchestrator::checkedRunsOnlyTheRequestedKind_data() {
    QTest::addColumn<ProfileKind>("kind");
    QTest::addColumn<QStringList>("cloudRan");
    QTest::addColumn<bool>("localCopied");
    QTest::addColumn<int>("frees");
    QTest::newRow("on-premises keeps S3") << ProfileKind::OnPremises << QStringList() << true << 0;
    QTest::newRow("cloud drops S3") << ProfileKind::Cloud << QStringList{QStringLiteral("S_S3")} << false << 1;
}

void TestRunOrchestrator::checkedRunsOnlyTheRequestedKind() {
    QFETCH(ProfileKind, kind);
    QFETCH(QStringList, cloudRan);
    QFETCH(bool, localCopied);
    QFETCH(int, frees);
    writeFile(QStringLiteral("a/one.txt"));
    const QString cloud = composeProfileDefinition(ProfileKind::Cloud, ProfileMode::Directory,
                                                   path(QStringLiteral("a")), QStringLiteral("bucket"), {}, {}, {}, {});
    setProfiles({{QStringLiteral("S_S3"), cloud, true},
                 {QStringLiteral("A"), directoryProfile(QStringLiteral("a"), QStringLiteral("bk_a")), true}});
    // With the service already present, neither row expects a Connect call.
    m_cloud.service = true; // connected earlier, by another command

    QVERIFY(m_run->RunChecked(kind));
    QCOMPARE(m_cloud.ran, cloudRan);
    QCOMPARE(!filesIn(QStringLiteral("bk_a")).isEmpty(), localCopied);
    QCOMPARE(m_cloud.connects, 0);
    QCOMPARE(m_cloud.frees, frees);
    QCOMPARE(m_window.Caption(), QStringLiteral("Hozamo < 1 ファイルを更新>"));
}

// Rows: nothing checked; only the cloud profile checked, which the on-premises command treats as
// nothing checked; and group G9, which no profile has, so the group message appears even though
// both profiles are checked.
void TestRunOrchestrator::nothingToRunShowsTheMessage_data() {
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("checkA");
    QTest::addColumn<bool>("checkCloud");
    QTest::addColumn<QString>("message");
    const QString checkedMessage = QStringLiteral("保存プロファイルをひとつ以上チェックしてください");
    QTest::newRow("checked: nothing checked") << false << false << false << checkedMessage;
    QTest::newRow("checked: only a cloud profile checked") << false << false << true << checkedMessage;
    QTest::newRow("group without member")
        << true << true << true << QStringLiteral("保存グループをチェックしてください");
}

void TestRunOrchestrator::nothingToRunShowsTheMessage() {
    QFETCH(bool, group);
    QFETCH(bool, checkA);
    QFETCH(bool, checkCloud);
    QFETCH(QString, message);
    writeFile(QStringLiteral("a/one.txt"));
    const QString cloud = composeProfileDefinition(ProfileKind::Cloud, ProfileMode::Directory,
                                                   path(QStringLiteral("a")), QStringLiteral("bucket"), {}, {}, {}, {});
    setProfiles({{QStringLiteral("A"), directoryProfile(QStringLiteral("a"), QStringLiteral("bk_a"), "G1"), checkA},
                 {QStringLiteral("S_S3"), cloud, checkCloud}});
    // The window has its check marks; the stored ones are cleared to see that nothing stores them again.
    WriteIniString(QStringLiteral("fmFileSave"), QStringLiteral("SAVE_ALL"), QString());

    // Each command is expected to return true even though it runs nothing.
    QVERIFY(group ? m_run->RunGroupFromMenu(QStringLiteral("G9")) : m_run->RunChecked(ProfileKind::OnPremises));
    QCOMPARE(m_host.messages, QStringList{message});
    QVERIFY(m_cloud.ran.isEmpty());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("bk_a"))));
    // The caption stays the plain window title and the status stays empty, because no run started.
    QCOMPARE(m_window.Caption(), QStringLiteral("Hozamo"));
    QCOMPARE(m_window.StatusText(), QString());
    QVERIFY(readIniString(QStringLiteral("fmFileSave"), QStringLiteral("SAVE_ALL")).isEmpty());
}

// Every row copies and none expects the "since" status line, so the first recorded status is empty
// in each row.
void TestRunOrchestrator::copyModeChoosesTheDateFilter_data() {
    QTest::addColumn<bool>("fullScan");
    QTest::addColumn<QString>("stored"); // "future": an hour from now
    QTest::addColumn<bool>("copies");
    QTest::addColumn<bool>("statesSince");
    // A stored time still to come (a clock that ran ahead) would leave out what changed: the run scans fully.
    QTest::newRow("fast, stored time still to come") << false << "future" << true << false;
    QTest::newRow("fast, no stored time") << false << "" << true << false;
    QTest::newRow("full scan ignores the stored time") << true << "future" << true << false;
    QTest::newRow("full scan does not read an unreadable time") << true << "garbage" << true << false;
}

void TestRunOrchestrator::copyModeChoosesTheDateFilter() {
    QFETCH(bool, fullScan);
    QFETCH(QString, stored);
    QFETCH(bool, copies);
    QFETCH(bool, statesSince);
    writeFile(QStringLiteral("a/one.txt"));
    setProfiles({{QStringLiteral("A"), directoryProfile(QStringLiteral("a"), QStringLiteral("bk_a")), false}});
    // Only the fast row with a time still to come expects the host line saying that all files will
    // be checked; full scan never consults the stored time.
    const bool ahead = stored == QStringLiteral("future") && !fullScan;
    if (stored == QStringLiteral("future"))
        stored = formatBackupTime(QDateTime::currentDateTime().addSecs(3600));
    // An empty row writes nothing, leaving the profile with no stored time.
    if (!stored.isEmpty())
        WriteIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A"), stored);
    // Reloads the window because setProfiles always loads Fast.
    m_window.Load(fullScan ? RunWindowState::CopyMode::FullScan : RunWindowState::CopyMode::Fast);

    QVERIFY(m_run->RunProfileFromMenu(QStringLiteral("A")));

    QCOMPARE(!filesIn(QStringLiteral("bk_a")).isEmpty(), copies);
    QCOMPARE(m_host.lines.contains(QStringLiteral("前回バックアップした日時 ") + stored +
                                   QStringLiteral(" が現在の日時より後のため、すべてのファイルを検査します")),
             ahead);
    const QString before = statesSince
                               ? QStringLiteral("前回バックアップした ") + stored +
                                     QStringLiteral(" より以降に作成、もしくは更新されたファイルのみ選択しています")
                               : QString();
    // Exactly two statuses are expected: the since line (empty here) and then the file count.
    QCOMPARE(m_window.statuses, (QStringList{before, copies ? QStringLiteral("1ファイルを更新しました")
                                                            : QStringLiteral("0ファイルを更新しました")}));
    // The time moves (to the start of the run) only when something was copied.
    const QString now = readIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A"));
    // Every row copies, so the new time must be within a minute of now; the else branch only
    // matters for rows that copy nothing.
    if (copies)
        QVERIFY(qAbs(parseBackupTime(now).secsTo(QDateTime::currentDateTime())) < 60);
    else
        QCOMPARE(now, stored);
}

// The UTC instant kept beside the local text is the since-time as long as the text is the one it was written with.
void TestRunOrchestrator::storedInstantOutlivesAZoneChange_data() {
    // In both rows the local text lies an hour ahead and the UTC instant an hour back.
    QTest::addColumn<bool>("textMatches");
    QTest::newRow("text as written: the instant counts") << true;
    QTest::newRow("text changed since: the text counts") << false;
}

// Example: with the text matching, the instant (an hour back) is the since-time, the fresh file is
// newer and the since line names the text. With a different text, only the text counts. It lies in
// the future, so the run scans fully and the first status is empty. The file is copied in both
// rows.
void TestRunOrchestrator::storedInstantOutlivesAZoneChange() {
    QFETCH(bool, textMatches);
    writeFile(QStringLiteral("a/one.txt"));
    setProfiles({{QStringLiteral("A"), directoryProfile(QStringLiteral("a"), QStringLiteral("bk_a")), false}});
    // Read in another zone, the local text names a moment still to come; the instant lies an hour back.
    const QString text = formatBackupTime(QDateTime::currentDateTime().addSecs(3600));
    const QString instant = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate);
    WriteIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A"), text);
    // The UTC entry is "instant,text"; the second row pairs the instant with an unrelated text.
    WriteIniString(QStringLiteral("LAST_UpDateTime_UTC"), QStringLiteral("A"),
                   instant + u',' + (textMatches ? text : QStringLiteral("2001/01/01 00:00:01")));
    m_window.Load(RunWindowState::CopyMode::Fast);

    QVERIFY(m_run->RunProfileFromMenu(QStringLiteral("A")));
    const QString states = QStringLiteral("前回バックアップした ") + text +
                           QStringLiteral(" より以降に作成、もしくは更新されたファイルのみ選択しています");
    QCOMPARE(m_window.statuses.first(), textMatches ? states : QString());
    QCOMPARE(filesIn(QStringLiteral("bk_a")), QStringList{QStringLiteral("one.txt")});
    // The run stores both again, naming one moment.
    const QString stored = readIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A"));
    const QString utc = readIniString(QStringLiteral("LAST_UpDateTime_UTC"), QStringLiteral("A"));
    // section(u',', 1) takes everything after the first comma, and the ISO instant itself contains
    // no comma.
    QCOMPARE(utc.section(u',', 1), stored);
    // Both stored forms must name the same moment.
    QCOMPARE(QDateTime::fromString(utc.section(u',', 0, 0), Qt::ISODate), parseBackupTime(stored));
}

// A target root that is not there (an unmounted share) is made only when the user agrees; else the profile
// does not run and the failure names the folder.
void TestRunOrchestrator::missingTargetRootIsAsked_data() {
    QTest::addColumn<RunHost::Answer>("answer");
    QTest::newRow("yes makes it") << RunHost::Answer::Yes;
    QTest::newRow("no leaves it") << RunHost::Answer::No;
}

void TestRunOrchestrator::missingTargetRootIsAsked() {
    QFETCH(RunHost::Answer, answer);
    writeFile(QStringLiteral("a/one.txt"));
    // The target root and its parent "share" do not exist, since directoryProfile never creates
    // targets.
    const QString root = path(QStringLiteral("share/bk"));
    setProfiles({{QStringLiteral("A"), directoryProfile(QStringLiteral("a"), QStringLiteral("share/bk")), false}});
    // One scripted answer for the one question the run should ask.
    m_host.answers << answer;

    QVERIFY(m_run->RunProfileFromMenu(QStringLiteral("A")));
    QCOMPARE(m_host.questions.size(), 1);
    QCOMPARE(m_host.questions.first().text,
             QStringLiteral("コピー先のディレクトリが存在しません\r\n") + root + QStringLiteral("を作成しますか？ "));
    const bool made = answer == RunHost::Answer::Yes;
    QCOMPARE(QFileInfo(root).isDir(), made);
    // Declined: nothing is copied, the root is listed in MissingTargets, the error names the
    // folder and no time is stored.
    QCOMPARE(m_run->qCopyFiles.size(), made ? 1 : 0);
    QCOMPARE(m_run->MissingTargets, made ? QStringList() : QStringList{root});
    QCOMPARE(m_run->qErrFiles, made ? QStringList()
                                    : QStringList{QStringLiteral("コピー先のディレクトリ= ") + root +
                                                  QStringLiteral(" がないため、バックアップしませんでした")});
    QCOMPARE(readIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A")).isEmpty(), !made);
}

// Rows cover a profile with one file, one with nothing to copy, a name typed in another letter
// case (the caption keeps the typed case), a name with no profile, and an empty caption. The last
// two keep the plain window title and report zero files.
void TestRunOrchestrator::singleRunStatusTexts_data() {
    QTest::addColumn<QString>("saveCaption");
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("status");
    // clang-format off
    QTest::newRow("one file") << "A" << true << "A < 1 ファイルを更新>" << "1ファイルを更新しました";
    QTest::newRow("nothing to copy") << "A" << false << "A<更新したファイルはありません>" << "0ファイルを更新しました";
    QTest::newRow("name in other letter case") << "a" << true << "a < 1 ファイルを更新>" << "1ファイルを更新しました";
    QTest::newRow("unknown profile") << "Gone" << true << "Hozamo" << "0ファイルを更新しました";
    QTest::newRow("no profile on the button") << "" << true << "Hozamo" << "0ファイルを更新しました";
    // clang-format on
}

void TestRunOrchestrator::singleRunStatusTexts() {
    QFETCH(QString, saveCaption);
    QFETCH(bool, withFile);
    QFETCH(QString, caption);
    QFETCH(QString, status);
    if (withFile)
        writeFile(QStringLiteral("a/one.txt"));
    setProfiles({{QStringLiteral("A"), directoryProfile(QStringLiteral("a"), QStringLiteral("bk_a")), false}});
    m_window.SetSaveButtonCaption(saveCaption);
    // The service is present so that Free is visible in the frees counter.
    m_cloud.service = true;

    QVERIFY(m_run->RunFromSaveButton());
    QCOMPARE(m_window.Caption(), caption);
    QCOMPARE(m_window.StatusText(), status);
    // The info indicator is on only when the caption reports updated files.
    QCOMPARE(m_window.InfoEnabled(), caption.contains(QStringLiteral("ファイルを更新>")));
    QVERIFY(m_host.messages.isEmpty());
    QVERIFY(!m_host.busy);
    QCOMPARE(m_cloud.frees, 1); // Save_Btn drops the S3 service whatever happened
}

void TestRunOrchestrator::failedFileKeepsTheOldTime() {
    const QString big = path(QStringLiteral("src/big.bin"));
    const QString small = path(QStringLiteral("src/small.txt"));
    // Twelve million bytes, large enough that the copy reports a kilobyte detail for the host to
    // cancel on.
    writeFile(QStringLiteral("src/big.bin"), 12'000'000);
    writeFile(QStringLiteral("src/small.txt"));
    // A file-list profile has no source directory; its files are stored separately under
    // F_FILESDIR.
    const QString definition = composeProfileDefinition(ProfileKind::OnPremises, ProfileMode::FileList, {},
                                                        path(QStringLiteral("bk")), {}, {}, {}, {});
    setProfiles({{QStringLiteral("F"), definition, true}});
    WriteNameList(QStringLiteral("F_FILESDIR"), 200, {big, small});
    const QString old = QStringLiteral("2020/01/02 03:04:05");
    WriteIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("F"), old);
    // The cancel button is pressed in the middle of the large file; the user then goes on.
    m_host.cancelWhenDetailContains = QStringLiteral("Kバイト");
    // After the cancel, the host answers Yes to the follow-up question so the run goes on to the
    // small file.
    m_host.defaultYesCancelNoToAll = RunHost::Answer::Yes;

    QVERIFY(m_run->RunChecked(ProfileKind::OnPremises));
    QCOMPARE(m_run->qErrFiles, QStringList{big});
    QCOMPARE(m_run->qCopyFiles, QStringList{small});
    QVERIFY(m_window.ErrEnabled());
    QVERIFY(m_window.InfoEnabled());
    QCOMPARE(m_window.Caption(), QStringLiteral("Hozamo < 1 ファイルを更新>"));
    // One failed file keeps the profile's old time even though another file was copied.
    QCOMPARE(readIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("F")), old);
}

void TestRunOrchestrator::cancelledRunKeepsTheOldTime() {
    for (const char* name : {"a/1.txt", "a/2.txt", "a/3.txt", "a/4.txt"})
        writeFile(QLatin1String(name));
    setProfiles({{QStringLiteral("A"), directoryProfile(QStringLiteral("a"), QStringLiteral("bk")), false}});
    const QString old = QStringLiteral("2020/01/02 03:04:05");
    WriteIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A"), old);
    // The cancel button is pressed once the first file has been copied.
    m_host.cancelWhenLineContains = QStringLiteral("をコピーしました");

    QVERIFY(m_run->RunProfileFromMenu(QStringLiteral("A")));
    // Only the first file was copied before the cancel, and the cancel is not counted as an error.
    QCOMPARE(m_run->qCopyFiles.size(), 1);
    QVERIFY(m_run->qErrFiles.isEmpty());
    QCOMPARE(readIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A")), old);

    // The next fast run takes the files the cancelled one never reached, and then the time moves.
    QVERIFY(m_run->RunProfileFromMenu(QStringLiteral("A")));
    // qCopyFiles covers only this run: it holds the three files the cancelled run never reached.
    QCOMPARE(m_run->qCopyFiles.size(), 3);
    QCOMPARE(filesIn(QStringLiteral("bk")), (QStringList{QStringLiteral("1.txt"), QStringLiteral("2.txt"),
                                                         QStringLiteral("3.txt"), QStringLiteral("4.txt")}));
    const QString now = readIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A"));
    QVERIFY(qAbs(parseBackupTime(now).secsTo(QDateTime::currentDateTime())) < 60);
}

void TestRunOrchestrator::groupRunWritesSaveAllInDisplayOrder() {
    writeFile(QStringLiteral("c/c.txt"));
    writeFile(QStringLiteral("b/b.txt"));
    writeFile(QStringLiteral("d/d.txt"));
    // A group typed in another letter case does not belong to the group.
    const QString lowerGroup = QStringLiteral("FROM_DIR=") + path(QStringLiteral("d")) + QStringLiteral(">TO_DIR=") +
                               path(QStringLiteral("bk_d")) + QStringLiteral(">GROUP=g1");
    // Display order is C, A, B, D; only C and B are in G1, and the checked A is outside the group.
    setProfiles({{QStringLiteral("C"), directoryProfile(QStringLiteral("c"), QStringLiteral("bk_c"), "G1"), false},
                 {QStringLiteral("A"), directoryProfile(QStringLiteral("a"), QStringLiteral("bk_a"), "G2"), true},
                 {QStringLiteral("B"), directoryProfile(QStringLiteral("b"), QStringLiteral("bk_b"), "G1"), false},
                 {QStringLiteral("D"), lowerGroup, false}});
    m_window.SetSelectedIndex(1);
    m_window.SetSaveButtonCaption(QStringLiteral("A"));

    QVERIFY(m_run->RunGroupFromMenu(QStringLiteral("G1")));
    // SAVE_ALL lists the group's members in display order, not the stored check marks.
    QCOMPARE(readIniString(QStringLiteral("fmFileSave"), QStringLiteral("SAVE_ALL")), QStringLiteral("C,B"));
    QCOMPARE(m_run->qCopyFiles, (QStringList{path(QStringLiteral("c/c.txt")), path(QStringLiteral("b/b.txt"))}));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("bk_d"))));
    QCOMPARE(m_window.Caption(), QStringLiteral("Hozamo < 2 ファイルを更新>"));
    QCOMPARE(m_window.StatusText(), QStringLiteral("2ファイルを更新しました"));
    QCOMPARE(m_window.SaveButtonCaption(), QStringLiteral("A"));
    // The group command frees the service once.
    QCOMPARE(m_cloud.frees, 1);
}

void TestRunOrchestrator::unreadableStoredTimeEndsTheCommand() {
    writeFile(QStringLiteral("a/a.txt"));
    writeFile(QStringLiteral("b/b.txt"));
    setProfiles({{QStringLiteral("A"), directoryProfile(QStringLiteral("a"), QStringLiteral("bk_a")), true},
                 {QStringLiteral("B"), directoryProfile(QStringLiteral("b"), QStringLiteral("bk_b")), true}});
    // A's stored time cannot be parsed; A is the first checked profile, so the command stops
    // before B.
    WriteIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A"), QStringLiteral("garbage"));
    m_cloud.service = true;

    // Both passes share one orchestrator and FakeCloud, so frees accumulate: 0 after the checked
    // command and 1 after the menu command.
    for (const bool fromMenu : {false, true}) {
        // Cleared so that each pass's caption check sees only that pass.
        m_window.captions.clear();
        QString error;
        try {
            if (fromMenu)
                m_run->RunProfileFromMenu(QStringLiteral("A"));
            else
                m_run->RunChecked(ProfileKind::OnPremises);
        } catch (const AppError& e) {
            error = e.text();
        }
        QCOMPARE(error, QStringLiteral("'garbage' は日付または時刻ではありません"));
        // Nothing ran or was written; the command's later profiles did not run.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("bk_a"))));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("bk_b"))));
        QCOMPARE(readIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A")), QStringLiteral("garbage"));
        QVERIFY(readIniString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("B")).isEmpty());
        QVERIFY(!m_host.busy);
        // After the error the host's busy state is off and its window is hidden, and the
        // orchestrator accepts commands again.
        QVERIFY(!m_host.windowVisible);
        QVERIFY(!m_run->IsRunning());
        // The checked command leaves its caption as it was at that moment; only the menu command drops S3.
        if (!fromMenu)
            QCOMPARE(m_window.Caption(), QStringLiteral("現在A を検索中です"));
        QCOMPARE(m_cloud.frees, fromMenu ? 1 : 0);
    }
}

// While the run processes events, every command is tried once more; each is expected to return
// false without running.
void TestRunOrchestrator::secondCommandIsRefusedWhileOneRuns() {
    writeFile(QStringLiteral("a/one.txt"));
    setProfiles({{QStringLiteral("A"), directoryProfile(QStringLiteral("a"), QStringLiteral("bk_a"), "G1"), true}});
    m_window.SetSaveButtonCaption(QStringLiteral("A"));
    int attempts = 0;
    int refused = 0;
    m_host.onProcessEvents = [&](RecordingHost&) {
        // The guard lets only the first event callback try the commands, so later callbacks during
        // the run just count.
        if (attempts++ > 0)
            return;
        refused += !m_run->RunFromSaveButton();
        refused += !m_run->RunProfileFromMenu(QStringLiteral("A"));
        refused += !m_run->RunGroupFromMenu(QStringLiteral("G1"));
        refused += !m_run->RunChecked(ProfileKind::OnPremises);
        refused += !m_run->RunChecked(ProfileKind::Cloud);
    };

    QVERIFY(m_run->RunChecked(ProfileKind::OnPremises));
    QVERIFY(attempts > 0);
    QCOMPARE(refused, 5);
    QCOMPARE(m_run->qCopyFiles.size(), 1);
    // The refused Save_Btn and cloud commands did not free the service.
    QCOMPARE(m_cloud.frees, 0);
    QVERIFY(!m_run->IsRunning());
    // The hook is removed so the final Save_Btn run is not re-entered and is accepted.
    m_host.onProcessEvents = nullptr;
    QVERIFY(m_run->RunFromSaveButton());
}

// Rows: not connected and Connect succeeds; not connected and Connect fails, so nothing runs;
// already connected, so no Connect call.
void TestRunOrchestrator::cloudConnectionAroundCloudProfiles_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("connectSucceeds");
    QTest::addColumn<int>("connects");
    QTest::addColumn<bool>("ran");
    QTest::newRow("connects first") << false << true << 1 << true;
    QTest::newRow("connection refused") << false << false << 1 << false;
    QTest::newRow("already connected") << true << true << 0 << true;
}

// The source "a" is never created; FakeCloud does not read it.
void TestRunOrchestrator::cloudConnectionAroundCloudProfiles() {
    QFETCH(bool, connected);
    QFETCH(bool, connectSucceeds);
    QFETCH(int, connects);
    QFETCH(bool, ran);
    const QString cloud = composeProfileDefinition(ProfileKind::Cloud, ProfileMode::Directory,
                                                   path(QStringLiteral("a")), QStringLiteral("bucket"), {}, {}, {}, {});
    setProfiles({{QStringLiteral("S_S3"), cloud, false}});
    m_cloud.service = connected;
    m_cloud.connectSucceeds = connectSucceeds;

    QVERIFY(m_run->RunProfileFromMenu(QStringLiteral("S_S3")));
    QCOMPARE(m_cloud.connects, connects);
    // The connected status appears only when this run called Connect and it succeeded.
    QCOMPARE(m_window.statuses.contains(QStringLiteral("AWS S3 接続完了")), connects == 1 && connectSucceeds);
    QCOMPARE(m_cloud.ran, ran ? QStringList{QStringLiteral("S_S3")} : QStringList());
    QCOMPARE(m_window.Caption(),
             ran ? QStringLiteral("S_S3 < 1 ファイルを更新>") : QStringLiteral("S_S3<更新したファイルはありません>"));
    // The menu command frees the service exactly once in every row, including the refused
    // connection.
    QCOMPARE(m_cloud.frees, 1);
    QVERIFY(!m_cloud.service);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRunOrchestrator)
#include "tst_runorchestrator.moc"
