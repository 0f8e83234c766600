// The command line as a real process: exit statuses, standard output and the messages on standard error.

#include "support/ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

// TestCommandLine runs the built program as a separate process. It mixes a QObject for the test
// slots with ProgramFixture, whose helpers (checkProgram, makeProgramHome, writeFile, path,
// settings, run, environment) and whose members m_config and m_binary the tests use.
class TestCommandLine : public QObject, ProgramFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void commands_data();
    void commands();
    void fastModeSkipsUnchangedFilesAndMovesTheTime();
    void settingsFolderError();
    void unreadableSettingsFile();
    void multiProfileRunsPrintEachFileOnce();
    void namesWithControlCharacters();
    void unstorableNameBreaksNoOtherProfile();
    void interruptCancelsTheRun();
};

void TestCommandLine::initTestCase() {
    checkProgram();
}

void TestCommandLine::init() {
    // QTest calls init before every test function and before every data row of commands, so each
    // one starts from the files and settings written below.
    makeProgramHome();

    // A: a small tree in group G1, checked at start; F: a file list; two cloud profiles.
    writeFile(QStringLiteral("a/x.txt"));
    // There are three files at three depths, so the order in which they are printed checks the
    // depth-first order that commands expects for the "<A>" rows.
    writeFile(QStringLiteral("a/sub/y.txt"));
    writeFile(QStringLiteral("a/sub/deeper/z.txt"));
    // The target roots are there, as a mounted backup disk would be; a run never makes a missing one.
    for (const char* root : {"bk", "bk_f", "bk_b", "bk_c"})
        QVERIFY(QDir().mkpath(path(QString::fromLatin1(root))));
    // The names pair with the definitions by index. A copies folder a to bk in group G1, F reads a
    // file list into bk_f, and S_S3 and T_S3 go to a bucket. The listing in commands_data shows
    // the four in this order with their kinds.
    const QStringList names{QStringLiteral("A"), QStringLiteral("F"), QStringLiteral("S_S3"), QStringLiteral("T_S3")};
    // Each definition joins KEY=value pairs with '>'. The two definitions whose FROM_DIR is
    // FROM_FILE are the two that --list reports with a "-files" kind.
    const QStringList definitions{
        QStringLiteral("FROM_DIR=") + path(QStringLiteral("a")) + QStringLiteral(">TO_DIR=") +
            path(QStringLiteral("bk")) + QStringLiteral(">GROUP=G1"),
        QStringLiteral("FROM_DIR=FROM_FILE>TO_DIR=") + path(QStringLiteral("bk_f")),
        QStringLiteral("FROM_DIR=") + path(QStringLiteral("a")) + QStringLiteral(">BUCKET=bucket>BT_DIR=dir"),
        QStringLiteral("FROM_DIR=FROM_FILE>BUCKET=bucket"),
    };
    IniFile ini = settings();
    // The definitions and names are stored as the profile table under File_Action with 200. The
    // tests that change the table read it back with the same section and number.
    ini.writeIdNameList(QStringLiteral("File_Action"), 200, definitions, names);
    // G1 is the only group name. --run-group G1 therefore finds A, while the row that asks for g1
    // ends with status 2.
    ini.writeNameList(QStringLiteral("J_Group_NameList"), 0, {QStringLiteral("G1")});
    // SAVE_ALL lists the checked profiles, and only A is checked. So --run-checked onpremises runs
    // A, and --run-checked cloud finds no checked cloud profile.
    ini.writeString(QStringLiteral("fmFileSave"), QStringLiteral("SAVE_ALL"), QStringLiteral("A"));
}

