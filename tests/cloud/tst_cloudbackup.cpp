#include "S3TestServer.h"
#include "cloud/CloudBackup.h"
#include "cloud/S3StorageService.h"
#include "cloud/UploadJournal.h"
#include "engine/CopyLoop.h"
#include "engine/SourceSelection.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "support/ProbeScope.h"
#include "support/RecordingHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <ctime>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

// The cloud backup run against the loopback S3 server.
class TestCloudBackup : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    QTemporaryDir m_root;
    std::unique_ptr<S3StorageService> m_s3;
    int m_case = 0;
    QString m_source; // a fresh source folder per test
    QString m_bucket; // a fresh bucket per test

    // Files are dated a minute back unless told otherwise: the service keeps whole seconds, so a file written
    // in the second of its upload would count as newer than its object.
    QString writeFile(const QString& relative, const QByteArray& content,
                      const QDateTime& modified = QDateTime::currentDateTime().addSecs(-60)) {
        const QString path = QDir(m_source).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        f.flush();
        f.setFileTime(modified, QFileDevice::FileModificationTime);
        return path;
    }

    TDirBuckupInfo profile(const QString& bucketDir = QStringLiteral("backup")) const {
        TDirBuckupInfo p;
        p.ActionName = QStringLiteral("cloud%1").arg(m_case);
        p.FromDir = m_source;
        p.BucketName = m_bucket;
        p.BucketDir = bucketDir;
        p.Storage = ProfileKind::Cloud;
        return p;
    }

    struct Result {
        int count = 0;
        QStringList copied, failed, excluded, candidates;
    };

    Result run(RecordingHost& host, const TDirBuckupInfo& p, QStringList excluded = {}, int transfers = 0,
               const QStringList& candidates = {}) {
        Result r;
        r.excluded = excluded;
        r.candidates = candidates;
        S3ConnectionInfo info = S3TestServer::connection();
        if (transfers > 0)
            info.Transfers = transfers;
        S3StorageService service(info);
        r.count = RunCloudBackup(host, 0, p, QDateTime(), service, r.candidates, r.copied, r.excluded, r.failed);
        return r;
    }

    // The source paths of a run's candidates, in visit order.
    static QStringList visited(const Result& r) {
        QStringList paths;
        for (const QString& entry : r.candidates)
            paths << entry.left(entry.lastIndexOf(QLatin1Char(',')));
        return paths;
    }

    QStringList keys() {
        QStringList k;
        const auto listing = m_s3->GetBucket(m_bucket);
        for (const auto& o : *listing)
            k << o.Name;
        k.sort();
        return k;
    }

    QByteArray object(const QString& key) {
        QByteArray data;
        m_s3->GetObject(m_bucket, key, data);
        return data;
    }

    // A name whose bytes are not UTF-8 as the walk hands it over: each such byte as U+DC00 + byte.
    static QString rawName(const char* bytes) {
        QString name;
        for (const char* p = bytes; *p; ++p) {
            const auto b = static_cast<unsigned char>(*p);
            name += b < 0x80 ? QChar(b) : QChar(char16_t(0xDC00 + b));
        }
        return name;
    }

