/*
 * Tests IniFile on real files in one temporary folder. It checks case-insensitive lookup where the
 * first of duplicate sections wins, and writes that change only the lines they concern while
 * keeping the file's byte-order mark, line ends and encoding. It also covers replacement that
 * leaves only the file and its lock file, permission handling, refusal of names that would not
 * read back, and the in-memory form built from bytes. init gives each test a fresh t.ini path. The
 * custom main also serves as a writer process, so the concurrency test can run two copies of this
 * binary at once.
 */
#include "settings/AppError.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// IniFile on real files: lookup rules, layout of writes, atomic replace and permissions.
class TestIniFile : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole class. Only t.ini is removed between tests, so other files
    // created here persist.
    QTemporaryDir m_dir;
    QString m_path;

    // Returns an empty array when the file cannot be opened, so a missing file looks the same as
    // an empty one.
    QByteArray fileBytes() const {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void setFileBytes(const QByteArray& bytes) {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Permission bits of the path, or 0 when stat fails.
    static mode_t modeOf(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    // The umask can only be read by setting it, so it is set to 0 and restored at once.
    static mode_t currentUmask() {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }

private slots:
    void init() {
        m_path = m_dir.filePath(QStringLiteral("t.ini"));
        QFile::remove(m_path);
    }

    void newKeysAndSectionsAppend() {
        IniFile ini(m_path);
        ini.writeString("A", "k1", "v1");
        ini.writeString("B", "k1", "b1");
        ini.writeString("a", "K2", "v2");
        ini.writeString("A", "K1", "v1b");
        // Sections and keys match without regard to case. Writing "K1" updates the stored "k1"
        // line, keeping its spelling. A new key goes to the end of its section and a new section
        // to the end of the file.
        QCOMPARE(fileBytes(), QByteArray("[A]\nk1=v1b\nK2=v2\n[B]\nk1=b1\n"));
        QCOMPARE(ini.readString("a", "k2"), QString("v2"));
        QCOMPARE(ini.readString("A", "missing", "def"), QString("def"));
        QCOMPARE(ini.readString("nosection", "k1", "def"), QString("def"));
        QCOMPARE(ini.sectionNames(), QStringList({"A", "B"}));
        // Key names come back in file order with their stored spelling.
        QCOMPARE(ini.keyNames("a"), QStringList({"k1", "K2"}));
    }

    void missingFileReadsDefaults() {
        IniFile ini(m_dir.filePath("absent.ini"));
        QCOMPARE(ini.readString("S", "k", "d"), QString("d"));
        QCOMPARE(ini.readInt("S", "k", -1), -1);
        QVERIFY(!ini.hasKey("S", "k"));
        // Erasing from a missing file does not create it.
        ini.eraseSection("S");
        QVERIFY(!QFile::exists(ini.path()));
    }

    // A file edited by hand: byte-order mark, CR LF, other letter case, blanks around "=", comments,
    // and a duplicate section whose keys stay hidden behind the first.
    void handEditedFile() {
        setFileBytes("\xEF\xBB\xBF; comment\r\n[File_Action]\r\n max = 2 \r\nname_01=日本語 プロファイル\r\n\r\n"
                     "[Other]\r\nk=1\r\n[FILE_ACTION]\r\nNAME_02=hidden\r\n");
        IniFile ini(m_path);
        // ASCII blanks around the key and the value are trimmed, so " max = 2 " reads as 2.
        QCOMPARE(ini.readInt("FILE_ACTION", "MAX"), 2);
        QCOMPARE(ini.readString("file_action", "NAME_01"), QString("日本語 プロファイル"));
        // NAME_02 exists only in the second [FILE_ACTION], which is hidden behind the first, so
        // the default comes back.
        QCOMPARE(ini.readString("File_Action", "NAME_02", "none"), QString("none"));
        // Two entries come back although only NAME_01 is visible. The second takes the placeholder
        // text, because its only key sits in the hidden section.
        QCOMPARE(ini.readNameList("File_Action", 0), QStringList({"日本語 プロファイル", "未定義"}));

        // Full-width spaces belong to names and values; only ASCII blanks are trimmed.
        QTemporaryDir other;
        IniFile wide(other.filePath("w.ini"));
        wide.writeString("営業　", "　キー", "　値　");
        QCOMPARE(wide.readString("営業　", "　キー"), QString("　値　"));
        // A section name with a trailing full-width space is a different section from the one
        // without it.
        QVERIFY(!wide.hasSection("営業"));

        // The new key goes after the last key of the first matching section, ahead of its blank
        // line.
        ini.writeString("File_Action", "NAME_02", "two");
        // Lines not written keep their bytes (mark and CR LF); a new line takes the file's CR LF.
        QCOMPARE(fileBytes(), QByteArray("\xEF\xBB\xBF; comment\r\n[File_Action]\r\n max = 2 \r\nname_01=日本語 "
                                         "プロファイル\r\nNAME_02=two\r\n\r\n"
                                         "[Other]\r\nk=1\r\n[FILE_ACTION]\r\nNAME_02=hidden\r\n"));
        QCOMPARE(ini.readString("File_Action", "NAME_02"), QString("two"));

        // Erasing takes every section of the name, so the hidden duplicate cannot surface.
        ini.eraseSection("file_action");
        // The mark and the comment before the first section survive, and the blank line inside the
        // erased section goes with it.
        QCOMPARE(fileBytes(), QByteArray("\xEF\xBB\xBF; comment\r\n[Other]\r\nk=1\r\n"));
    }

    void readInt_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << QByteArray("k=42") << 42;
        QTest::newRow("negative") << QByteArray("k=-5") << -5;
        QTest::newRow("blanks") << QByteArray("k=  7 ") << 7;
        // 0x and 0X prefixes read as hex. 0xFFFFFFFF wraps to -1 in a 32-bit int.
        QTest::newRow("hex") << QByteArray("k=0x1F") << 31;
        QTest::newRow("hex upper") << QByteArray("k=0XfF") << 255;
        QTest::newRow("hex all bits") << QByteArray("k=0xFFFFFFFF") << -1;
        // A value that is not wholly a number reads as 0. The default, 99, is returned only when
        // the key is missing.
        QTest::newRow("text") << QByteArray("k=abc") << 0;
        QTest::newRow("trailing text") << QByteArray("k=12abc") << 0;
        QTest::newRow("empty") << QByteArray("k=") << 0;
        QTest::newRow("missing") << QByteArray("other=1") << 99;
    }
    void readInt() {
        QFETCH(QByteArray, stored);
        QFETCH(int, expected);
        setFileBytes("[S]\n" + stored + "\n");
        QCOMPARE(IniFile(m_path).readInt("S", "k", 99), expected);
    }

    void newKeyGoesBeforeBlankLinesOfItsSection() {
        setFileBytes("[A]\nk=1\n\n[B]\nk=2\n");
        IniFile ini(m_path);
        // A new key is inserted after the section's last key, not after its trailing blank lines.
        ini.writeInt("A", "n", 3);
        QCOMPARE(fileBytes(), QByteArray("[A]\nk=1\nn=3\n\n[B]\nk=2\n"));
        // Erasing a key matches without regard to case and removes only its line.
        ini.eraseKey("a", "K");
        QCOMPARE(fileBytes(), QByteArray("[A]\nn=3\n\n[B]\nk=2\n"));
    }

    void longValuesAreCutOnRead() {
        IniFile ini(m_path);
        QString value;
        // 3000 characters cycling through 50 hiragana.
        for (int i = 0; i < 3000; ++i)
            value += QChar(u'あ' + i % 50);
        ini.writeString("S", "k", value);
        // A read returns only the first 2047 characters, while the file holds the whole value.
        QCOMPARE(ini.readString("S", "k"), value.left(2047));
        QVERIFY(fileBytes().contains(value.toUtf8()));
    }

    void lineBreaksInValuesStayOnOneLine() {
        IniFile ini(m_path);
        ini.writeString("S", "k", "a\r\nb\nc");
        ini.writeString("S", "next", "x");
        // Each line-break character becomes one space, so CR LF gives two spaces and LF one. The
        // key that follows still reads correctly.
        QCOMPARE(ini.readString("S", "k"), QString("a  b c"));
        QCOMPARE(ini.readString("S", "next"), QString("x"));
    }

    void replaceIsAtomicAndLeavesNoTemporaryFiles() {
        IniFile ini(m_path);
        for (int i = 0; i < 20; ++i)
            ini.writeInt("S", QStringLiteral("k%1").arg(i), i);
        ini.writeNameList("L", 0, {"a", "b"});
        ini.eraseSection("L");
        // After 22 replacements only the file and its lock file remain, with no temporary name,
        // hidden or not.
        QCOMPARE(QDir(m_dir.path()).entryList({"t.ini*", ".t.ini*"}, QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({"t.ini", "t.ini.lock"}));
        QCOMPARE(ini.readInt("S", "k19"), 19);
    }

    void permissionsAreKept() {
        IniFile ini(m_path);
        ini.writeString("S", "k", "1");
        // A new file takes 0666 minus the umask, while a replaced file keeps the mode it already
        // had.
        QCOMPARE(modeOf(m_path), mode_t(0666 & ~currentUmask()));
        QVERIFY(::chmod(QFile::encodeName(m_path).constData(), 0640) == 0);
        ini.writeString("S", "k", "2");
        QCOMPARE(modeOf(m_path), mode_t(0640));

        // Credentials: created owner-only, and an existing file loses group and other access.
        const QString secret = m_dir.filePath("secret.ini");
        IniFile credentials(secret);
        // Owner-only gives 0600 to a new file and also removes group and other access when an
        // existing file is replaced.
        credentials.setOwnerOnly(true);
        credentials.writeString("S", "key", "v");
        QCOMPARE(modeOf(secret), mode_t(0600));
        QVERIFY(::chmod(QFile::encodeName(secret).constData(), 0644) == 0);
        credentials.writeString("S", "key", "w");
        QCOMPARE(modeOf(secret), mode_t(0600));
        QCOMPARE(credentials.readString("S", "key"), QString("w"));
    }

    void refusedWriteThrows() {
        const QString path = m_dir.filePath("no/such/folder/x.ini");
        try {
            IniFile(path).writeString("S", "k", "v");
            QFAIL("no error");
        } catch (const AppError& e) {
            // The error text is the path followed by the fixed message.
            QCOMPARE(e.text(), path + " に書き込めません");
        }
        // A folder standing where the file should be.
        QVERIFY(QDir(m_dir.path()).mkpath("dir.ini"));
        // A folder at the file's path also makes the write throw.
        QVERIFY_THROWS_EXCEPTION(AppError, IniFile(m_dir.filePath("dir.ini")).writeInt("S", "k", 1));
    }

    // A file written on a Japanese Windows system: Shift-JIS with the vendor extensions (①, and "ソ" whose
    // second byte is a backslash), CR LF, and a comment with a byte no code page knows.
    void shiftJisFileKeepsItsBytes() {
        const QByteArray original =
            QByteArray::fromHex(
                "3b2090dd92e82087400d0a5b46696c655f416374696f6e5d0d0a4d41583d310d0a49445f30313d46524f4d5f4449523d2f8366"
                "815b835e2f835c837483673e544f5f4449523d2f836f8362834e8341836283760d0a4e414d455f30313d93fa967b8cea0d0a5b"
                "4c4153545f55704461746554696d655d0d0a93fa967b8cea3d323032342f30312f303220333a30343a30350d0a") +
            QByteArray("; \xFF\xFF\r\n");
        setFileBytes(original);
        IniFile ini(m_path);
        // The multi-byte characters, including the one with a backslash byte, come through whole
        // inside the value.
        QCOMPARE(ini.readString("File_Action", "ID_01"), QString("FROM_DIR=/データ/ソフト>TO_DIR=/バックアップ"));
        QCOMPARE(ini.readString("file_action", "NAME_01"), QString("日本語"));
        QCOMPARE(ini.readString("LAST_UpDateTime", "日本語"), QString("2024/01/02 3:04:05"));

        // New lines in the file's encoding and line end; every other line as it was.
        ini.writeString("LAST_UpDateTime", "一覧", "1");
        ini.writeInt("fmFileSave", "LAST_INDEX", 0);
        const QByteArray sjisIchiran = QByteArray::fromHex("88ea9797");
        // The new key is written in the file's own encoding (sjisIchiran) at the end of its
        // section. The new section goes at the end of the file, with CR LF line ends throughout.
        QCOMPARE(fileBytes(), original + sjisIchiran + "=1\r\n[fmFileSave]\r\nLAST_INDEX=0\r\n");
        QCOMPARE(ini.readString("LAST_UpDateTime", "一覧"), QString("1"));

        // A value the code page cannot hold turns the file into UTF-8 rather than losing the value (the bytes
        // no encoding could read become U+FFFD).
        ini.writeString("S", "k", "🙂");
        QCOMPARE(ini.readString("S", "k"), QString("🙂"));
        QCOMPARE(ini.readString("LAST_UpDateTime", "日本語"), QString("2024/01/02 3:04:05"));
        // The whole file is re-encoded, so even the untouched first line is now UTF-8.
        QVERIFY(fileBytes().startsWith(QString("; 設定 ①\r\n[File_Action]").toUtf8()));
        QVERIFY(fileBytes().contains(QString("; \uFFFD\uFFFD\r\n").toUtf8()));
    }

    // Bytes held in memory read and write exactly as the same bytes in a file.
    void bytesInMemoryAsInAFile() {
        const QByteArray original("\xEF\xBB\xBF; c\r\n[A]\r\nk=1\r\n\r\n[B]\r\nx=2\r\n[a]\r\nk=hidden\r\n");
        setFileBytes(original);
        IniFile onDisk(m_path);
        // The in-memory form reads and writes bytes instead of a file.
        const IniFile inMemory = IniFile::fromBytes(original);
        IniFile sharing = inMemory; // copies share the bytes
        // The same edits go to the file and to the shared copy. Since copies share bytes, inMemory
        // must then equal the edited file exactly.
        for (IniFile* ini : {&onDisk, &sharing}) {
            QCOMPARE(ini->readString("a", "K"), QString("1"));
            ini->writeString("a", "K2", "値");
            ini->eraseSection("B");
            ini->writeNameList("L", 0, {"x", "y"});
        }
        QCOMPARE(inMemory.bytes(), fileBytes());
        QCOMPARE(inMemory.readNameList("L", 0), QStringList({"x", "y"}));
        QVERIFY(!inMemory.readProblem());
    }

    void unreadableFileIsReportedAndNeverReplaced() {
        // A file that does not exist is not a read problem.
        QVERIFY(!IniFile(m_path).readProblem()); // missing is fine
        setFileBytes("[S]\nk=v\n");
        QVERIFY(!IniFile(m_path).readProblem());
        QVERIFY(QDir(m_dir.path()).mkpath("dir.ini"));
        IniFile folder(m_dir.filePath("dir.ini"));
        // A folder in place of the file is a read problem, and lookups fall back to their
        // defaults.
        QVERIFY(folder.readProblem());
        QCOMPARE(folder.readString("S", "k", "d"), QString("d"));
    }

    // Names whose line would read back as another key or section are refused, and the file stays as it was.
    void unusableNamesAreRefused_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // clang-format off
        QTest::newRow("equals in key") << "LAST_UpDateTime" << "a=b";
        QTest::newRow("bracket opens key") << "LAST_UpDateTime" << "[a";
        QTest::newRow("blank before key") << "LAST_UpDateTime" << " a";
        QTest::newRow("blank after key") << "LAST_UpDateTime" << "a\t";
        QTest::newRow("bracket in section") << "a]_OUTDIR" << "";
        QTest::newRow("blank before section") << " a_OUTDIR" << "";
        QTest::newRow("line break in key") << "LAST_UpDateTime" << "a\nb";
        // clang-format on
    }
    void unusableNamesAreRefused() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        IniFile ini(m_path);
        // A valid key and a valid list are written first, so the test can show that a refused
        // write leaves them intact.
        ini.writeString("LAST_UpDateTime", "a", "kept");
        ini.writeNameList("a_OUTDIR", 0, {"x"});
        const QByteArray before = fileBytes();
        if (key.isEmpty())
            QVERIFY_THROWS_EXCEPTION(AppError, ini.writeNameList(section, 0, {"y"}));
        else
            QVERIFY_THROWS_EXCEPTION(AppError, ini.writeString(section, key, "new"));
        // The refused write throws before touching the file, which stays the same byte for byte.
        QCOMPARE(fileBytes(), before);
        if (!key.isEmpty())
            QCOMPARE(ini.readString(section, key, "none"), QString("none"));
        QCOMPARE(ini.readString("LAST_UpDateTime", "a"), QString("kept"));
        QCOMPARE(ini.readNameList("a_OUTDIR", 0), QStringList{"x"});
    }

    // Two program copies writing different keys at the same moment: every key lands.
    void concurrentWritersLoseNothing() {
        const int perWriter = 30;
        QProcess writers[2];
        for (int i = 0; i < 2; ++i)
            writers[i].start(QCoreApplication::applicationFilePath(),
                             {"--write-keys", m_path, QString(QChar(u'a' + i)), QString::number(perWriter)});
        for (QProcess& writer : writers) {
            // Each writer gets up to two minutes and must exit with code 0.
            QVERIFY(writer.waitForFinished(120000));
            QCOMPARE(writer.exitCode(), 0);
        }
        IniFile ini(m_path);
        // Every key of both writers must be present with its own index as value.
        for (const QString prefix : {"a", "b"})
            for (int i = 0; i < perWriter; ++i)
                QCOMPARE(ini.readInt("Keys", prefix + QString::number(i), -1), i);
    }

    void listKeyNumbers() {
        // Numbers are zero-padded to at least two digits, and wider numbers are not cut.
        QCOMPARE(IniFile::listKeyNumber(1), QString("01"));
        QCOMPARE(IniFile::listKeyNumber(9), QString("09"));
        QCOMPARE(IniFile::listKeyNumber(99), QString("99"));
        QCOMPARE(IniFile::listKeyNumber(100), QString("100"));
    }
};

// "--write-keys FILE PREFIX N": the writer process of concurrentWritersLoseNothing.
int main(int argc, char** argv) {
    // Writer mode runs before any QCoreApplication is created and returns 0 once its writes are
    // done.
    if (argc == 5 && qstrcmp(argv[1], "--write-keys") == 0) {
        IniFile ini(QString::fromLocal8Bit(argv[2]));
        // Each writeInt is a separate write to the file. A count that is not a number parses as 0,
        // so nothing is written.
        for (int i = 0; i < QByteArray(argv[4]).toInt(); ++i)
            ini.writeInt("Keys", QString::fromLocal8Bit(argv[3]) + QString::number(i), i);
        return 0;
    }
    // Otherwise a normal test run, with the command-line arguments passed to QTest.
    QCoreApplication app(argc, argv);
    TestIniFile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_inifile.moc"