void TestCommandLine::commands_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // "<A>": the files of profile A in copy order
    QTest::addColumn<QString>("err"); // a text that standard error contains

    // Each line holds a name, a kind and a group, separated by tabs. A profile without a group
    // ends with an empty field just before the newline.
    const QString listing = QStringLiteral("A\tonpremises-directory\tG1\nF\tonpremises-files\t\n"
                                           "S_S3\tcloud-directory\t\nT_S3\tcloud-files\t\n");
    // clang-format off
    QTest::newRow("list") << QStringList{"--list"} << 0 << listing << "";
    QTest::newRow("run") << QStringList{"--run", "A"} << 0 << "<A>" << "3ファイルを更新しました";
    // The option and its value come in one argument joined by '='. The name "a" still runs profile
    // A, so profile names match regardless of case.
    QTest::newRow("run, name in other case") << QStringList{"--run=a", "--full-scan"} << 0 << "<A>"
                                             << "A < 3 ファイルを更新>";
    QTest::newRow("run checked") << QStringList{"--run-checked", "onpremises"} << 0 << "<A>"
                                 << "Hozamo < 3 ファイルを更新>";
    QTest::newRow("run group") << QStringList{"--run-group", "G1"} << 0 << "<A>" << "3ファイルを更新しました";
    // A leading '*' means that standard output only has to contain the rest of the text, because
    // the full help text is not compared.
    QTest::newRow("help") << QStringList{"--help"} << 0 << "*使い方" << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << QStringLiteral("hozamo " HOZAMO_VERSION "\n") << "";

    // Every row from here on exits with 2 and prints nothing. commands then also checks that bk,
    // made empty in init, is still empty, which shows that no refused command copied a file.
    QTest::newRow("unknown profile") << QStringList{"--run", "Nobody"} << 2 << ""
                                     << "プロファイル「Nobody」は登録されていません";
    QTest::newRow("no checked cloud profile") << QStringList{"--run-checked", "cloud"} << 2 << ""
                                              << "保存プロファイルをひとつ以上チェックしてください";
    // This name differs from G1 only in case, and the group run is refused with status 2 and the
    // message about checking a group.
    QTest::newRow("group without member") << QStringList{"--run-group", "g1"} << 2 << ""
                                          << "保存グループをチェックしてください";
    QTest::newRow("missing name") << QStringList{"--run"} << 2 << "" << "--run には値を指定してください";
    QTest::newRow("bad kind") << QStringList{"--run-checked", "local"} << 2 << "" << "onpremises か cloud";
    // Only one command is allowed per call: --list together with --run is refused, even though
    // each would work alone.
    QTest::newRow("two commands") << QStringList{"--list", "--run", "A"} << 2 << "" << "ひとつだけ";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "" << "不明な引数です: --bogus";
    // A mode option on its own is not a command.
    QTest::newRow("mode without command") << QStringList{"--full-scan"} << 2 << "" << "コマンドを指定してください";
    // clang-format on
}

void TestCommandLine::commands() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // run starts the program with the row's arguments. Its Result gives the exit code, standard
    // output and standard error as text.
    const Result r = run(args);
    QCOMPARE(r.exitCode, exitCode);
    // "<A>" stands for A's three source paths, each followed by a newline. The branch also
    // requires that the deepest file reached its target: a/sub/deeper/z.txt becomes
    // bk/sub/deeper/z.txt, with the source root replaced by the target root.
    if (out == QStringLiteral("<A>")) {
        // Depth first, a folder's own files after its subfolders.
        out = QStringList{path(QStringLiteral("a/sub/deeper/z.txt")), path(QStringLiteral("a/sub/y.txt")),
                          path(QStringLiteral("a/x.txt"))}
                  .join(u'\n') +
              u'\n';
        QVERIFY(QFileInfo::exists(path(QStringLiteral("bk/sub/deeper/z.txt"))));
    }
    if (out.startsWith(u'*'))
        QVERIFY2(r.out.contains(out.mid(1)), qPrintable(r.out));
    else
        QCOMPARE(r.out, out);
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // Only refused commands with empty expected output reach this check.
    if (exitCode == 2 && out.isEmpty())
        QVERIFY(QDir(path(QStringLiteral("bk"))).isEmpty());
}

