#include "S3TestServer.h"
#include "cloud/ParallelUploads.h"
#include "cloud/S3StorageService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

// The upload pool against the loopback S3 server: what an object stands for.
class TestParallelUploads : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<S3StorageService> m_s3;
    QString m_bucket;

    static constexpr qint64 kPart = 1024 * 1024;

    QString writeFile(const QString& name, const QByteArray& content) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static bool setModified(const QString& path, qint64 seconds, long nanoseconds) {
        const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    }

    // Uploads one file through a pool of two with a small multipart threshold, so that multipart uploads stay small.
    struct Outcome {
        ParallelUploads::State state = ParallelUploads::State::InFlight;
        int tries = 0;
        QString refusal;
    };
    Outcome upload(const QString& key, const QString& path, bool multipart,
                   const std::function<void(const QString&, int)>& afterSend = {}) {
        ParallelUploads pool(S3TestServer::connection(), 2, m_bucket, {QStringLiteral("Content-type=text/plain")});
        if (multipart)
            pool.setPartSizesForTest(kPart, kPart);
        pool.AfterSendForTest = afterSend;
        const int file = pool.start(key, path);
        QElapsedTimer timer;
        timer.start();
        while (!pool.idle() && timer.elapsed() < 60000)
            pool.pump(50);
        Outcome o;
        o.state = pool.state(file);
        o.tries = pool.tries(file);
        o.refusal = pool.refusal(file).StatusMessage;
        return o;
    }

    int openUploads() {
        const auto uploads = m_s3->ListMultipartUploads(m_bucket, QString());
        return uploads ? int(uploads->size()) : -1;
    }

