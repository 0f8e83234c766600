/*
 * Tests the codec that turns raw file-name bytes into a QString and back without loss. Valid UTF-8
 * decodes as usual, and each byte that cannot be part of valid UTF-8 is escaped so that encoding
 * restores it. The display form shows each escaped byte as exactly one U+FFFD. The last test
 * creates real files with names that are not UTF-8 and checks that DirectoryReader plus
 * appendFileName yields paths readStatus can open.
 */
#include "platform/DirectoryReader.h"
#include "platform/FileNameCodec.h"
#include "platform/FileStatus.h"
#include "platform/NativePath.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace platform;

class TestFileNameCodec : public QObject {
    Q_OBJECT

private slots:
    void namesRoundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("escaped"); // bytes that are not part of valid UTF-8
        QTest::newRow("ascii") << QByteArray("plain name.txt") << 0;
        QTest::newRow("utf-8 japanese") << QByteArray("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.txt") << 0;
        QTest::newRow("4-byte utf-8") << QByteArray("\xf0\x9f\x98\x80") << 0;
        QTest::newRow("shift-jis") << QByteArray("\x83\x65\x83\x58\x83\x67.txt") << 3;
        QTest::newRow("latin-1") << QByteArray("caf\xe9.txt") << 1;
        // Rejected sequences are escaped one byte at a time. An encoded surrogate, an overlong
        // form, a cut sequence and a code point above U+10FFFF each count all of their bytes.
        QTest::newRow("utf-8 of a surrogate") << QByteArray("\xed\xb2\x80") << 3;
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                      "b")
                                        << 2;
        QTest::newRow("cut sequence") << QByteArray("\xe3\x81") << 2;
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << 4;
        QTest::newRow("mixed") << QByteArray("\xe6\x97\xa5\xff\xe6\x9c\xac") << 1;
    }
    void namesRoundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, escaped);
        const QString text = decodeFileName(bytes);
        // Both encoders, the returning one and the PathBuffer one, must give back exactly the
        // original bytes.
        QCOMPARE(encodeFileName(text), bytes);
        PathBuffer buffer;
        QCOMPARE(QByteArray(encodePathInto(text, buffer)), bytes);
        // Only a fully valid name equals Qt's own UTF-8 decoding, because Qt would put U+FFFD
        // where the codec escapes.
        if (escaped == 0)
            QCOMPARE(text, QString::fromUtf8(bytes));
        const QString shown = displayName(text);
        QCOMPARE(hasEscapedBytes(text), escaped > 0);
        QCOMPARE(int(shown.count(QChar(QChar::ReplacementCharacter))), escaped);
        QVERIFY(!hasEscapedBytes(shown));
        // Appending keeps what the text held before.
        QString joined = QStringLiteral("/dir/");
        // Appending raw bytes with an explicit length decodes them in the same way and keeps the
        // existing prefix.
        appendFileName(joined, bytes.constData(), size_t(bytes.size()));
        QCOMPARE(encodeFileName(joined), "/dir/" + bytes);
    }

    void surrogatesNotFromTheSystemBecomeReplacement() {
        // A lone high surrogate, or a low one below the escaped range, is not a byte of any name.
        const QString odd = QString(QChar(0xD800)) + u'x' + QChar(0xDC41);
        // Such characters encode as the UTF-8 bytes of U+FFFD instead of failing.
        QCOMPARE(encodeFileName(odd), QByteArray("\xef\xbf\xbdx\xef\xbf\xbd"));
    }

    void realFilesWithRawNamesAreFoundAgain() {
        QTemporaryDir tmp;
        // Qt's own removal reads the names as text and cannot delete them.
        const auto cleanup = qScopeGuard([&] { QProcess::execute(QStringLiteral("rm"), {"-rf", tmp.path()}); });
        // The Latin-1 and UTF-8 spellings of "café" are different byte strings, so they are
        // distinct names.
        const QByteArray names[] = {"\x83\x65\x83\x58\x83\x67.txt", "caf\xe9.txt", "caf\xc3\xa9.txt"};
        for (const QByteArray& name : names) {
            const QByteArray path = tmp.path().toUtf8() + '/' + name;
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            // Each file holds its own name bytes, so its size later shows which raw name a decoded
            // path reached.
            QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
            ::close(fd);
        }
        DirectoryReader reader(tmp.path(), Links::Follow);
        DirectoryReader::Entry entry;
        QStringList found;
        while (reader.next(entry)) {
            QString path = tmp.path() + '/';
            appendFileName(path, entry.name, entry.length);
            found << path;
        }
        QCOMPARE(found.size(), 3);
        QCOMPARE(QSet<QString>(found.begin(), found.end()).size(), 3); // Latin-1 and UTF-8 "café" stay apart
        for (const QString& path : found) {
            FileStatus st;
            QCOMPARE(readStatus(path, st), 0);
            // The expected size is the encoded path minus the folder path and the slash, which is
            // the byte length of the name.
            QCOMPARE(st.size, qint64(encodeFileName(path).size() - tmp.path().toUtf8().size() - 1));
        }
    }
};

QTEST_GUILESS_MAIN(TestFileNameCodec)
#include "tst_filenamecodec.moc"