void TestCommandLine::fastModeSkipsUnchangedFilesAndMovesTheTime() {
    QCOMPARE(run({QStringLiteral("--run"), QStringLiteral("A")}).exitCode, 0);
    // The first run copied all three files and wrote A's time under LAST_UpDateTime, keyed by the
    // profile name, so the value must not be empty.
    const QString first = settings().readString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A"));
    QVERIFY(!first.isEmpty());

    // Nothing changed: neither mode copies anything, and the time stays.
    for (const QStringList& args : {QStringList{"--run", "A"}, QStringList{"--run", "A", "--full-scan"}}) {
        const Result r = run(args);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(QStringLiteral("A<更新したファイルはありません>")), qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("0ファイルを更新しました")));
    }
    QCOMPARE(settings().readString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A")), first);

    // A file changed after the last run is copied in fast mode.
    QFile changed(path(QStringLiteral("a/sub/y.txt")));
    QVERIFY(changed.open(QIODevice::ReadWrite));
    // The file's modification time is set two minutes in the future. It is then later than the
    // stored run time however quickly the runs followed each other.
    QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime));
    changed.close();
    const Result r = run({QStringLiteral("--run"), QStringLiteral("A")});
    QCOMPARE(r.exitCode, 0);
    // Only y.txt is printed: fast mode copies the changed file and skips x.txt and z.txt, which
    // are older than A's stored time.
    QCOMPARE(r.out, path(QStringLiteral("a/sub/y.txt")) + u'\n');
}

void TestCommandLine::settingsFolderError() {
    // The configuration folder is a regular file, so the settings folder cannot be created.
    const QString blocker = path(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // m_config is the configuration folder; unreadableSettingsFile finds the settings file below
    // it. Pointing it at a regular file means nothing can be created under it.
    m_config = blocker;
    const Result r = run({QStringLiteral("--list")});
    // The program ends with status 2 before any command runs, so the listing never reaches
    // standard output.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("の作成に失敗しました(x.x)")), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("プログラムを中止します")));
    QCOMPARE(r.out, QString());
}

void TestCommandLine::unreadableSettingsFile() {
    // A folder where the settings file should be: a read error even for root, who ignores permissions.
    const QString ini = m_config + QStringLiteral("/Mirudo/hozamo/hozamo.ini");
    // The settings file written in init is removed, and mkpath then creates a folder with the same
    // path in its place.
    QVERIFY(QFile::remove(ini));
    QVERIFY(QDir().mkpath(ini));
    // A listing, a profile run and a group run each have to fail on reading the file. None of them
    // may treat the table as empty, which would report the profile as not registered.
    for (const QStringList& args :
         {QStringList{"--list"}, QStringList{"--run", "A"}, QStringList{"--run-group", "G1"}}) {
        const Result r = run(args);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(QStringLiteral("設定ファイル %1 を読み込めません").arg(ini)), qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("登録されていません")));
    }
}

