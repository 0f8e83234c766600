// Parts of a source the walk cannot read: reported to the user, listed as failed, and the run does not count
// as a completed backup. Paths longer than the system takes are the case every user (root included) meets.

#include "EngineFixture.h"
#include "support/RecordingHost.h"

#include "engine/BackupPhases.h"
#include "engine/BackupRuns.h"
#include "engine/SourceSelection.h"
#include "platform/NativePath.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace fixture;

namespace {

// Below root: folders named with 200 "d"s, the last one shortened so that its path is exactly `length` bytes.
// Made through open folders, since the paths pass what the system takes whole.
QString makeFoldersTo(const QString& root, qsizetype length) {
    QString path = root;
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    while (fd >= 0 && path.size() < length) {
        const qsizetype room = length - path.size() - 1;
        const QByteArray name(room > 400 ? 200 : (room > 200 ? room / 2 : room), 'd');
        if (::mkdirat(fd, name.constData(), 0755) != 0)
            return {};
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += QLatin1Char('/') + QString::fromLatin1(name);
    }
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

// Creates name inside folder, whose own path may be too long to open; returns whether it worked.
bool makeInside(const QString& folder, const QString& root, const QByteArray& name, bool asFolder) {
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    for (const QString& part : folder.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const int next = ::openat(fd, QFile::encodeName(part).constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        if (fd < 0)
            return false;
    }
    bool made;
    if (asFolder) {
        made = ::mkdirat(fd, name.constData(), 0755) == 0;
    } else {
        const int file = ::openat(fd, name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        made = file >= 0 && ::write(file, "x", 1) == 1;
        ::close(file);
    }
    ::close(fd);
    return made;
}

// A temporary folder that is removed with tools that cope with paths of any length.
class DeepDir {
public:
    DeepDir() { m_dir.setAutoRemove(false); }
    ~DeepDir() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), m_dir.path()}); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

QStringList paths(const QStringList& entries) {
    QStringList out;
    for (const QString& e : entries)
        out << candidatePath(e);
    return out;
}

} // namespace

class TestWalkProblems : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;

