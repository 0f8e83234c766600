// When a run of the command line counts as a completed backup: real trees, the real program, the real
// settings file. A run that did not reach every file keeps the last-backup time, so the next fast run still
// takes what it missed.

#include "support/ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

class TestRunCompletion : public QObject, ProgramFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void interruptedRunIsFinishedByTheNextFastRun();
    void filesArrivingWithOldDatesAreTaken();
    void unreadableFolderFailsTheRun();
    void targetProblemsFailTheRun_data();
    void targetProblemsFailTheRun();

private:
    QString lastTime() const { return settings().readString(QStringLiteral("LAST_UpDateTime"), QStringLiteral("A")); }
};

void TestRunCompletion::initTestCase() {
    checkProgram();
}

void TestRunCompletion::init() {
    makeProgramHome();
    QVERIFY(QDir().mkpath(path(QStringLiteral("a"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("bk"))));
    IniFile ini = settings();
    ini.writeIdNameList(QStringLiteral("File_Action"), 200,
                        {QStringLiteral("FROM_DIR=") + path(QStringLiteral("a")) + QStringLiteral(">TO_DIR=") +
                         path(QStringLiteral("bk"))},
                        {QStringLiteral("A")});
}

void TestRunCompletion::interruptedRunIsFinishedByTheNextFastRun() {
    writeFile(QStringLiteral("a/first.txt"));
    QCOMPARE(run({QStringLiteral("--run"), QStringLiteral("A")}).exitCode, 0);
    const QString completed = lastTime();
    QVERIFY(!completed.isEmpty());
    QTest::qWait(1100); // the stored time keeps whole seconds

    // Enough new files that the run is still copying when Ctrl-C arrives.
    const int count = 4000;
    QSet<QString> created;
    for (int i = 0; i < count; ++i) {
        writeFile(QStringLiteral("a/many/f%1.txt").arg(i));
        created << path(QStringLiteral("a/many/f%1.txt").arg(i));
    }
    QProcess process;
    start(process, {QStringLiteral("--run"), QStringLiteral("A")});
    // The first copied path on standard output: the copy phase is under way.
    QVERIFY(process.waitForReadyRead(60000));
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 3);
    const QStringList first = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(first.size() < count, "the run ended before the interrupt; nothing was left to test");
    QCOMPARE(lastTime(), completed);

    // The next fast run copies exactly the files the interrupted one did not reach.
    const Result second = run({QStringLiteral("--run"), QStringLiteral("A")});
    QCOMPARE(second.exitCode, 0);
    const QStringList rest = second.out.split(u'\n', Qt::SkipEmptyParts);
    QSet<QString> all(first.begin(), first.end());
    QCOMPARE(all.intersect(QSet<QString>(rest.begin(), rest.end())), QSet<QString>());
    QCOMPARE(QSet<QString>(first.begin(), first.end()) + QSet<QString>(rest.begin(), rest.end()), created);
    QVERIFY(lastTime() != completed);
}

void TestRunCompletion::filesArrivingWithOldDatesAreTaken() {
    writeFile(QStringLiteral("a/stays.txt"));
    writeFile(QStringLiteral("a/old/moved.txt"));
    writeFile(QStringLiteral("elsewhere/archived.txt"));
    QFile archived(path(QStringLiteral("elsewhere/archived.txt")));
    QVERIFY(archived.open(QIODevice::ReadWrite));
    QVERIFY(archived.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
    archived.close();
    QCOMPARE(run({QStringLiteral("--run"), QStringLiteral("A")}).exitCode, 0);
    QTest::qWait(1100); // the stored time keeps whole seconds

    // Copied in with its old date kept, and moved inside the tree: neither has a new modification time.
    QCOMPARE(
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-p"), path(QStringLiteral("elsewhere/archived.txt")),
                                                 path(QStringLiteral("a/archived.txt"))}),
        0);
    QCOMPARE(QProcess::execute(QStringLiteral("mv"),
                               {path(QStringLiteral("a/old/moved.txt")), path(QStringLiteral("a/moved.txt"))}),
             0);
    const Result fast = run({QStringLiteral("--run"), QStringLiteral("A")});
    QCOMPARE(fast.exitCode, 0);
    QCOMPARE(fast.out, path(QStringLiteral("a/archived.txt")) + u'\n' + path(QStringLiteral("a/moved.txt")) + u'\n');
    QVERIFY(QFileInfo::exists(path(QStringLiteral("bk/archived.txt"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("bk/moved.txt"))));
}

