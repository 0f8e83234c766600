/*
 * Tests the platform file-system layer on real files in temporary folders. It covers status by
 * entry type with and without following links, directory reading with raw byte names, a folder
 * status cache checked against direct lookups, temporary files that replace their target only on
 * commit, a copy between open folders that keeps holes, and a file lock shared across threads.
 * Small helpers create files and set exact times with POSIX calls, so the results can be compared
 * with stat.
 */
#include "platform/DataMover.h"
#include "platform/DirectoryReader.h"
#include "platform/FileLock.h"
#include "platform/FileStatus.h"
#include "platform/FolderStatCache.h"
#include "platform/InputFile.h"
#include "platform/OpenFolder.h"
#include "platform/TemporaryFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Local 8-bit bytes of a path, as the POSIX calls here expect.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The QFile closes when the function returns, so the data is written before the caller goes on.
void write(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Sets access and modification times to the same value. AT_SYMLINK_NOFOLLOW makes a link get its
// own times, not its target's.
void setTimes(const QString& path, qint64 seconds, long nanoseconds) {
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    QVERIFY(::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

} // namespace

class TestFileSystem : public QObject {
    Q_OBJECT

private slots:
    void statusOfEachKindOfEntry() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/file", "12345");
        setTimes(r + "/file", 1700000000, 123456789);
        QVERIFY(QDir().mkdir(r + "/folder"));
        QVERIFY(::symlink("file", native(r + "/link").constData()) == 0);
        QVERIFY(::symlink("folder", native(r + "/folderlink").constData()) == 0);
        QVERIFY(::symlink("nowhere", native(r + "/dangling").constData()) == 0);
        QVERIFY(::mkfifo(native(r + "/pipe").constData(), 0600) == 0);

        const struct {
            const char* name;
            Links links;
            FileType type;
        } cases[] = {
            {"file", Links::Follow, FileType::Regular},         {"folder", Links::Follow, FileType::Directory},
            {"link", Links::Follow, FileType::Regular},         {"link", Links::NoFollow, FileType::Link},
            {"folderlink", Links::Follow, FileType::Directory}, {"dangling", Links::NoFollow, FileType::Link},
            {"pipe", Links::Follow, FileType::Other},
        };
        for (const auto& c : cases) {
            FileStatus st;
            // readStatus returns 0 on success; only the type is asked for here.
            QCOMPARE(readStatus(r + "/" + c.name, st, StatusField::Type, c.links), 0);
            QVERIFY2(st.type == c.type, c.name);
        }

        // Times to the nanosecond; the change time is the system's own, not the modification time.
        FileStatus st;
        QCOMPARE(readStatus(r + "/file", st), 0);
        // A status read with no field list fills in at least the type, size, modification time and
        // change time.
        QVERIFY(st.has(StatusField::Type | StatusField::Size | StatusField::Modified | StatusField::Changed));
        QCOMPARE(st.size, qint64(5));
        QCOMPARE(st.modified, FileTime(1700000000, 123456789));
        struct stat raw;
        QVERIFY(::stat(native(r + "/file").constData(), &raw) == 0);
        QCOMPARE(st.changed, FileTime(raw.st_ctim.tv_sec, raw.st_ctim.tv_nsec));
        // Setting the times above updates the change time to the current moment, so it differs
        // from the modification time.
        QVERIFY(st.changed != st.modified);
        // Permissions hold the low twelve mode bits, so setuid, setgid and sticky are included.
        QCOMPARE(st.permissions, quint32(raw.st_mode & 07777));

        // Missing: the path itself, a folder on the way, a file taken for a folder.
        for (const QString& missing : {r + "/none", r + "/none/x", r + "/file/x", r + "/dangling"})
            QVERIFY2(isMissingError(readStatus(missing, st)), qPrintable(missing));
    }

    void readerGivesBytesTypesAndStatusInTheFolder() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/a.txt", "a");
        write(r + "/.hidden", "h");
        QVERIFY(QDir().mkdir(r + "/sub"));
        // A name that is not valid UTF-8 comes back as the same bytes.
        const QByteArray latin1Name = "caf\xe9";
        // Created through POSIX because QFile would encode the name as text.
        const int fd = ::open((native(r) + "/" + latin1Name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);

        DirectoryReader reader(r, Links::Follow);
        QVERIFY(reader.isOpen());
        QMap<QByteArray, DirectoryReader::Entry> seen;
        DirectoryReader::Entry e;
        while (reader.next(e)) {
            // The name is NUL-terminated, and length equals its strlen.
            QCOMPARE(qsizetype(e.length), qsizetype(qstrlen(e.name)));
            seen.insert(QByteArray(e.name, qsizetype(e.length)), e);
            // Entries of type Unknown are skipped. Every other type must match a NoFollow status
            // of the same name read through the reader.
            if (e.type != FileType::Unknown) {
                FileStatus st;
                QCOMPARE(reader.status(e.name, StatusField::Type, Links::NoFollow, st), 0);
                QVERIFY(st.type == e.type);
            }
        }
        // The reader returns neither "." nor "..", and the QMap sorts keys bytewise. A leading dot
        // is what marks a name hidden.
        QCOMPARE(seen.keys(), QList<QByteArray>({".hidden", "a.txt", "caf\xe9", "sub"}));
        QVERIFY(seen[".hidden"].hidden);
        QVERIFY(!seen["a.txt"].hidden);

        // A link in place of the folder is opened only when links are followed.
        QVERIFY(::symlink("sub", native(r + "/sublink").constData()) == 0);
        QVERIFY(DirectoryReader(r + "/sublink", Links::Follow).isOpen());
        QVERIFY(!DirectoryReader(r + "/sublink", Links::NoFollow).isOpen());
        const DirectoryReader none(r + "/none", Links::Follow);
        QVERIFY(!none.isOpen());
        // A reader that failed to open keeps its error code; the reader that was read to the end
        // still reports 0.
        QVERIFY(isMissingError(none.error()));
        QCOMPARE(reader.error(), 0);
        // QTemporaryDir cannot remove a name it cannot decode.
        QVERIFY(::unlink((native(r) + "/" + latin1Name).constData()) == 0);
    }

    void folderCacheAgreesWithFullLookups() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        QVERIFY(QDir().mkpath(r + "/one") && QDir().mkpath(r + "/two"));
        write(r + "/one/a", "1");
        write(r + "/two/b", "22");
        FolderStatCache cache;
        const QStringList paths{r + "/one/a",
                                r + "/one/missing",
                                r + "/two/b",
                                r + "/one/a",
                                r + "/gone/a",
                                r + "/one/a/x",
                                QStringLiteral("relative-name-in-no-folder")};
        for (const QString& path : paths) {
            FileStatus viaCache, direct;
            // The cache must return the same error code as a direct readStatus for every kind of
            // path. The list covers a repeated path, a missing name in an existing folder, a
            // missing folder, a path through a file and a relative name.
            const ErrorCode cached = cache.status(path, StatusField::Type | StatusField::Size, viaCache);
            QCOMPARE(cached, readStatus(path, direct, StatusField::Type | StatusField::Size));
            if (cached == 0)
                QCOMPARE(viaCache.size, direct.size);
        }
    }

    void temporaryFileReplacesOnlyWhenCommitted() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/target", "old");
        {
            TemporaryFile out(r + "/target", std::nullopt);
            QVERIFY(out.isOpen());
            QCOMPARE(::write(out.handle(), "new", 3), ssize_t(3));
        } // not committed: gone, the target as it was
        QCOMPARE(QDir(r).entryList(QDir::Files | QDir::Hidden), QStringList({"target"}));

        {
            TemporaryFile out(r + "/target", 0640);
            QCOMPARE(::write(out.handle(), "new", 3), ssize_t(3));
            // commit takes the access time, the modification time and whether to refuse a
            // read-only target. It applies the mode given at construction, 0640, and the
            // modification time to the nanosecond.
            QCOMPARE(out.commit(FileTime(1600000000, 5), FileTime(1600000001, 999999999), true), 0);
        }
        FileStatus st;
        QCOMPARE(readStatus(r + "/target", st), 0);
        QCOMPARE(st.modified, FileTime(1600000001, 999999999));
        QCOMPARE(st.permissions, quint32(0640));
        QCOMPARE(QDir(r).entryList(QDir::Files | QDir::Hidden), QStringList({"target"}));

        // A read-only copy is kept when asked, a folder always.
        QVERIFY(::chmod(native(r + "/target").constData(), 0444) == 0);
        QVERIFY(QDir().mkdir(r + "/folder"));
        // Refusing gives access denied over a read-only file, and a folder target fails even when
        // refusal is off. Only the third case replaces the file.
        const struct {
            QString target;
            bool refuseReadOnly;
            ErrorCode error;
        } cases[] = {{r + "/target", true, accessDeniedError()},
                     {r + "/folder", false, isDirectoryError()},
                     {r + "/target", false, 0}};
        for (const auto& c : cases) {
            TemporaryFile out(c.target, std::nullopt);
            QCOMPARE(out.commit(0, 0, c.refuseReadOnly), c.error);
        }
        QCOMPARE(QDir(r).entryList(QDir::Files | QDir::Hidden), QStringList({"target"}));
        QCOMPARE(readStatus(r + "/target", st), 0);
        // The last commit wrote nothing, so the replaced target is empty. The listing above shows
        // that the failed commits left no files.
        QCOMPARE(st.size, qint64(0));
    }

    // A restore copies by name between two open folders: the names resolve in those folders, not in the working
    // folder; a source's holes stay holes with the status it was read with; a new file goes in only when
    // committed, never over a read-only file or a folder.
    void copyByNameBetweenOpenFolders() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        QVERIFY(QDir().mkpath(r + "/in") && QDir().mkpath(r + "/out/sub"));
        write(r + "/in/plain", QByteArray(100000, 'p'));
        {
            QFile sparse(r + "/in/sparse");
            // 16 MiB file with a single MiB of data at the 8 MiB offset; the rest is holes.
            QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(16 << 20) && sparse.seek(8 << 20));
            sparse.write(QByteArray(1 << 20, 's'));
        }
        // A file of the same name in the working folder. Copying it by mistake would fail the
        // content comparison below.
        write(r + "/plain", "the working folder's file of the same name");
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(r));
        OpenFolder in, out;
        QCOMPARE(in.open(r + "/in"), 0);
        QCOMPARE(out.open(r + "/out"), 0);
        QCOMPARE(out.nativePath(), native(r + "/out"));
        for (const char* name : {"plain", "sparse"}) {
            InputFile source;
            QCOMPARE(source.openAt(in.handle(), name), 0);
            FileStatus st;
            QCOMPARE(source.status(st), 0);
            TemporaryFile copy(out, name, 0640, TemporaryFile::Ownership::Unlocked);
            QVERIFY(copy.isOpen());
            DataMover mover;
            mover.knowSource(st);
            // move returns the number of bytes it moved, which must be the whole source size.
            QCOMPARE(mover.move(source.handle(), copy.handle(), st.size), st.size);
            // Passes the source's access and modification times, so the copy keeps the source's
            // modification time.
            QCOMPARE(copy.commit(st.accessed, st.modified, true), 0);
            FileStatus kept;
            QCOMPARE(readStatus(r + "/out/" + name, kept), 0);
            QCOMPARE(kept.modified, st.modified);
            QCOMPARE(kept.permissions, quint32(0640));
            QFile a(r + "/in/" + name), b(r + "/out/" + name);
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QVERIFY(a.readAll() == b.readAll());
        }
        QVERIFY(QDir::setCurrent(before));
        struct stat sparseCopy;
        QCOMPARE(::stat(native(r + "/out/sparse").constData(), &sparseCopy), 0);
        // st_blocks counts 512-byte units. Staying under 4 MiB of allocation for a 16 MiB file
        // shows the holes were not filled.
        QVERIFY2(sparseCopy.st_blocks * 512 < (4 << 20), qPrintable(QString::number(sparseCopy.st_blocks)));

        QVERIFY(::chmod(native(r + "/out/plain").constData(), 0444) == 0);
        {
            TemporaryFile uncommitted(out, "new", std::nullopt);
            QVERIFY(uncommitted.isOpen());
            TemporaryFile overReadOnly(out, "plain", std::nullopt);
            QCOMPARE(overReadOnly.commit(0, 0, true), accessDeniedError());
            TemporaryFile overFolder(out, "sub", std::nullopt);
            QCOMPARE(overFolder.commit(0, 0, false), isDirectoryError());
        }
        // The uncommitted "new" never appears, and the failed commits leave "plain" and "sub" as
        // they were.
        QCOMPARE(QDir(r + "/out").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"plain", "sparse", "sub"}));
        QCOMPARE(QDir(r + "/out/sub").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    void fileLockExcludesOtherHolders() {
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/x.lock";
        FileLock first(path);
        // Two lock objects on one path in the same process still exclude each other.
        FileLock second(path);
        QVERIFY(first.tryLock());
        QVERIFY(!second.tryLock());
        QCOMPARE(second.error(), 0); // held, not broken

        // A waiting holder gets the lock as soon as the first lets go, not before.
        std::atomic<bool> got{false};
        std::thread waiter([&] { got = second.lock(); });
        // The waiting thread must still be blocked after 100 ms.
        QTest::qWait(100);
        QVERIFY(!got);
        first.unlock();
        waiter.join();
        QVERIFY(got);
        QVERIFY(second.isLocked());
        // The lock now belongs to the second object, so the first cannot take it until
        // second.unlock.
        QVERIFY(!first.tryLock());
        second.unlock();
        QVERIFY(first.tryLock());

        // A lock file whose folder does not exist fails both with and without waiting, and reports
        // a missing error.
        FileLock nowhere(tmp.path() + "/missing/x.lock");
        QVERIFY(!nowhere.tryLock());
        QVERIFY(!nowhere.lock());
        QVERIFY(isMissingError(nowhere.error()));
    }

private:
    // Builds a FileTimeNs from seconds and nanoseconds through fileTimeFromParts. Inside this
    // class it is used for both the expected values and the commit times.
    static FileTimeNs FileTime(qint64 seconds, qint64 nanoseconds) { return fileTimeFromParts(seconds, nanoseconds); }
};

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