private slots:
    void initTestCase() {
        REQUIRE_S3_SERVER();
        QVERIFY(m_dir.isValid());
        m_s3 = std::make_unique<S3StorageService>(S3TestServer::connection());
        m_bucket = S3TestServer::uniqueBucket(QStringLiteral("pool"));
        QVERIFY(m_s3->CreateBucket(m_bucket));
    }

    void objectsCarryTheFilesModificationTime_data() {
        QTest::addColumn<bool>("multipart");
        QTest::newRow("one request") << false;
        QTest::newRow("in parts") << true;
    }

    void objectsCarryTheFilesModificationTime() {
        QFETCH(bool, multipart);
        const QString path = writeFile(QStringLiteral("timed.bin"), QByteArray(int(2.5 * kPart), 't'));
        QVERIFY(setModified(path, 1577880000, 123456789));
        const QString key = multipart ? QStringLiteral("timed-parts.bin") : QStringLiteral("timed.bin");
        const Outcome o = upload(key, path, multipart);
        QCOMPARE(o.state, ParallelUploads::State::Stored);
        QCOMPARE(o.tries, 1);
        S3ObjectProperties props;
        QVERIFY(m_s3->HeadObject(m_bucket, key, props));
        QVERIFY2(props.Metadata.contains({QStringLiteral("mtime"), QStringLiteral("1577880000.123456789")}),
                 qPrintable(props.Metadata.isEmpty() ? QString() : props.Metadata.last().second));
        QCOMPARE(props.ContentType, QStringLiteral("text/plain"));
        QCOMPARE(openUploads(), 0);
    }

    // A file that changes while it goes up is sent again; one that keeps changing is given up, and the bucket
    // holds no object that claims to be newer than bytes it does not hold.
    void aFileChangedWhileGoingUpIsSentAgain_data() {
        QTest::addColumn<bool>("multipart");
        QTest::addColumn<int>("changes");
        QTest::newRow("one request, changed once") << false << 1;
        QTest::newRow("one request, always changing") << false << 99;
        QTest::newRow("in parts, changed once") << true << 1;
        QTest::newRow("in parts, always changing") << true << 99;
    }

    void aFileChangedWhileGoingUpIsSentAgain() {
        QFETCH(bool, multipart);
        QFETCH(int, changes);
        const QString key = QStringLiteral("changing-%1-%2.bin").arg(multipart).arg(changes);
        QVERIFY(m_s3->UploadObject(m_bucket, key, "the earlier backup", {}));
        const QString path = writeFile(key, QByteArray(int(2.5 * kPart), 'a'));
        QVERIFY(setModified(path, 1600000000, 0));

        QByteArray last;
        const Outcome o = upload(key, path, multipart, [&](const QString& file, int attempt) {
            if (attempt > changes)
                return;
            last = QByteArray(int(2.5 * kPart), char('a' + attempt));
            QFile f(file);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(last);
            f.close();
            setModified(file, 1600000000 + attempt, 0);
        });

        QByteArray stored;
        const bool present = m_s3->GetObject(m_bucket, key, stored);
        if (changes < ParallelUploads::MaximumTries) {
            QCOMPARE(o.state, ParallelUploads::State::Stored);
            QCOMPARE(o.tries, changes + 1);
            QVERIFY(present);
            QVERIFY(stored == last);
            S3ObjectProperties props;
            QVERIFY(m_s3->HeadObject(m_bucket, key, props));
            QVERIFY(props.Metadata.contains(
                {QStringLiteral("mtime"), QStringLiteral("%1.000000000").arg(1600000000 + changes)}));
        } else {
            QCOMPARE(o.state, ParallelUploads::State::Refused);
            QCOMPARE(o.tries, ParallelUploads::MaximumTries);
            QCOMPARE(o.refusal, ParallelUploads::changedText());
            // In parts the upload is never completed, so the earlier object stays; an object put in one request
            // cannot be taken back and is removed, so the next run sends the file again.
            if (multipart)
                QCOMPARE(stored, QByteArray("the earlier backup"));
            else
                QVERIFY(!present);
        }
        QCOMPARE(openUploads(), 0);
    }

    // An object put while its file changed is taken away before the file is sent again, so a next try that fails
    // leaves nothing that passes for the file; a file that is gone keeps its last object.
    void aChangedObjectIsNotLeftWhenTheNextTryFails_data() {
        QTest::addColumn<bool>("gone");
        QTest::newRow("replaced by a folder") << false;
        QTest::newRow("removed") << true;
    }
    void aChangedObjectIsNotLeftWhenTheNextTryFails() {
        QFETCH(bool, gone);
        const QString key = QStringLiteral("replaced-%1.bin").arg(gone);
        const QString path = writeFile(key, "first");
        const Outcome o = upload(key, path, false, [&](const QString& file, int attempt) {
            if (attempt != 1)
                return;
            QFile::remove(file);
            if (!gone)
                QDir().mkdir(file);
        });
        QDir().rmdir(path);
        QCOMPARE(o.state, ParallelUploads::State::Failed);
        QCOMPARE(o.tries, 2);
        QByteArray stored;
        QCOMPARE(m_s3->GetObject(m_bucket, key, stored), gone);
        if (gone)
            QCOMPARE(stored, QByteArray("first"));
    }

    // A file cut short once its parts are sent: sent again whole, now small enough for one request.
    void aFileThatShrinksWhileReadIsSentAgain() {
        const QString key = QStringLiteral("shrinking.bin");
        const QString path = writeFile(key, QByteArray(int(3 * kPart), 's'));
        bool cut = false;
        const Outcome o = upload(key, path, true, [&](const QString& file, int attempt) {
            if (attempt == 1 && !cut) {
                cut = true;
                QFile::resize(file, kPart / 2);
            }
        });
        QCOMPARE(o.state, ParallelUploads::State::Stored);
        QCOMPARE(o.tries, 2);
        QByteArray stored;
        QVERIFY(m_s3->GetObject(m_bucket, key, stored));
        QCOMPARE(stored.size(), kPart / 2);
        QCOMPARE(openUploads(), 0);
    }
};

QTEST_GUILESS_MAIN(TestParallelUploads)
#include "tst_paralleluploads.moc"