void TestRunCompletion::unreadableFolderFailsTheRun() {
    writeFile(QStringLiteral("a/ok.txt"));
    writeFile(QStringLiteral("a/locked/secret.txt"));
    const QByteArray locked = QFile::encodeName(path(QStringLiteral("a/locked")));
    QVERIFY(::chmod(locked.constData(), 0) == 0);
    if (::geteuid() == 0) {
        // Root reads every folder: the program runs as "nobody", which owns the test's files.
        QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                                   {QStringLiteral("-R"), QStringLiteral("65534:65534"), m_dir->path()}),
                 0);
        m_runAs = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"), QStringLiteral("--")};
        // A build inside a folder only root may enter (such as /root) cannot be started as another user.
        if (QProcess::execute(m_runAs.first(), m_runAs.mid(1) + QStringList{QStringLiteral("test"),
                                                                            QStringLiteral("-x"), m_binary}) != 0)
            QSKIP("the program cannot be started as user nobody from this build folder; run the build from a "
                  "folder others may enter to test an unreadable folder as root");
    }

    const Result failed = run({QStringLiteral("--run"), QStringLiteral("A")});
    QCOMPARE(failed.exitCode, 1);
    QCOMPARE(failed.out, path(QStringLiteral("a/ok.txt")) + u'\n');
    const QString line =
        QStringLiteral("フォルダ= ") + path(QStringLiteral("a/locked")) + QStringLiteral(" を読み取れません（");
    QVERIFY2(failed.err.contains(QStringLiteral("更新に失敗しました: ") + line), qPrintable(failed.err));
    QVERIFY(lastTime().isEmpty());

    // Once it can be read, the next run takes what the first one could not reach.
    QVERIFY(::chmod(locked.constData(), 0755) == 0);
    const Result second = run({QStringLiteral("--run"), QStringLiteral("A")});
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.out, path(QStringLiteral("a/locked/secret.txt")) + u'\n');
    QVERIFY(!lastTime().isEmpty());
}

// A target root that is missing ends the command line run with 2, naming it, and nothing is made or stored; a
// file passed over at the date question fails the run with 1.
void TestRunCompletion::targetProblemsFailTheRun_data() {
    QTest::addColumn<bool>("rootMissing");
    QTest::newRow("target root missing") << true;
    QTest::newRow("date question passed over") << false;
}

void TestRunCompletion::targetProblemsFailTheRun() {
    QFETCH(bool, rootMissing);
    writeFile(QStringLiteral("a/ok.txt"));
    writeFile(QStringLiteral("a/other.txt"));
    const QString bk = path(QStringLiteral("bk"));
    if (rootMissing)
        QVERIFY(QDir(bk).removeRecursively());
    else // the copy's time cannot be read: a link that loops in its place
        QVERIFY(QFile::link(bk + QStringLiteral("/ok.txt"), bk + QStringLiteral("/ok.txt")));

    const Result r = run({QStringLiteral("--run"), QStringLiteral("A")});
    QCOMPARE(r.exitCode, rootMissing ? 2 : 1);
    const QString failure = rootMissing ? QStringLiteral("コピー先のディレクトリ= ") + bk +
                                              QStringLiteral(" がないため、バックアップしませんでした")
                                        : QStringLiteral("ファイル= ") + path(QStringLiteral("a/ok.txt")) +
                                              QStringLiteral(" は日付が不正なためスキップしました");
    QVERIFY2(r.err.contains(QStringLiteral("更新に失敗しました: ") + failure), qPrintable(r.err));
    QCOMPARE(r.out, rootMissing ? QString() : path(QStringLiteral("a/other.txt")) + u'\n');
    QCOMPARE(QFileInfo::exists(bk), !rootMissing);
    QVERIFY(lastTime().isEmpty());
}

QTEST_GUILESS_MAIN(TestRunCompletion)
#include "tst_runcompletion.moc"