private slots:
    void initTestCase() {
        REQUIRE_S3_SERVER();
        QVERIFY(m_config.isValid() && m_root.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        qputenv("XDG_STATE_HOME", (m_config.path() + QStringLiteral("/state")).toLocal8Bit());
        QVERIFY(resolveSettingsPaths());
        m_s3 = std::make_unique<S3StorageService>(S3TestServer::connection());
    }

    void init() {
        ++m_case;
        m_source = QDir(m_root.path()).filePath(QStringLiteral("src%1").arg(m_case));
        QVERIFY(QDir().mkpath(m_source));
        m_bucket = S3TestServer::uniqueBucket(QStringLiteral("run"));
        QVERIFY(m_s3->CreateBucket(m_bucket));
    }

    void objectKeys_data() {
        QTest::addColumn<QString>("bucketDir");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("key");
        // clang-format off
        QTest::newRow("folder") << "backup" << "/data/a.txt" << "backup/a.txt";
        QTest::newRow("no folder") << "" << "/data/a.txt" << "a.txt";
        QTest::newRow("folder ending in a slash") << "backup/" << "/data/a.txt" << "backup//a.txt";
        QTest::newRow("nested folder, Japanese name") << "年/月" << "/データ/報告 書.txt" << "年/月/報告 書.txt";
        // Bytes that are not UTF-8 arrive as U+DC00 + byte and go into the key as %XX.
        QTest::newRow("Latin-1 name") << "backup" << rawName("/data/caf\xE9.txt") << "backup/caf%E9.txt";
        QTest::newRow("Shift-JIS name") << "" << rawName("/data/\x93\xFA\x96{.txt") << "%93%FA%96{.txt";
        // clang-format on
    }

    void objectKeys() {
        QFETCH(QString, bucketDir);
        QFETCH(QString, source);
        QFETCH(QString, key);
        QCOMPARE(CloudObjectKey(bucketDir, source), key);
    }

    void topLevelFilesAreUploadedOnceAndAgainWhenNewer() {
        const QString a = writeFile(QStringLiteral("a.txt"), "alpha");
        const QString b = writeFile(QStringLiteral("報告 書+1.txt"), "beta");
        writeFile(QStringLiteral("sub/c.txt"), "in a subfolder");
        writeFile(QStringLiteral("skip.bak"), "excluded by keyword");
        TDirBuckupInfo p = profile();
        p.JOGAI_EXT = QStringLiteral("bak");

        RecordingHost host;
        Result r = run(host, p);
        QCOMPARE(r.count, 2);
        QCOMPARE(r.copied.size(), 2);
        QVERIFY(r.copied.contains(a) && r.copied.contains(b));
        QVERIFY(r.failed.isEmpty());
        QCOMPARE(keys(), (QStringList{QStringLiteral("backup/a.txt"), QStringLiteral("backup/報告 書+1.txt")}));
        QCOMPARE(object(QStringLiteral("backup/a.txt")), QByteArray("alpha"));
        S3ObjectProperties props;
        QVERIFY(m_s3->HeadObject(m_bucket, QStringLiteral("backup/a.txt"), props));
        QCOMPARE(props.ContentType, QStringLiteral("text/plain"));
        QVERIFY(host.captions.size() >= 1 && host.captions.first().isEmpty());
        QCOMPARE(host.clips.first(), 4);
        QVERIFY(host.statusTexts.contains(QStringLiteral("2のファイルを更新中です･･････････")));
        QVERIFY(!host.windowVisible);
        QVERIFY(!host.busy);

        // Nothing changed: nothing goes up.
        RecordingHost again;
        r = run(again, p);
        QCOMPARE(r.count, 0);
        QVERIFY(r.copied.isEmpty());

        // A file changed after its upload goes up again.
        writeFile(QStringLiteral("a.txt"), "alpha, changed", QDateTime::currentDateTime().addSecs(120));
        RecordingHost third;
        r = run(third, p);
        QCOMPARE(r.copied, QStringList{a});
        QCOMPARE(object(QStringLiteral("backup/a.txt")), QByteArray("alpha, changed"));
    }

    void withoutBucketDirTheKeyIsTheFileName() {
        writeFile(QStringLiteral("a.txt"), "alpha");
        RecordingHost host;
        QCOMPARE(run(host, profile(QString())).count, 1);
        QCOMPARE(keys(), QStringList{QStringLiteral("a.txt")});
    }

    // Keys are case-sensitive: README and readme are two files and two objects. An object an older run stored
    // under another case stands for a file only when no other file of the run differs from it in case alone.
    void namesDifferingOnlyInCaseAreTwoObjects() {
        const QDateTime old(QDate(2020, 1, 1), QTime(12, 0));
        const QString upper = writeFile(QStringLiteral("README"), "upper", old);
        writeFile(QStringLiteral("readme"), "lower", old);
        writeFile(QStringLiteral("a.txt"), "old local file", old);
        QVERIFY(m_s3->UploadObject(m_bucket, QStringLiteral("backup/readme"), "lower, stored", {}));
        QVERIFY(m_s3->UploadObject(m_bucket, QStringLiteral("backup/A.TXT"), "stored under another case", {}));
        RecordingHost host;
        Result r = run(host, profile());
        QCOMPARE(r.copied, QStringList{upper});
        QCOMPARE(keys(), (QStringList{QStringLiteral("backup/A.TXT"), QStringLiteral("backup/README"),
                                      QStringLiteral("backup/readme")}));
        QCOMPARE(object(QStringLiteral("backup/README")), QByteArray("upper"));
        QCOMPARE(object(QStringLiteral("backup/readme")), QByteArray("lower, stored"));
        RecordingHost again;
        QCOMPARE(run(again, profile()).count, 0);
    }

    // A name that is not UTF-8 and a name holding its %XX form literally map to one key: the second is reported
    // as failed, naming both, and the first stays stored.
    void twoNamesOfOneKeyAreNotMerged() {
        const QByteArray raw = QFile::encodeName(m_source) + "/caf\xE9.txt";
        FILE* f = std::fopen(raw.constData(), "wb");
        QVERIFY(f);
        std::fputs("latin-1", f);
        std::fclose(f);
        const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 60, 0}};
        QVERIFY(::utimensat(AT_FDCWD, raw.constData(), times, 0) == 0);
        writeFile(QStringLiteral("caf%E9.txt"), "literal");

        RecordingHost host;
        const Result r = run(host, profile());
        const QStringList order = visited(r);
        QCOMPARE(order.size(), 2);
        QCOMPARE(r.count, 1);
        QCOMPARE(r.copied, QStringList{order[0]});
        QCOMPARE(r.failed, QStringList{order[1]});
        QCOMPARE(host.countLines(order[1] + QStringLiteral(" をアップロードできません: ") + order[0] +
                                 QStringLiteral(" と同じキー backup/caf%E9.txt になります")),
                 1);
        QCOMPARE(keys(), QStringList{QStringLiteral("backup/caf%E9.txt")});
        QCOMPARE(object(QStringLiteral("backup/caf%E9.txt")),
                 order[0].endsWith(QStringLiteral("caf%E9.txt")) ? QByteArray("literal") : QByteArray("latin-1"));
    }

    void aFileListSourceMapsSameNamesToOneKey() {
        const QString first = writeFile(QStringLiteral("one/same.txt"), "first");
        const QString second = writeFile(QStringLiteral("two/same.txt"), "second");
        const QString other = writeFile(QStringLiteral("two/other.txt"), "other");
        TDirBuckupInfo p = profile();
        p.FromDir = QStringLiteral("FROM_FILE");
        WriteNameList(p.ActionName + QStringLiteral("_FILESDIR"), 100,
                      {first, QStringLiteral("\"") + second + QStringLiteral("\""), other,
                       QDir(m_source).filePath(QStringLiteral("missing.txt"))});
        RecordingHost host;
        const Result r = run(host, p, {QStringLiteral("two")});
        QCOMPARE(r.count, 3); // excluded directories do not apply to a file list
        QVERIFY(r.excluded.isEmpty());
        QCOMPARE(keys(), (QStringList{QStringLiteral("backup/other.txt"), QStringLiteral("backup/same.txt")}));
        QCOMPARE(object(QStringLiteral("backup/same.txt")), QByteArray("second"));
    }

    void refusedUploadsAreListedAsFailures() {
        const QString a = writeFile(QStringLiteral("a.txt"), "alpha");
        TDirBuckupInfo p = profile();
        p.BucketName = m_bucket + QStringLiteral("-missing");
        RecordingHost host;
        const Result r = run(host, p);
        QCOMPARE(r.count, 0);
        QCOMPARE(r.failed, QStringList{a});
        QVERIFY(r.copied.isEmpty());
        // The failed listing showed its message; the run still tried every file.
        QCOMPARE(host.messages.size(), 1);
        QVERIFY(host.messages.first().startsWith(QStringLiteral("GET_Bucket_FileInfo False --- bucketInfo=nil")));
        QVERIFY(host.countLines(QStringLiteral("NoSuchBucket")) == 1);
    }

    // Several uploads at once: a large first file finishes after the small ones behind it, whose completions
    // wait for it, so every text comes in the visit order; a refused file is listed and the others are stored.
    void uploadsAreReportedInVisitOrder_data() {
        QTest::addColumn<int>("transfers");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("eight at once") << 8;
    }

    void uploadsAreReportedInVisitOrder() {
        QFETCH(int, transfers);
        writeFile(QStringLiteral("0-large.bin"), QByteArray(12 * 1000 * 1000, 'L'));
        for (int i = 1; i <= 24; ++i)
            writeFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), QByteArray(1000 * i, char('a' + i)));
        // The test server keeps objects as files of the same name and cannot store a name this long.
        const QString refused = writeFile(QString(240, QLatin1Char('n')) + QStringLiteral(".txt"), "refused");

        RecordingHost host;
        const Result r = run(host, profile(), {}, transfers);
        QStringList expected = visited(r);
        QCOMPARE(expected.size(), 26);
        expected.removeOne(refused);
        QCOMPARE(r.copied, expected);
        QCOMPARE(r.count, 25);
        QCOMPARE(r.failed, QStringList{refused});
        QCOMPARE(keys().size(), 25);
        QCOMPARE(object(QStringLiteral("backup/f07.txt")), QByteArray(7000, char('a' + 7)));

        // Each file's opening and closing lines, file after file.
        QStringList shown;
        for (const QString& line : host.lines) {
            if (line.endsWith(QStringLiteral("をコピー中･････ ")))
                shown << QStringLiteral("open ") + line.left(line.indexOf(QStringLiteral("をコピー中")));
            else if (line.endsWith(QStringLiteral("をコピーしました･････ ")))
                shown << QStringLiteral("done ") + line.left(line.indexOf(QStringLiteral("をコピーしました")));
            else if (line.contains(QStringLiteral(" をアップロードできません: ")))
                shown << QStringLiteral("fail ") + line.left(line.indexOf(QStringLiteral(" をアップロードできません")));
        }
        QStringList wanted;
        for (const QString& path : visited(r))
            wanted << QStringLiteral("open ") + path
                   << (path == refused ? QStringLiteral("fail ") : QStringLiteral("done ")) + path;
        QCOMPARE(shown, wanted);
        QVERIFY(!host.windowVisible);
    }

    // A cancel starts no new upload: what was under way settles, and exactly what was stored is reported.
    void aCancelDuringABusyRunReportsWhatWasStored() {
        for (int i = 1; i <= 40; ++i)
            writeFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), QByteArray(20000, 'c'));
        RecordingHost host;
        int reportedAtCancel = -1;
        qsizetype storedAtCancel = -1;
        host.onProcessEvents = [&](RecordingHost& h) {
            if (reportedAtCancel < 0 && h.countLines(QStringLiteral("をコピーしました")) >= 5) {
                reportedAtCancel = h.countLines(QStringLiteral("をコピーしました"));
                // Uploads that settled behind a slower one ahead of them are stored but not yet reported.
                storedAtCancel = keys().size();
                h.clickCancel();
            }
        };
        const Result r = run(host, profile(), {}, 4);
        QVERIFY(reportedAtCancel >= 5);
        // Nothing starts after the cancel: only the (at most 4) uploads under way may still land.
        QVERIFY2(
            r.copied.size() <= storedAtCancel + 4,
            qPrintable(QStringLiteral("%1 copied, %2 stored at the cancel").arg(r.copied.size()).arg(storedAtCancel)));
        QVERIFY(r.copied.size() < 40);
        QCOMPARE(r.copied, visited(r).mid(0, r.copied.size()));
        QCOMPARE(r.count, r.copied.size());
        QStringList stored;
        for (const QString& path : r.copied)
            stored << QStringLiteral("backup/") + QFileInfo(path).fileName();
        QCOMPARE(keys(), stored);
        QVERIFY(r.failed.isEmpty());
    }

    void aCancelDuringAnUploadEndsTheRunAfterIt() {
        const QString big = writeFile(QStringLiteral("a-big.bin"), QByteArray(40 * 1000 * 1000, 'x'));
        writeFile(QStringLiteral("b-small.txt"), "small");
        RecordingHost host;
        host.cancelWhenDetailContains = QStringLiteral("アップロード済");
        // One at a time: the small file behind it has not started when the cancel comes.
        const Result r = run(host, profile(), {}, 1);
        QVERIFY(host.cancelClicks == 1);
        QCOMPARE(r.copied, QStringList{big});
        QCOMPARE(keys(), QStringList{QStringLiteral("backup/a-big.bin")});
    }

    // Names whose bytes are not UTF-8 (Latin-1, Shift-JIS) are uploaded under %XX keys, and the next run finds
    // them there.
    void namesThatAreNotUtf8AreStoredUnderStableKeys() {
        const QList<QByteArray> names{QByteArray("caf\xE9.txt"), QByteArray("\x93\xFA\x96{.txt")};
        for (const QByteArray& name : names) {
            const QByteArray path = QFile::encodeName(m_source) + '/' + name;
            FILE* f = std::fopen(path.constData(), "wb");
            QVERIFY(f);
            std::fputs(name.constData(), f);
            std::fclose(f);
            const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 60, 0}};
            QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0);
        }
        RecordingHost host;
        Result r = run(host, profile());
        QCOMPARE(r.count, 2);
        QVERIFY(r.failed.isEmpty());
        QCOMPARE(keys(), (QStringList{QStringLiteral("backup/%93%FA%96{.txt"), QStringLiteral("backup/caf%E9.txt")}));
        QCOMPARE(object(QStringLiteral("backup/caf%E9.txt")), names[0]);
        QCOMPARE(object(QStringLiteral("backup/%93%FA%96{.txt")), names[1]);

        RecordingHost again;
        r = run(again, profile());
        QCOMPARE(r.count, 0);
        QVERIFY(r.copied.isEmpty() && r.failed.isEmpty());
    }

    // Uploads a killed run of the profile left open are aborted when it next runs; another profile's are kept.
    void theJournalsOpenUploadsAreAbortedByTheProfilesNextRun() {
        writeFile(QStringLiteral("a.txt"), "alpha");
        const auto ours = m_s3->InitiateMultipartUpload(m_bucket, QStringLiteral("backup/big one.bin"), {});
        const auto theirs = m_s3->InitiateMultipartUpload(m_bucket, QStringLiteral("other/big.bin"), {});
        QVERIFY(ours && theirs);
        UploadJournal journal(profile().ActionName);
        journal.add(m_bucket, QStringLiteral("backup/big one.bin"), *ours);
        journal.add(m_bucket, QStringLiteral("backup/gone.bin"), QStringLiteral("no-such-upload"));
        UploadJournal other(QStringLiteral("another profile"));
        other.add(m_bucket, QStringLiteral("other/big.bin"), *theirs);
        QCOMPARE(journal.entries().size(), 2);

        RecordingHost host;
        QCOMPARE(run(host, profile()).count, 1);
        QVERIFY(journal.entries().isEmpty());
        const auto open = m_s3->ListMultipartUploads(m_bucket, QString());
        QVERIFY(open);
        QCOMPARE(open->size(), 1);
        QCOMPARE(open->first().UploadId, *theirs);
        QCOMPARE(other.entries().size(), 1);
        QVERIFY(m_s3->AbortMultipartUpload(m_bucket, QStringLiteral("other/big.bin"), *theirs));
        other.remove(*theirs);
    }

    // A file that changes while it goes up is sent again whole; one that keeps changing is a failed file with the
    // local runs' reason, and no object is left that would pass for it.
    void aFileChangingWhileUploadedIsSentAgain_data() {
        QTest::addColumn<int>("changes");
        QTest::newRow("changed once") << 1;
        QTest::newRow("keeps changing") << 99;
    }
    void aFileChangingWhileUploadedIsSentAgain() {
        QFETCH(int, changes);
        const QDateTime later = QDateTime::currentDateTime().addSecs(120);
        const QString busy = writeFile(QStringLiteral("busy.log"), QByteArray(200000, 'a'), later);
        const QString calm = writeFile(QStringLiteral("calm.txt"), "calm");
        int tries = 0;
        QByteArray last;
        RecordingHost host;
        Result r;
        {
            ProbeScope probe([&](const QString& source, int attempt) {
                if (source != busy)
                    return;
                ++tries;
                if (attempt <= changes) {
                    last = QByteArray(200000 + attempt, char('a' + attempt));
                    writeFile(QStringLiteral("busy.log"), last, later.addSecs(attempt));
                }
            });
            r = run(host, profile(), {}, 2);
        }
        if (changes < 3) {
            QCOMPARE(tries, changes + 1);
            QCOMPARE(r.copied, (QStringList{busy, calm}));
            QVERIFY(r.failed.isEmpty());
            QCOMPARE(object(QStringLiteral("backup/busy.log")), last);
            return;
        }
        QCOMPARE(tries, 3);
        QCOMPARE(r.copied, QStringList{calm});
        QCOMPARE(r.failed,
                 QStringList{QStringLiteral("ファイル= ") + busy +
                             QStringLiteral(" はコピー中に変更され続けたため保存できませんでした（3回試みました）")});
        QVERIFY(host.lines.contains(r.failed.first()));
        QVERIFY(host.RunIncomplete());
        QCOMPARE(keys(), QStringList{QStringLiteral("backup/calm.txt")});
        // Once the file holds still, the next run backs it up.
        RecordingHost again;
        QCOMPARE(run(again, profile()).copied, QStringList{busy});
        QCOMPARE(object(QStringLiteral("backup/busy.log")), last);
    }

    // A file passed over at the date question is not backed up: a failed file, as in the local runs.
    void aFilePassedOverAtTheDateQuestionFails() {
        const QString good = writeFile(QStringLiteral("b.txt"), "b");
        // Its status cannot be read: a link that loops in its place.
        const QString looping = QDir(m_source).filePath(QStringLiteral("a.txt"));
        QVERIFY(QFile::link(looping, looping));
        RecordingHost host;
        host.answers << RunHost::Answer::Yes;
        const Result r = run(host, profile(), {}, 0, {makeCandidateEntry(looping, 1), makeCandidateEntry(good, 1)});
        QCOMPARE(host.questions.size(), 1);
        QCOMPARE(r.copied, QStringList{good});
        QCOMPARE(r.failed, QStringList{QStringLiteral("ファイル= ") + looping +
                                       QStringLiteral(" は日付が不正なためスキップしました")});
        QVERIFY(host.RunIncomplete());
        QCOMPARE(keys(), QStringList{QStringLiteral("backup/b.txt")});
    }

    void missingSourceOrBucketRunsNothing() {
        RecordingHost host;
        TDirBuckupInfo p = profile();
        p.BucketName.clear();
        QCOMPARE(run(host, p).count, 0);
        p = profile();
        p.FromDir.clear();
        QCOMPARE(run(host, p).count, 0);
        QVERIFY(host.trace.filter(QStringLiteral("ShowProgress")).isEmpty());
        // An empty folder: the status says there is nothing to update.
        QCOMPARE(run(host, profile()).count, 0);
        QCOMPARE(host.statusText, QStringLiteral("更新対象ファイルはありません"));
    }
};

QTEST_GUILESS_MAIN(TestCloudBackup)
#include "tst_cloudbackup.moc"
