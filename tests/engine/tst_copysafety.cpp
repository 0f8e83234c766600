// Runs that would otherwise end as a backup that is incomplete for good: a source changing while it is copied,
// a copy of another size, a folder moved in, a target inside its source, names the target cannot keep apart,
// links passed over and files passed over at the date question. Real files throughout.

#include "EngineFixture.h"
#include "MountedImage.h"
#include "support/ProbeScope.h"
#include "support/RecordingHost.h"

#include "engine/BackupRuns.h"
#include "engine/CopyLoop.h"
#include "engine/SourceSelection.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace fixture;

Q_DECLARE_METATYPE(fixture::Stamp)

namespace {

TDirBuckupInfo Profile(const QString& from, const QString& to) {
    TDirBuckupInfo p;
    p.ActionName = QStringLiteral("safety");
    p.FromDir = from;
    p.ToDir = to;
    return p;
}

struct Run {
    RecordingHost host;
    QStringList candidates, copied, excluded, failed;
    int result = -1;

    // A directory run of from into to, or a file-list run of the listed files into to.
    int operator()(const QString& from, const QString& to, const QStringList& listed = {},
                   const QDateTime& since = QDateTime()) {
        if (listed.isEmpty()) {
            result = RunDirectoryBackup(host, 0, Profile(from, to), since, candidates, copied, excluded, failed);
        } else {
            WriteNameList(QStringLiteral("safety_FILESDIR"), 100, listed);
            result = RunFileListBackup(host, 0, Profile(QStringLiteral("FROM_FILE"), to), since, candidates, copied,
                                       excluded, failed);
        }
        return result;
    }
};

} // namespace