// Two profiles of one group, both checked: every copied path once, in copy order, as a single run prints them.
void TestCommandLine::multiProfileRunsPrintEachFileOnce() {
    // B gets one file at its top and one in a subfolder, so B's part of the output also shows the
    // subfolder's file first.
    writeFile(QStringLiteral("b/one.txt"));
    writeFile(QStringLiteral("b/two/two.txt"));
    IniFile ini = settings();
    QStringList ids, names;
    ini.readIdNameList(QStringLiteral("File_Action"), 200, ids, names);
    // B is inserted at index 1, after A and before F, in group G1. Its name goes in at the same
    // index so that names and definitions stay paired.
    ids.insert(1, QStringLiteral("FROM_DIR=") + path(QStringLiteral("b")) + QStringLiteral(">TO_DIR=") +
                      path(QStringLiteral("bk_b")) + QStringLiteral(">GROUP=G1"));
    names.insert(1, QStringLiteral("B"));
    ini.writeIdNameList(QStringLiteral("File_Action"), 200, ids, names);
    // With both A and B checked, --run-checked onpremises and --run-group G1 select the same two
    // profiles, and the loop below expects the same output from both.
    ini.writeString(QStringLiteral("fmFileSave"), QStringLiteral("SAVE_ALL"), QStringLiteral("A,B"));

    // A's files come first in depth-first order, then B's. Each path appears once although two
    // profiles run in one call.
    const QStringList expected{path(QStringLiteral("a/sub/deeper/z.txt")), path(QStringLiteral("a/sub/y.txt")),
                               path(QStringLiteral("a/x.txt")), path(QStringLiteral("b/two/two.txt")),
                               path(QStringLiteral("b/one.txt"))};
    // Both targets are emptied between runs so that each full scan copies and prints every file
    // again. The roots are made again because a run does not create a missing target root.
    const auto fresh = [this] {
        QVERIFY(QDir(path(QStringLiteral("bk"))).removeRecursively());
        QVERIFY(QDir(path(QStringLiteral("bk_b"))).removeRecursively());
        QVERIFY(QDir().mkpath(path(QStringLiteral("bk"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("bk_b"))));
    };
    for (const QStringList& args : {QStringList{"--run-checked", "onpremises"}, QStringList{"--run-group", "G1"}}) {
        fresh();
        const Result r = run(args + QStringList{"--full-scan"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, expected.join(u'\n') + u'\n');
    }
    fresh();
    const Result r = run(
        {QStringLiteral("--run-group"), QStringLiteral("G1"), QStringLiteral("--full-scan"), QStringLiteral("--null")});
    // With --null every path, the last one included, ends with a NUL character instead of a
    // newline.
    QCOMPARE(r.out, expected.join(QChar(0)) + QChar(0));
}

// A line break in a name never makes two lines of output, and no name can reach the terminal as a command.
void TestCommandLine::namesWithControlCharacters() {
    QVERIFY(QFile::rename(path(QStringLiteral("a/x.txt")), path(QStringLiteral("a/line\nbreak"))));
    // The second name holds ESC and BEL bytes, so it carries terminal control characters just as
    // the first name carries a line break.
    QVERIFY(QFile::rename(path(QStringLiteral("a/sub/y.txt")), path(QStringLiteral("a/sub/\x1b]0;title\x07\x1b[2J"))));
    const QString lineBreak = path(QStringLiteral("a/line\nbreak"));
    const QString escapes = path(QStringLiteral("a/sub/\x1b]0;title\x07\x1b[2J"));

    // --null passes the raw names through. SkipEmptyParts drops the empty piece after the last
    // NUL.
    Result r = run({QStringLiteral("--run"), QStringLiteral("A"), QStringLiteral("--null")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.split(QChar(0), Qt::SkipEmptyParts),
             QStringList({path(QStringLiteral("a/sub/deeper/z.txt")), escapes, lineBreak}));
    // The copy keeps the raw name, line break included, in the target folder.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("bk/line\nbreak"))));

    r = run({QStringLiteral("--run"), QStringLiteral("A"), QStringLiteral("--full-scan")});
    QCOMPARE(r.out, QString()); // copied already: nothing new
    // Removing the two copies makes the next full scan copy them again. z.txt is still in bk, so
    // it is skipped and not printed.
    QFile::remove(path(QStringLiteral("bk/line\nbreak")));
    QFile::remove(path(QStringLiteral("bk/sub/\x1b]0;title\x07\x1b[2J")));
    r = run({QStringLiteral("--run"), QStringLiteral("A"), QStringLiteral("--full-scan")});
    // Without --null each control character is printed as a backslash sequence such as \x1b or \n,
    // so every path stays on one line.
    QCOMPARE(r.out, path(QStringLiteral("a/sub/\\x1b]0;title\\x07\\x1b[2J")) + u'\n' +
                        path(QStringLiteral("a/line\\nbreak")) + u'\n');

    // On a terminal (a pseudo-terminal made by script(1)): the progress line and the paths carry no raw
    // control character of a name.
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("script(1) is not installed");
    // The copies are removed again so that the run under a terminal has both names to copy and
    // print.
    QFile::remove(path(QStringLiteral("bk/line\nbreak")));
    QFile::remove(path(QStringLiteral("bk/sub/\x1b]0;title\x07\x1b[2J")));
    QProcess process;
    process.setProcessEnvironment(environment());
    // script -qec runs the command on a pseudo-terminal, passes on the command's exit status, and
    // writes what the terminal received to its own standard output. Its typescript goes to
    // /dev/null.
    process.start(QStringLiteral("script"), {QStringLiteral("-qec"), m_binary + QStringLiteral(" --run A --full-scan"),
                                             QStringLiteral("/dev/null")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray screen = process.readAllStandardOutput();
    // The escaped forms reach the screen, which shows that both paths were printed. The three
    // checks after this one show that none of their raw sequences did.
    QVERIFY2(screen.contains("\\x1b]0;title\\x07\\x1b[2J"), screen.constData());
    QVERIFY(screen.contains("line\\nbreak"));
    QVERIFY(!screen.contains("\x1b]0;"));
    QVERIFY(!screen.contains("\x1b[2J"));
    QVERIFY(!screen.contains("line\nbreak"));
}

// A hand-written profile "A=B" is listed with a warning, runs, and never writes a line that reads as "A".
void TestCommandLine::unstorableNameBreaksNoOtherProfile() {
    writeFile(QStringLiteral("c/c.txt"));
    IniFile ini = settings();
    QStringList ids, names;
    ini.readIdNameList(QStringLiteral("File_Action"), 200, ids, names);
    // A fifth profile is appended, named A=B, copying c to bk_c without a group.
    ids << QStringLiteral("FROM_DIR=") + path(QStringLiteral("c")) + QStringLiteral(">TO_DIR=") +
               path(QStringLiteral("bk_c"));
    names << QStringLiteral("A=B");
    ini.writeIdNameList(QStringLiteral("File_Action"), 200, ids, names);

    Result r = run({QStringLiteral("--list")});
    QCOMPARE(r.exitCode, 0);
    // The profile is still listed last, and standard error carries a warning about its name.
    QVERIFY(r.out.endsWith(QStringLiteral("A=B\tonpremises-directory\t\n")));
    QVERIFY2(r.err.contains(QStringLiteral("警告: プロファイル名「A=B」")), qPrintable(r.err));

    r = run({QStringLiteral("--run"), QStringLiteral("A=B")});
    QCOMPARE(r.out, path(QStringLiteral("c/c.txt")) + u'\n');
    QVERIFY(QFileInfo::exists(path(QStringLiteral("bk_c/c.txt"))));
    QVERIFY2(r.err.contains(QStringLiteral("「A=B」は")), qPrintable(r.err));
    // The copy itself happened, but the run ends with 2 because its last-run time could not be
    // stored. No key named A may appear, which a name cut at '=' would produce.
    QCOMPARE(r.exitCode, 2); // its time could not be stored
    QVERIFY(!settings().hasKey(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A")));

    r = run({QStringLiteral("--run"), QStringLiteral("A")});
    QCOMPARE(r.exitCode, 0);
    // A's own run still copies and prints exactly its three files.
    QCOMPARE(r.out.count(u'\n'), 3);
    // A's stored time holds no '=', so nothing of A=B's entry was read as A's value.
    QVERIFY(!settings().readString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A")).contains(u'='));
}

void TestCommandLine::interruptCancelsTheRun() {
    // Enough files that the run is still going when Ctrl-C arrives.
    const int count = 4000;
    for (int i = 0; i < count; ++i)
        writeFile(QStringLiteral("a/many/f%1.txt").arg(i));

    QProcess process;
    process.setProcessEnvironment(environment());
    // The read channel is standard error, so waitForReadyRead waits for the progress caption and
    // not for the first copied path.
    process.setReadChannel(QProcess::StandardError);
    process.start(m_binary, {QStringLiteral("--run"), QStringLiteral("A")});
    // The progress caption appears on standard error when the first phase starts.
    QVERIFY(process.waitForReadyRead(60000));
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(60000));
    // The program handles the signal itself: it exits normally with status 3 instead of being
    // ended by the signal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 3);
    const QStringList copied = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Fewer paths than A's 4003 files (4000 here plus the three from init) were printed, so the
    // run really stopped early.
    QVERIFY(copied.size() < count + 3);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("中止します")));
    // What was printed is exactly what reached the target.
    for (const QString& source : copied)
        QVERIFY(QFileInfo::exists(path(QStringLiteral("bk")) + source.mid(path(QStringLiteral("a")).size())));
}

// A GUI-less test main is enough, because the program under test runs as a separate process.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