    // src/top.txt, a deep folder D whose path is 3900 bytes with ok.txt, a name that just fits, a name one
    // byte too long, and a subfolder too long to open (with a file in it).
    struct DeepTree {
        QString src, deep, fits, tooLong, folderTooLong;
    };
    static DeepTree makeDeepTree(const QString& r, bool withFits = true) {
        DeepTree t;
        t.src = r + "/src";
        write(t.src + "/top.txt", "t");
        t.deep = makeFoldersTo(t.src, 3900);
        if (t.deep.isEmpty())
            return {};
        write(t.deep + "/ok.txt", "o");
        const qsizetype room = platform::kMaxPathBytes - t.deep.size() - 1; // bytes a name may have here
        t.fits = t.deep + "/" + QString(room, u'f');
        t.tooLong = t.deep + "/" + QString(room + 1, u'l');
        t.folderTooLong = t.deep + "/" + QString(200, u's');
        if ((withFits && !makeInside(t.deep, r, QByteArray(room, 'f'), false)) ||
            !makeInside(t.deep, r, QByteArray(room + 1, 'l'), false) ||
            !makeInside(t.deep, r, QByteArray(200, 's'), true) || !makeInside(t.folderTooLong, r, "missed.txt", false))
            return {};
        return t;
    }

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
    }

    void walkReportsPathsTooLong() {
        DeepDir tmp;
        const DeepTree t = makeDeepTree(tmp.path());
        QVERIFY(!t.src.isEmpty());

        QStringList out;
        WalkProblems problems;
        CollectChangedFiles(t.src, out, true, QDateTime(), nullptr, &problems);
        // The name that just fits is taken; the file one byte over and the folder too long to open are reported.
        QCOMPARE(paths(out), (QStringList{t.fits, t.deep + "/ok.txt", t.src + "/top.txt"}));
        QCOMPARE(problems.size(), size_t(2));
        QCOMPARE(problems[0].kind, WalkProblem::Kind::File);
        QCOMPARE(problems[0].path, t.tooLong);
        QVERIFY(platform::isNameTooLongError(problems[0].error));
        QCOMPARE(problems[1].kind, WalkProblem::Kind::Folder);
        QCOMPARE(problems[1].path, t.folderTooLong);
        QVERIFY(platform::isNameTooLongError(problems[1].error));
    }

    void walkReportsTheSourceAndFoldersItCannotOpen() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        WalkProblems problems;
        QStringList out;
        CollectChangedFiles(r + "/no such folder", out, true, QDateTime(), nullptr, &problems);
        QVERIFY(out.isEmpty());
        QCOMPARE(problems.size(), size_t(1));
        QCOMPARE(problems[0].kind, WalkProblem::Kind::Folder);
        QVERIFY(platform::isMissingError(problems[0].error));

        if (::geteuid() == 0)
            QSKIP("root reads every folder whatever its permissions; tst_runcompletion covers it as another user");
        write(r + "/src/ok.txt", "o");
        write(r + "/src/locked/secret.txt", "s");
        QVERIFY(::chmod(QFile::encodeName(r + "/src/locked").constData(), 0) == 0);
        problems.clear();
        CollectChangedFiles(r + "/src", out, true, QDateTime(), nullptr, &problems);
        ::chmod(QFile::encodeName(r + "/src/locked").constData(), 0755);
        QCOMPARE(paths(out), QStringList{r + "/src/ok.txt"});
        QCOMPARE(problems.size(), size_t(1));
        QCOMPARE(problems[0].path, r + "/src/locked");
        QCOMPARE(problems[0].error, platform::accessDeniedError());
    }

    void listedFilesThatCannotBeTakenAreReported() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/ok.txt", "o");
        QVERIFY(::mkfifo(QFile::encodeName(r + "/pipe").constData(), 0600) == 0);
        const QString tooLong = r + "/" + QString(300, u'n');
        QStringList out;
        WalkProblems problems;
        CollectListedFiles({r + "/missing.txt", r + "/ok.txt", r + "/pipe", tooLong}, out, QDateTime(), &problems);
        QCOMPARE(paths(out), QStringList{r + "/ok.txt"});
        QCOMPARE(problems.size(), size_t(3));
        const QStringList texts{walkProblemText(problems[0]), walkProblemText(problems[1]),
                                walkProblemText(problems[2])};
        QCOMPARE(texts, (QStringList{"ファイル= " + r + "/missing.txt ありません",
                                     "ファイル= " + r + "/pipe は通常のファイルではありません",
                                     "ファイル= " + tooLong + " はパスが長すぎるため読み取れません"}));
    }

    void directoryRunReportsAndIsIncomplete_data() {
        QTest::addColumn<bool>("excludeFolder");
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<bool>("fileReported");
        QTest::addColumn<bool>("folderReported");
        QTest::newRow("both reported") << false << "" << true << true;
        // What the profile leaves out anyway is no loss.
        QTest::newRow("folder excluded") << true << "" << true << false;
        QTest::newRow("file's name a keyword") << false << "lllll" << false << true;
        QTest::newRow("both left out") << true << "lllll" << false << false;
    }
    void directoryRunReportsAndIsIncomplete() {
        QFETCH(bool, excludeFolder);
        QFETCH(QString, keywords);
        QFETCH(bool, fileReported);
        QFETCH(bool, folderReported);
        DeepDir tmp;
        // (A name that just fits leaves no room for the copy's temporary name beside it: not part of this run.)
        const DeepTree t = makeDeepTree(tmp.path(), false);
        QVERIFY(!t.src.isEmpty());
        TDirBuckupInfo p;
        p.FromDir = t.src;
        p.ToDir = tmp.path() + "/dst";
        p.JOGAI_EXT = keywords;
        RecordingHost host;
        QStringList candidates, copied, failed;
        QStringList excluded;
        if (excludeFolder)
            excluded << t.folderTooLong;
        RunDirectoryBackup(host, 0, p, QDateTime(), candidates, copied, excluded, failed);
        QCOMPARE(copied, (QStringList{t.deep + "/ok.txt", t.src + "/top.txt"}));
        QStringList expected;
        if (fileReported)
            expected << "ファイル= " + t.tooLong + " はパスが長すぎるため読み取れません";
        if (folderReported)
            expected << "フォルダ= " + t.folderTooLong + " はパスが長すぎるため読み取れません";
        QCOMPARE(failed, expected);
        for (const QString& text : expected)
            QCOMPARE(host.countLines(text), 1);
        QCOMPARE(host.RunIncomplete(), !expected.isEmpty());
    }

    void emptyWalkWithProblemsStillReports() {
        QTemporaryDir tmp;
        TDirBuckupInfo p;
        p.FromDir = tmp.path() + "/unmounted";
        p.ToDir = tmp.path() + "/dst";
        RecordingHost host;
        QStringList candidates, copied, excluded, failed;
        QCOMPARE(RunDirectoryBackup(host, 0, p, QDateTime(), candidates, copied, excluded, failed), 0);
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed[0].startsWith("フォルダ= " + p.FromDir + " を読み取れません（"), qPrintable(failed[0]));
        QCOMPARE(host.countLines(failed[0]), 1);
        QVERIFY(host.RunIncomplete());
        QVERIFY(!host.windowVisible);
    }

    void fileListRunReportsMissingFiles() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/ok.txt", "o");
        WriteNameList(QStringLiteral("L_FILESDIR"), 100, {r + "/gone.txt", r + "/ok.txt"});
        TDirBuckupInfo p;
        p.ActionName = QStringLiteral("L");
        p.FromDir = QStringLiteral("FROM_FILE");
        p.ToDir = r + "/dst";
        RecordingHost host;
        QStringList candidates, copied, excluded, failed;
        QCOMPARE(RunFileListBackup(host, 0, p, QDateTime(), candidates, copied, excluded, failed), 1);
        QCOMPARE(failed, QStringList{"ファイル= " + r + "/gone.txt ありません"});
        QCOMPARE(host.countLines(failed[0]), 1);
        QVERIFY(host.RunIncomplete());
    }
};

QTEST_GUILESS_MAIN(TestWalkProblems)
#include "tst_walkproblems.moc"