class TestCopySafety : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
    }

    // A file rewritten between the copy's reads: copied again until it holds still, else reported, and the copy
    // never carries a time that did not belong to its bytes.
    void sourceChangingWhileCopied_data() {
        QTest::addColumn<bool>("fileList");
        QTest::addColumn<bool>("keepsChanging");
        QTest::newRow("directory, changes once") << false << false;
        QTest::newRow("file list, changes once") << true << false;
        QTest::newRow("directory, keeps changing") << false << true;
        QTest::newRow("file list, keeps changing") << true << true;
    }
    void sourceChangingWhileCopied() {
        QFETCH(bool, fileList);
        QFETCH(bool, keepsChanging);
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        const QString busy = src + "/busy.log", calm = src + "/calm.txt";
        write(busy, QByteArray(200000, 'a'), {1700000000, 0});
        write(calm, "calm", {1700000000, 0});
        const QStringList listed = fileList ? QStringList{busy, calm} : QStringList();

        // A writer that appends to the file all the time; each try waits until it has written once more, so the
        // change falls between the copy and the second look at the source, however the threads are scheduled.
        std::atomic<int> writes = 0;
        std::atomic<bool> stop = false;
        std::thread writer;
        if (keepsChanging)
            writer = std::thread([&] {
                QFile f(busy);
                if (!f.open(QIODevice::Append))
                    return;
                while (!stop) {
                    f.write("more\n");
                    f.flush();
                    ++writes;
                    QThread::usleep(200);
                }
            });
        int tries = 0;
        {
            ProbeScope probe([&](const QString& source, int) {
                if (source != busy)
                    return;
                ++tries;
                if (keepsChanging) {
                    const int seen = writes;
                    while (writes == seen)
                        QThread::usleep(50);
                } else if (tries == 1) {
                    write(busy, "the second version, longer than the first one is not", {1700000100, 0});
                }
            });
            Run run;
            run(src, dst, listed);
            stop = true;
            if (writer.joinable())
                writer.join();

            if (keepsChanging) {
                QCOMPARE(tries, 3);
                QCOMPARE(run.copied, QStringList{calm});
                QCOMPARE(run.failed,
                         QStringList{"ファイル= " + busy +
                                     " はコピー中に変更され続けたため保存できませんでした（3回試みました）"});
                QVERIFY(run.host.lines.contains(run.failed.first()));
                QVERIFY(run.host.RunIncomplete());
                // Whatever the copy holds, its time makes the next run take the file again.
                QVERIFY(timeOf(dst + "/busy.log").sec < 1700000000);
            } else {
                QCOMPARE(tries, 2);
                QCOMPARE(run.copied, (QStringList{busy, calm}));
                QVERIFY(run.failed.isEmpty());
                QCOMPARE(read(dst + "/busy.log"), read(busy));
                QVERIFY(timeOf(dst + "/busy.log") == (Stamp{1700000100, 0}));
            }
        }
        // Once the file holds still, it is backed up whole.
        Run next;
        next(src, dst, listed);
        QCOMPARE(next.copied, keepsChanging ? QStringList{busy} : QStringList());
        QCOMPARE(read(dst + "/busy.log"), read(busy));
        QVERIFY(timeOf(dst + "/busy.log") == timeOf(busy));
    }

    // A copy of another size is no copy of the file, whatever its time says.
    void copyOfAnotherSizeIsReplaced_data() {
        QTest::addColumn<bool>("fileList");
        QTest::addColumn<QByteArray>("copy");
        QTest::addColumn<Stamp>("copyTime");
        QTest::newRow("directory, cut short, same time") << false << QByteArray("2022") << Stamp{1700000000, 0};
        QTest::newRow("file list, cut short, same time") << true << QByteArray("2022") << Stamp{1700000000, 0};
        QTest::newRow("directory, empty, newer") << false << QByteArray() << Stamp{1800000000, 0};
        QTest::newRow("directory, longer, newer")
            << false << QByteArray("2022 report, and more") << Stamp{1800000000, 0};
    }
    void copyOfAnotherSizeIsReplaced() {
        QFETCH(bool, fileList);
        QFETCH(QByteArray, copy);
        QFETCH(Stamp, copyTime);
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/report.txt", "2022 report", {1700000000, 0});
        write(src + "/same.txt", "same", {1700000000, 0});
        write(dst + "/report.txt", copy, copyTime);
        write(dst + "/same.txt", "same", {1700000000, 0});
        Run run;
        run(src, dst, fileList ? QStringList{src + "/report.txt", src + "/same.txt"} : QStringList());
        QCOMPARE(run.copied, QStringList{src + "/report.txt"});
        QCOMPARE(read(dst + "/report.txt"), QByteArray("2022 report"));
    }

    // A folder moved into the source keeps its files' old dates; its own change time brings all of them.
    void folderMovedInIsTakenWhole() {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/old.txt", "old", {1600000000, 0});
        write(tmp.path() + "/elsewhere/photos/a.jpg", "a", {1600000000, 0});
        write(tmp.path() + "/elsewhere/photos/2019/b.jpg", "b", {1600000000, 0});
        QDir().mkpath(src + "/kept");
        write(src + "/kept/untouched.txt", "u", {1600000000, 0});
        // File change times are kept in clock ticks: the since-time lies clear of both sides.
        QThread::msleep(30);
        const QDateTime since = QDateTime::currentDateTime();
        QThread::msleep(30);
        QVERIFY(QDir().rename(tmp.path() + "/elsewhere/photos", src + "/photos"));

        Run run;
        run(src, dst, {}, since);
        QCOMPARE(run.copied, (QStringList{src + "/photos/2019/b.jpg", src + "/photos/a.jpg"}));
        QCOMPARE(read(dst + "/photos/2019/b.jpg"), QByteArray("b"));
    }

    // A target inside its source is left out of the walk: the backup is never copied into itself.
    void targetInsideSourceIsLeftOut_data() {
        QTest::addColumn<QString>("fromSuffix");
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("plain") << "" << false;
        QTest::newRow("source with a trailing separator") << "/" << false;
        QTest::newRow("target named through a link") << "" << true;
    }
    void targetInsideSourceIsLeftOut() {
        QFETCH(QString, fromSuffix);
        QFETCH(bool, throughLink);
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src";
        write(src + "/a.txt", "a");
        write(src + "/docs/b.txt", "b");
        QVERIFY(QDir().mkpath(src + "/backup"));
        QVERIFY(QFile::link(src + "/backup", tmp.path() + "/to-backup"));
        const QString to = throughLink ? tmp.path() + "/to-backup/bk" : src + "/backup/bk";
        for (int pass = 0; pass < 2; ++pass) {
            Run run;
            run(src + fromSuffix, to);
            QVERIFY(run.failed.isEmpty());
            QCOMPARE(run.copied.size(), pass == 0 ? 2 : 0);
        }
        QCOMPARE(listAll(src + "/backup"), fromSuffix.isEmpty()
                                               ? (QStringList{"bk", "bk/a.txt", "bk/docs", "bk/docs/b.txt"})
                                               : (QStringList{"bka.txt", "bkdocs", "bkdocs/b.txt"}));
    }

    // Links to folders and links that lead nowhere are passed over and said so in the log; no failure.
    void linksPassedOverAreLogged() {
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/real.txt", "r");
        write(tmp.path() + "/other/inside.txt", "i");
        QVERIFY(QFile::link(tmp.path() + "/other", src + "/folder-link"));
        QVERIFY(QFile::link(tmp.path() + "/gone.txt", src + "/dangling"));
        QVERIFY(QFile::link(src + "/real.txt", src + "/file-link"));
        Run run;
        run(src, dst);
        QCOMPARE(run.copied, (QStringList{src + "/file-link", src + "/real.txt"}));
        QVERIFY(run.failed.isEmpty());
        QVERIFY(!run.host.RunIncomplete());
        QVERIFY(run.host.lines.contains("リンク= " + src + "/folder-link はフォルダへのリンクのため対象外です"));
        QVERIFY(run.host.lines.contains("リンク= " + src + "/dangling はリンク先が見つからないため対象外です"));
    }

    // A file passed over at the date question is not backed up: it is a failed file of the run.
    void skippedAtDateQuestionFails_data() {
        QTest::addColumn<bool>("fileList");
        QTest::newRow("directory") << false;
        QTest::newRow("file list") << true;
    }
    void skippedAtDateQuestionFails() {
        QFETCH(bool, fileList);
        QTemporaryDir tmp;
        const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
        write(src + "/a.txt", "a");
        write(src + "/b.txt", "b");
        // The copy's time cannot be read: a link that loops in its place.
        QVERIFY(QDir().mkpath(dst));
        QVERIFY(QFile::link(dst + "/a.txt", dst + "/a.txt"));
        Run run;
        run.host.answers << RunHost::Answer::Yes;
        run(src, dst, fileList ? QStringList{src + "/a.txt", src + "/b.txt"} : QStringList());
        QCOMPARE(run.host.questions.size(), 1);
        QCOMPARE(run.copied, QStringList{src + "/b.txt"});
        QCOMPARE(run.failed, QStringList{"ファイル= " + src + "/a.txt は日付が不正なためスキップしました"});
        QVERIFY(run.host.RunIncomplete());
    }

    // On a target that compares names without letter case, two names that differ only in case cannot both be
    // kept, and some names cannot be held at all: each is a failed file, and the run goes on.
    void namesTheTargetCannotKeep_data() {
        QTest::addColumn<int>("target"); // -1: a local folder that keeps case
        QTest::newRow("local folder") << -1;
        QTest::newRow("FAT through FUSE") << int(Mount::FuseFat);
        QTest::newRow("exFAT through FUSE") << int(Mount::FuseExfat);
    }
    void namesTheTargetCannotKeep() {
        QFETCH(int, target);
        QTemporaryDir tmp;
        std::optional<MountedImage> mounted;
        QString dst = tmp.path() + "/dst";
        if (target >= 0) {
            mounted.emplace(Mount(target), tmp.path());
            if (!mounted->error().isEmpty())
                QSKIP(qPrintable("the image cannot be mounted here: " + mounted->error()));
            dst = mounted->point() + "/bk";
        }
        const QString src = tmp.path() + "/src";
        write(src + "/README.txt", "upper", {1700000000, 0});
        write(src + "/Readme.txt", "mixed", {1700000000, 0});
        write(src + "/0:00 log.txt", "log", {1700000000, 0});
        write(src + "/sub/ok.txt", "ok", {1700000000, 0});
        QVERIFY(QDir().mkpath(dst));
        Run run;
        run(src, dst);
        if (target < 0) {
            QCOMPARE(run.copied.size(), 4);
            QVERIFY(run.failed.isEmpty());
            return;
        }
        QCOMPARE(run.copied, (QStringList{src + "/sub/ok.txt", src + "/README.txt"}));
        QCOMPARE(
            run.failed,
            (QStringList{
                "ファイル= " + src + "/0:00 log.txt はコピー先のファイルシステムで使えない文字を含むため保存できません",
                "ファイル= " + src + "/Readme.txt は " + src +
                    "/README.txt と大文字と小文字の違いしかないため、コピー先で別のファイルとして保存できません",
            }));
        QCOMPARE(read(dst + "/README.txt"), QByteArray("upper"));
        QVERIFY(run.host.RunIncomplete());
    }
};

QTEST_GUILESS_MAIN(TestCopySafety)
#include "tst_copysafety.moc"
