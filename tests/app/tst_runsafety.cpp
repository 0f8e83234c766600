// Runs of the real program that end badly: a second run of one profile, a second Ctrl-C, and runs killed
// at random moments. Whatever happens, no copy may be lost, none may pass for up to date when it is not,
// and nothing may be left behind.

#include "support/ProgramFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

qint64 modifiedNs(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QString setAsideOf(const QString& path) {
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return fi.path() + u'/' + (dot >= 0 ? name.left(dot) : name) + QStringLiteral(".~TMP");
}

// Every temporary copy below dir.
QStringList temporaries(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().contains(QStringLiteral(".hozamo-")))
            out << path;
    }
    return out;
}

} // namespace

class TestRunSafety : public QObject, ProgramFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void secondRunOfAProfileIsRefused();
    void secondInterruptRemovesTheFileInFlight();
    void killedRunsLoseNothing();

private:
    // seconds: the modification time, in seconds since the epoch (0: now).
    void writeFile(const QString& relative, const QByteArray& content, qint64 seconds = 0);
};

void TestRunSafety::initTestCase() {
    checkProgram();
}

void TestRunSafety::init() {
    makeProgramHome();
    // D: the tree below src; F: a list of files from it, all into one folder.
    const QStringList names{QStringLiteral("D"), QStringLiteral("F")};
    const QStringList definitions{
        QStringLiteral("FROM_DIR=") + path(QStringLiteral("src")) + QStringLiteral(">TO_DIR=") +
            path(QStringLiteral("bk")),
        QStringLiteral("FROM_DIR=FROM_FILE>TO_DIR=") + path(QStringLiteral("bk_f")),
    };
    settings().writeIdNameList(QStringLiteral("File_Action"), 200, definitions, names);
    QVERIFY(QDir().mkpath(path(QStringLiteral("bk"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("bk_f"))));
}

void TestRunSafety::writeFile(const QString& relative, const QByteArray& content, qint64 seconds) {
    ProgramFixture::writeFile(relative, content);
    const QString file = path(relative);
    if (seconds != 0) {
        // A whole second and a fraction, so any coarsening of the copy's time would show.
        const struct timespec times[2] = {{time_t(seconds), 123456789}, {time_t(seconds), 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    }
}

void TestRunSafety::secondRunOfAProfileIsRefused() {
    for (int i = 0; i < 2000; ++i)
        writeFile(QStringLiteral("src/many/f%1.txt").arg(i), QByteArray::number(i));
    QProcess first;
    first.setReadChannel(QProcess::StandardError);
    start(first, {QStringLiteral("--run"), QStringLiteral("D")});
    // Held still in the middle of its run (its progress caption has appeared) while the second one starts.
    QVERIFY(first.waitForReadyRead(60000));
    ::kill(pid_t(first.processId()), SIGSTOP);
    const Result second = run({QStringLiteral("--run"), QStringLiteral("d")});
    ::kill(pid_t(first.processId()), SIGCONT);
    QCOMPARE(second.exitCode, 2);
    QVERIFY2(second.err.contains(QStringLiteral("プロファイル「D」は別のバックアップで実行中です")),
             qPrintable(second.err));
    QCOMPARE(second.out, QString());

    QVERIFY(first.waitForFinished(120000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(temporaries(path(QStringLiteral("bk"))), QStringList());
    QCOMPARE(readAll(path(QStringLiteral("bk/many/f1999.txt"))), QByteArray("1999"));
    // The lock went with the first run; another profile was never held up.
    QCOMPARE(run({QStringLiteral("--run"), QStringLiteral("D")}).exitCode, 0);
}

void TestRunSafety::secondInterruptRemovesTheFileInFlight() {
    // A large file whose copy cannot be cancelled in its middle (the directory run's whole-file copy). Real
    // data: a file system may copy the holes of a sparse file in no time.
    QFile big(path(QStringLiteral("src/big.bin")));
    QVERIFY(QDir().mkpath(path(QStringLiteral("src"))));
    QVERIFY(big.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, 'b');
    for (int i = 0; i < 384; ++i)
        QCOMPARE(big.write(block), block.size());
    big.close();
    const QString bk = path(QStringLiteral("bk"));
    // A busy machine may let the copy end between the two interrupts: then the run is simply cancelled, and
    // the case is tried again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        QVERIFY(QDir(bk).removeRecursively());
        QVERIFY(QDir().mkpath(bk));
        QProcess process;
        start(process, {QStringLiteral("--run"), QStringLiteral("D")});
        QElapsedTimer timer;
        timer.start();
        while (temporaries(bk).isEmpty() && timer.elapsed() < 60000 && process.state() == QProcess::Running)
            QThread::usleep(200);
        if (temporaries(bk).isEmpty()) {
            QVERIFY(process.waitForFinished(60000)); // the copy ended between two looks: try again
            continue;
        }
        // Held while the first interrupt arrives, so the second follows it closely.
        const pid_t pid = pid_t(process.processId());
        ::kill(pid, SIGSTOP);
        ::kill(pid, SIGINT);
        ::kill(pid, SIGCONT);
        QThread::usleep(2000);
        ::kill(pid, SIGINT);
        QVERIFY(process.waitForFinished(60000));
        if (!QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("中止しました")))
            continue; // the copy had ended: cancelled, or complete when no poll point came after it
        QCOMPARE(process.exitCode(), 3);
        QCOMPARE(temporaries(bk), QStringList());
        QVERIFY(!QFileInfo::exists(bk + QStringLiteral("/big.bin")));
        return;
    }
    QFAIL("the second interrupt never came while the large file was being copied");
}

// Directory and file-list runs, with and without protection, killed at varied moments; then one run to the
// end. After every kill: no copy carries its source's time without its content, and no copy that existed
// is gone (it is under its name or, protected, its set-aside name). At the end: every copy is its source,
// no temporary is left, and the settings file still holds every profile.
void TestRunSafety::killedRunsLoseNothing() {
    constexpr int kFiles = 60;
    constexpr int kKills = 24;
    QStringList sources;
    QByteArray listed;
    const auto content = [](int file, int version) {
        // Every tenth file is large enough to be protected.
        const qsizetype size = file % 10 == 0 ? 8000000 + file : 3000 + file * 100;
        QByteArray data(size, char('a' + version % 26));
        data.append(QByteArray::number(version));
        return data;
    };
    QList<int> versions(kFiles, 0);
    for (int i = 0; i < kFiles; ++i) {
        const QString relative = QStringLiteral("src/d%1/f%2.dat").arg(i % 5).arg(i);
        writeFile(relative, content(i, 0), 1600000000 + i);
        sources << path(relative);
    }
    settings().writeNameList(QStringLiteral("F_FILESDIR"), 0, sources);

    const QString bk = path(QStringLiteral("bk")), bkFiles = path(QStringLiteral("bk_f"));
    const auto targetOf = [&](const QString& profile, int i) {
        return profile == QStringLiteral("D") ? bk + sources[i].mid(path(QStringLiteral("src")).size())
                                              : bkFiles + u'/' + QFileInfo(sources[i]).fileName();
    };
    QRandomGenerator random(20261215);
    QElapsedTimer budget;
    budget.start();
    int killedInCopy = 0; // kills that left a temporary: the moments that matter most
    for (int kill = 0; kill < kKills; ++kill) {
        const QString profile = kill % 2 == 0 ? QStringLiteral("D") : QStringLiteral("F");
        const bool protect = (kill / 2) % 2 == 0;
        settings().writeInt(QStringLiteral("fmFileSave"), QStringLiteral("BACKUP_TEMP_SIZE"), protect ? 1000000 : 0);
        // A few sources change each time (new content, a later time), two of them large.
        for (int n = 0; n < 8; ++n) {
            const int i = n < 2 ? int(random.bounded(kFiles / 10)) * 10 : int(random.bounded(kFiles));
            ++versions[i];
            writeFile(QDir(m_dir->path()).relativeFilePath(sources[i]), content(i, versions[i]),
                      1700000000 + kill * 10 + n);
        }
        QStringList present;
        for (int i = 0; i < kFiles; ++i)
            if (QFileInfo::exists(targetOf(profile, i)))
                present << targetOf(profile, i);

        // Every other kill lands at a random time of the run (start, walk, settings), the rest while a copy is
        // being written.
        const QString targetFolder = profile == QStringLiteral("D") ? bk : bkFiles;
        QProcess process;
        start(process, {QStringLiteral("--run"), profile, QStringLiteral("--full-scan")});
        if (kill % 4 < 2) {
            QThread::msleep(10 + random.bounded(400));
        } else {
            QElapsedTimer wait;
            wait.start();
            while (temporaries(targetFolder).isEmpty() && process.state() == QProcess::Running &&
                   wait.elapsed() < 10000)
                QThread::usleep(100);
            QThread::usleep(random.bounded(3000));
        }
        ::kill(pid_t(process.processId()), SIGKILL);
        QVERIFY(process.waitForFinished(30000));
        if (!temporaries(targetFolder).isEmpty())
            ++killedInCopy;

        for (int i = 0; i < kFiles; ++i) {
            const QString target = targetOf(profile, i);
            if (modifiedNs(target) == modifiedNs(sources[i]))
                QVERIFY2(readAll(target) == readAll(sources[i]), qPrintable(target));
        }
        for (const QString& target : present)
            QVERIFY2(QFileInfo::exists(target) || (protect && QFileInfo::exists(setAsideOf(target))),
                     qPrintable(QStringLiteral("kill %1 lost %2").arg(kill).arg(target)));
    }

    for (const QString& profile : {QStringLiteral("D"), QStringLiteral("F")}) {
        const Result r = run({QStringLiteral("--run"), profile, QStringLiteral("--full-scan")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        for (int i = 0; i < kFiles; ++i) {
            const QString target = targetOf(profile, i);
            QVERIFY2(readAll(target) == readAll(sources[i]), qPrintable(target));
            QCOMPARE(modifiedNs(target), modifiedNs(sources[i]));
        }
    }
    QCOMPARE(temporaries(bk), QStringList());
    QCOMPARE(temporaries(bkFiles), QStringList());
    const Result list = run({QStringLiteral("--list")});
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.out.startsWith(QStringLiteral("D\tonpremises-directory\t\nF\tonpremises-files\t\n")),
             qPrintable(list.out));
    QCOMPARE(settings().readNameList(QStringLiteral("F_FILESDIR"), 0), sources);
    qInfo("%d killed runs (%d in the middle of a copy) and two whole runs in %lld ms", kKills, killedInCopy,
          budget.elapsed());
}

QTEST_GUILESS_MAIN(TestRunSafety)
#include "tst_runsafety.moc"
