/*
 * Tests the settings-file helpers against a real folder below a temporary XDG_CONFIG_HOME.
 * resolveSettingsPaths derives the folder, file, DIC and TEMP paths from that variable and the
 * executable name, and creates the folders. The other helpers read and write strings, integers,
 * numbered name lists (a MAX key plus NAME_nn keys) and ID/NAME pair lists in the file. Other
 * tests cover digitsToInt, window placement limited to a screen rectangle, and the backup-time
 * text format. init deletes the file before each test, and fileBytes and setFileBytes pin down the
 * exact bytes, so section and key order are checked too.
 */
#include "settings/AppError.h"
#include "settings/BackupTime.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The settings-file helpers on a real settings folder below a temporary XDG_CONFIG_HOME.
class TestSettingsFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_config;

    // Returns an empty array when the file cannot be opened, for example right after init removed
    // it.
    static QByteArray fileBytes() {
        QFile f(SettingsFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole file with the given bytes, so a test starts from a known layout.
    static void setFileBytes(const QByteArray& bytes) {
        QFile f(SettingsFile);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
    }
    // Runs before every test function and every data row.
    void init() { QFile::remove(SettingsFile); }

    void pathsAreResolvedAndCreated() {
        // Every path below comes from the executable's base name, with the settings folder placed
        // in a fixed subfolder of XDG_CONFIG_HOME.
        QCOMPARE(ExeBaseName, QString("tst_settingsfile"));
        QCOMPARE(SettingsFolder, m_config.path() + "/Mirudo/tst_settingsfile");
        QCOMPARE(SettingsFile, SettingsFolder + "/tst_settingsfile.ini");
        QCOMPARE(DicFolder, SettingsFolder + "/DIC");
        QCOMPARE(TempFolder, SettingsFolder + "/TEMP");
        QVERIFY(QFileInfo(DicFolder).isDir());
        QVERIFY(QFileInfo(TempFolder).isDir());
        // A later load after the folder was removed creates it again.
        QVERIFY(QDir(m_config.path() + "/Mirudo").removeRecursively());
        QVERIFY(resolveSettingsPaths());
        QVERIFY(QFileInfo(TempFolder).isDir());
    }

    void folderThatCannotBeCreated() {
        QTemporaryDir blocked;
        // A plain file takes the name of the parent folder, so creating the settings folder below
        // it fails.
        QFile file(blocked.filePath("Mirudo"));
        QVERIFY(file.open(QIODevice::WriteOnly)); // a file where the folder should be
        file.close();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocked.path()));
        const bool resolved = resolveSettingsPaths();
        // The variable is restored before any check, because a failing QVERIFY returns at once and
        // would leave later tests pointing at the blocked folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(!resolved);
        // The error text holds the full folder path that could not be created.
        QCOMPARE(settingsFolderErrorText(), "INIフォルダー" + blocked.path() +
                                                "/Mirudo/tst_settingsfile>\r\nの作成に失敗しました(x.x)\r\n"
                                                "プログラムを中止します");
        // Resolving again puts the paths back under m_config for the tests that follow.
        QVERIFY(resolveSettingsPaths());
    }

    void stringAndIntHelpers() {
        QVERIFY(WriteIniString("fmFileSave", "SAVE_ALL", "a,b"));
        QVERIFY(writeIniInt("fmFileSave", "LAST_INDEX", -1));
        // Section and key names match case-insensitively when read. A missing integer reads as 0,
        // and a missing string reads as a null QString.
        QCOMPARE(readIniString("FMFILESAVE", "save_all"), QString("a,b"));
        QCOMPARE(readIniInt("fmFileSave", "LAST_INDEX"), -1);
        QCOMPARE(readIniInt("fmFileSave", "COPY_MODE"), 0);
        QCOMPARE(readIniString("fmFileSave", "nothing"), QString());
        QCOMPARE(ReadIniFileString(SettingsFile, "fmFileSave", "SAVE_ALL"), QString("a,b"));
        // Keys are stored in the order they were first written, with LF line endings and the
        // section spelled as written.
        QCOMPARE(fileBytes(), QByteArray("[fmFileSave]\nSAVE_ALL=a,b\nLAST_INDEX=-1\n"));
    }

    void readNameList_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        // The count comes from MAX. A missing NAME_nn key gives a fixed placeholder text, while an
        // empty value stays empty.
        QTest::newRow("missing second key")
            << QByteArray("MAX=3\nNAME_01=a\nNAME_03=c\n") << 0 << QStringList({"a", "未定義", "c"});
        QTest::newRow("empty value is not missing")
            << QByteArray("MAX=2\nNAME_01=\nNAME_02=b\n") << 0 << QStringList({"", "b"});
        // A limit above 0 caps the count, and 0 means no cap. A limit above MAX still returns only
        // MAX entries.
        QTest::newRow("limit") << QByteArray("MAX=3\nNAME_01=a\nNAME_02=b\nNAME_03=c\n") << 2
                               << QStringList({"a", "b"});
        QTest::newRow("limit above count") << QByteArray("MAX=1\nNAME_01=a\n") << 5 << QStringList({"a"});
        // With no MAX, a MAX of 0 or a MAX that is not a number, the list comes back empty. "0x2"
        // reads as 2.
        QTest::newRow("no MAX") << QByteArray("NAME_01=a\n") << 0 << QStringList();
        QTest::newRow("MAX 0") << QByteArray("MAX=0\nNAME_01=a\n") << 0 << QStringList();
        QTest::newRow("MAX not a number") << QByteArray("MAX=x\nNAME_01=a\n") << 0 << QStringList();
        QTest::newRow("hex MAX") << QByteArray("MAX=0x2\nNAME_01=a\nNAME_02=b\n") << 0 << QStringList({"a", "b"});
    }
    void readNameList() {
        QFETCH(QByteArray, section);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        setFileBytes("[L]\n" + section);
        // The stale entry shows that ReadNameList replaces the list and does not append to it.
        QStringList list{"stale"};
        ReadNameList("L", limit, list);
        QCOMPARE(list, expected);
    }

    void shrinkingListErasesSection() {
        // Writing fewer names than MAX removes the whole section and writes it again at the end of
        // the file. That drops OTHER and moves [L] after [Z].
        setFileBytes("[L]\nMAX=5\nNAME_01=1\nNAME_02=2\nNAME_03=3\nNAME_04=4\nNAME_05=5\nOTHER=x\n[Z]\nk=v\n");
        WriteNameList("L", 0, {"a", "b"});
        QCOMPARE(fileBytes(), QByteArray("[Z]\nk=v\n[L]\nMAX=2\nNAME_01=a\nNAME_02=b\n"));
    }

    void growingListKeepsOtherKeys() {
        setFileBytes("[L]\nMAX=2\nNAME_01=1\nNAME_02=2\nOTHER=x\n");
        // Writing more names keeps the section where it is. "l" finds [L] and the section keeps
        // its spelling. Existing keys are overwritten in place, and new keys are added after
        // OTHER.
        WriteNameList("l", 0, {"a", "b", "c", "d", "e"});
        QCOMPARE(fileBytes(),
                 QByteArray("[L]\nMAX=5\nNAME_01=a\nNAME_02=b\nOTHER=x\nNAME_03=c\nNAME_04=d\nNAME_05=e\n"));
        QStringList list;
        ReadNameList("L", 0, list);
        QCOMPARE(list, QStringList({"a", "b", "c", "d", "e"}));
    }

    void emptyListWritesZero() {
        setFileBytes("[L]\nMAX=1\nNAME_01=a\n");
        // An empty list keeps only MAX=0 and removes every NAME key.
        WriteNameList("L", 0, {});
        QCOMPARE(fileBytes(), QByteArray("[L]\nMAX=0\n"));
        QStringList list{"x"};
        ReadNameList("L", 0, list);
        QVERIFY(list.isEmpty());
    }

    void keyNumberingAndWriteLimit() {
        QStringList names;
        for (int i = 1; i <= 120; ++i)
            names << QStringLiteral("n%1").arg(i);
        WriteNameList("L", 0, names);
        const QByteArray bytes = fileBytes();
        // Key numbers are padded to two digits below 100 and use three digits from 100. With limit
        // 0, all 120 names are written.
        QVERIFY(bytes.contains("\nNAME_09=n9\n"));
        QVERIFY(bytes.contains("\nNAME_99=n99\n"));
        QVERIFY(bytes.contains("\nNAME_100=n100\n"));
        QVERIFY(bytes.contains("\nNAME_120=n120\n"));
        QStringList list;
        ReadNameList("L", 0, list);
        QCOMPARE(list, names);

        // A limit of 20 writes only the first 20 names. Because the list shrinks, the section is
        // rewritten and NAME_21 onward disappear.
        WriteNameList("L", 20, names);
        ReadNameList("L", 0, list);
        QCOMPARE(list, names.mid(0, 20));
        QVERIFY(!fileBytes().contains("NAME_21"));
    }

    void pairListClosesGaps() {
        setFileBytes("[File_Action]\nMAX=4\nID_01=d1\nNAME_01=p1\nID_02=\nNAME_02=p2\nID_03=d3\n"
                     "ID_04=d4\nNAME_04=p4\n");
        QStringList ids{"stale"}, names{"stale"};
        // A pair with an empty or missing ID is dropped, which closes the gap. A missing NAME is
        // kept as "" (pair 03).
        readIdNameList("File_Action", 0, ids, names);
        QCOMPARE(ids, QStringList({"d1", "d3", "d4"}));
        QCOMPARE(names, QStringList({"p1", "", "p4"}));
        // The limit counts key numbers, not pairs kept. Only 01 and 02 are read, and 02 is
        // dropped, which leaves one ID.
        readIdNameList("File_Action", 2, ids, names);
        QCOMPARE(ids, QStringList({"d1"}));

        // Pairs are written as ID then NAME for each number, and the old section is replaced
        // completely, including its MAX.
        WriteIdNameList("File_Action", 200, {"x1", "x2"}, {"n1", "n2"});
        QCOMPARE(fileBytes(), QByteArray("[File_Action]\nMAX=2\nID_01=x1\nNAME_01=n1\nID_02=x2\nNAME_02=n2\n"));
        WriteIdNameList("File_Action", 200, {}, {});
        readIdNameList("File_Action", 200, ids, names);
        QVERIFY(ids.isEmpty() && names.isEmpty());
    }

    void digitsReadAsNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        // Only ASCII digits are kept and everything else is skipped, so "12a3" gives 123 and
        // full-width digits are dropped. A minus sign counts only as the first character: " -20"
        // gives 20 and "5-" gives 5.
        QTest::newRow("12a3") << "12a3" << 123;
        QTest::newRow("-5") << "-5" << -5;
        QTest::newRow("5-") << "5-" << 5;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("x800") << "x800" << 800;
        QTest::newRow("blank then minus") << " -20" << 20;
        // A lone minus gives 0, and a value outside the int range also gives 0.
        QTest::newRow("minus only") << "-" << 0;
        QTest::newRow("too large") << "99999999999" << 0;
        QTest::newRow("full-width digits dropped") << "１2" << 2;
    }
    void digitsReadAsNumber() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(digitsToInt(text), expected);
    }

    void windowPlacement_data() {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<WindowGeometry>("current");
        QTest::addColumn<WindowGeometry>("expected");
        const WindowGeometry small{300, 200, 640, 480};
        // The saved text is "left,top,width,height". A letter in a part is skipped, and parts
        // after the fourth are ignored.
        QTest::newRow("saved") << "10,20,800,600" << small << WindowGeometry{10, 20, 800, 600};
        QTest::newRow("letter before width") << "10,20,x800,600" << small << WindowGeometry{10, 20, 800, 600};
        QTest::newRow("extra parts ignored") << "10,20,800,600,7" << small << WindowGeometry{10, 20, 800, 600};
        // A negative left or top rejects the saved text and returns the current geometry
        // unchanged, including its top of 200.
        QTest::newRow("negative top") << "10,-20,800,600" << small << small;
        QTest::newRow("negative left") << "-1,20,800,600" << small << small;
        // With fewer than four parts or no text, the current geometry is used with top set to 0,
        // then fitted to the rectangle.
        QTest::newRow("three parts") << "10,20,800" << small << WindowGeometry{300, 0, 640, 480};
        QTest::newRow("none") << "" << small << WindowGeometry{300, 0, 640, 480};
        // On a 1920x1080 screen the rectangle is 5..1900 by 0..1020. Width 2000 becomes
        // 1900-5=1895 and left moves to 5; height 1100 becomes 1020.
        QTest::newRow("too wide") << "" << WindowGeometry{300, 200, 2000, 480} << WindowGeometry{5, 0, 1895, 480};
        QTest::newRow("too high") << "" << WindowGeometry{300, 200, 640, 1100} << WindowGeometry{300, 0, 640, 1020};
        QTest::newRow("exactly fits") << "" << WindowGeometry{300, 200, 1895, 1020}
                                      << WindowGeometry{300, 0, 1895, 1020};
    }
    void windowPlacement() {
        QFETCH(QString, saved);
        QFETCH(WindowGeometry, current);
        QFETCH(WindowGeometry, expected);
        // Sets the global DefaultPlacementRect for the screen size, again for every row.
        initDefaultPlacementRect(1920, 1080);
        QCOMPARE(placeWindow(saved, current, DefaultPlacementRect), expected);
    }

    void emptyRectLimitsNothing() {
        const WindowGeometry large{300, 200, 2000, 1100};
        // A default-constructed rectangle limits neither width nor height; only top is set to 0.
        QCOMPARE(placeWindow("", large, PlacementRect{}), (WindowGeometry{300, 0, 2000, 1100}));
    }

    void placementRects() {
        initDefaultPlacementRect(1920, 1080);
        // For 1920x1080 the rectangle is 5, 0, 1900 (width minus 20) and 1020 (height minus 60).
        QCOMPARE(DefaultPlacementRect.left, 5);
        QCOMPARE(DefaultPlacementRect.top, 0);
        QCOMPARE(DefaultPlacementRect.right, 1900);
        QCOMPARE(DefaultPlacementRect.bottom, 1020);
        initDefaultPlacementRect(1367, 769);
        const PlacementRect half = halfPlacementRect();
        QCOMPARE(half.left, 5);
        QCOMPARE(half.top, 0);
        // 673 and 354 equal (1367-20)/2 and (769-60)/2 rounded down.
        QCOMPARE(half.right, 673);
        QCOMPARE(half.bottom, 354);
    }

    void backupTimeRoundTrip_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        // A time of exactly midnight is written as the date alone; any other time adds a
        // zero-padded hh:mm:ss.
        QTest::newRow("midnight") << QDateTime(QDate(2024, 3, 5), QTime(0, 0)) << "2024/03/05";
        QTest::newRow("one second past") << QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)) << "2024/03/05 00:00:01";
        QTest::newRow("afternoon") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << "1999/12/31 23:59:59";
        QTest::newRow("leap day") << QDateTime(QDate(2028, 2, 29), QTime(13, 5, 0)) << "2028/02/29 13:05:00";
    }
    void backupTimeRoundTrip() {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(formatBackupTime(time), text);
        QCOMPARE(parseBackupTime(text), time);
        // Milliseconds are not kept; the text reads back as the same second.
        const QDateTime withMs = time.addMSecs(999);
        QCOMPARE(parseBackupTime(formatBackupTime(withMs)), time);
        // The text also survives a store and reload through the settings file.
        WriteIniString("LAST_UpDateTime", "p", formatBackupTime(time));
        QCOMPARE(parseBackupTime(readIniString("LAST_UpDateTime", "p")), time);
    }

    void backupTimeOlderTexts() {
        // Unpadded fields and surrounding blanks still parse, and a date alone reads as midnight.
        QCOMPARE(parseBackupTime("2024/3/5 9:07:08"), QDateTime(QDate(2024, 3, 5), QTime(9, 7, 8)));
        QCOMPARE(parseBackupTime(" 2024/3/5 "), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    }

    void unreadableBackupTime_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("words") << "yesterday";
        // Month 13 and hour 25 are rejected just like words or empty text.
        QTest::newRow("bad month") << "2024/13/01 10:00:00";
        QTest::newRow("bad time") << "2024/01/01 25:00:00";
    }
    void unreadableBackupTime() {
        QFETCH(QString, text);
        try {
            parseBackupTime(text);
            // Reached only when parseBackupTime returns instead of throwing an AppError.
            QFAIL("no error");
        } catch (const AppError& e) {
            // The error message quotes the text exactly as it was given.
            QCOMPARE(e.text(), "'" + text + "' は日付または時刻ではありません");
        }
    }
};

// Runs the tests under a QCoreApplication; the moc include follows for the Q_OBJECT class in this
// file.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
