/*
 * Tests how profile definitions are built and read back. composeProfileDefinition turns a profile
 * kind, mode and fields into text of ">"-joined KEY=value markers. parseProfileDefinition finds a
 * profile by name and splits that text into a TDirBuckupInfo, adding the exclusion list from the
 * profile's OUTDIR section. Other tests cover bucket folder listing, storing and loading the
 * profile table in the settings file, and name checks. Every test uses a settings file below a
 * temporary XDG_CONFIG_HOME, and init resets the file and the shared global lists before each
 * test.
 */
#include "settings/CommaText.h"
#include "settings/IniFile.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Lets both enums be used as QTest data columns and be read with QFETCH.
Q_DECLARE_METATYPE(ProfileKind)
Q_DECLARE_METATYPE(ProfileMode)

// Profile definitions: composing, parsing, the profile table and its companion sections.
class TestProfiles : public QObject {
    Q_OBJECT

private:
    // This folder lasts as long as the test object, so the settings folder below it stays in place
    // across all test functions.
    QTemporaryDir m_config;

    // Puts the definition in a one-entry table named "p" and looks up "p", so only the parsing can
    // fail. The info is returned even when parsing fails, so callers can check which fields were
    // cleared.
    static TDirBuckupInfo parseOne(const QString& definition, bool* ok = nullptr) {
        TDirBuckupInfo info;
        const bool parsed = parseProfileDefinition("p", {"p"}, {definition}, info);
        if (ok)
            *ok = parsed;
        return info;
    }

private slots:
    void initTestCase() {
        // XDG_CONFIG_HOME has to be set before resolveSettingsPaths, because SettingsFile is
        // resolved below it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
    }
    // Runs before every test function and every data row. It deletes the file and clears
    // ProfileNames, ProfileDefinitions and GroupNames, so no row sees stored state from another.
    void init() {
        QFile::remove(SettingsFile);
        ProfileNames.clear();
        ProfileDefinitions.clear();
        GroupNames.clear();
    }

    // The four forms, composed and read back.
    void roundTrip_data() {
        QTest::addColumn<ProfileKind>("kind");
        QTest::addColumn<ProfileMode>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("fromDir");
        QTest::addColumn<QString>("toDir");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("bucketDir");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("groupName");
        QTest::addColumn<quint32>("storage");

        const auto onPrem = ProfileKind::OnPremises;
        const auto cloud = ProfileKind::Cloud;
        const auto dir = ProfileMode::Directory;
        const auto list = ProfileMode::FileList;
        // Each row: kind, mode, source, target, folder, keywords, group; the definition text; the fields read
        // back from it (fromDir, toDir, bucket, bucketDir, ext, groupName, storage).
        // clang-format off
        QTest::newRow("on-premises directory")
            << onPrem << dir << "/home/u/doc" << "/mnt/bk" << "" << ".tmp,~$" << "Daily"
            << "FROM_DIR=/home/u/doc>TO_DIR=/mnt/bk>EXT=.tmp,~$>GROUP=Daily"
            << "/home/u/doc" << "/mnt/bk" << "" << "" << ".tmp,~$" << "Daily" << 0u;
        // On-premises forms ignore the folder "x". Empty keywords and an empty group write no EXT
        // or GROUP marker, and the blank inside "/a b" is kept as written.
        QTest::newRow("on-premises directory, bare") << onPrem << dir << "/a b" << "/c" << "x" << "" << ""
            << "FROM_DIR=/a b>TO_DIR=/c"
            << "/a b" << "/c" << "" << "" << "" << "" << 0u;
        // An empty target still writes the TO_DIR marker, and it reads back as an empty ToDir.
        QTest::newRow("on-premises directory, empty target") << onPrem << dir << "/a" << "" << "" << "" << ""
            << "FROM_DIR=/a>TO_DIR="
            << "/a" << "" << "" << "" << "" << "" << 0u;
        // File-list mode writes the literal FROM_FILE in place of the source and drops the
        // keywords. The group "daily" matches the listed "DAILY" and is written in the caller's
        // spelling.
        QTest::newRow("on-premises file list") << onPrem << list << "/ignored" << "/mnt/bk" << "" << ".tmp" << "daily"
            << "FROM_DIR=FROM_FILE>TO_DIR=/mnt/bk>GROUP=daily"
            << "FROM_FILE" << "/mnt/bk" << "" << "" << "" << "daily" << 0u;
        // The cloud form writes BUCKET and BT_DIR in place of TO_DIR and no GROUP, even though
        // "Daily" matches a listed group. Storage reads back as 1 for cloud rows and 0 for
        // on-premises rows.
        QTest::newRow("cloud directory") << cloud << dir << "/home/u" << "bkt" << "photos/2024" << ".jpg~" << "Daily"
            << "FROM_DIR=/home/u>BUCKET=bkt>BT_DIR=photos/2024>EXT=.jpg~"
            << "/home/u" << "" << "bkt" << "photos/2024" << ".jpg~" << "" << 1u;
        QTest::newRow("cloud directory, no folder") << cloud << dir << "/home/u" << "bkt" << "" << "a,b" << ""
            << "FROM_DIR=/home/u>BUCKET=bkt>EXT=a,b"
            << "/home/u" << "" << "bkt" << "" << "a,b" << "" << 1u;
        // A folder of one character is left out just like an empty one, so no BT_DIR is written.
        QTest::newRow("cloud directory, one-character folder") << cloud << dir << "/home/u" << "bkt" << "f" << "" << ""
            << "FROM_DIR=/home/u>BUCKET=bkt"
            << "/home/u" << "" << "bkt" << "" << "" << "" << 1u;
        // The cloud file list keeps BT_DIR but drops the keywords "x", as the on-premises file
        // list does.
        QTest::newRow("cloud file list") << cloud << list << "" << "bkt" << "ff" << "x" << "Daily"
            << "FROM_DIR=FROM_FILE>BUCKET=bkt>BT_DIR=ff"
            << "FROM_FILE" << "" << "bkt" << "ff" << "" << "" << 1u;
        // clang-format on
    }
    void roundTrip() {
        QFETCH(ProfileKind, kind);
        QFETCH(ProfileMode, mode);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, folder);
        QFETCH(QString, keywords);
        QFETCH(QString, group);
        QFETCH(QString, definition);

        // The group is written only if it matches one of these entries.
        const QStringList groups{"DAILY", "Weekly"};
        const QString composed = composeProfileDefinition(kind, mode, source, target, folder, keywords, group, groups);
        // The comparison is exact, so marker order and which markers are left out are both fixed
        // by the expected text.
        QCOMPARE(composed, definition);

        bool ok = false;
        const TDirBuckupInfo info = parseOne(composed, &ok);
        QVERIFY(ok);
        QCOMPARE(info.ActionName, QString("p"));
        QTEST(info.FromDir, "fromDir");
        QTEST(info.ToDir, "toDir");
        QTEST(info.BucketName, "bucket");
        QTEST(info.BucketDir, "bucketDir");
        QTEST(info.JOGAI_EXT, "ext");
        QTEST(info.GROUP_NAME, "groupName");
        QTEST(static_cast<quint32>(info.Storage), "storage");
        // Fields that no marker sets read back empty or 0. JOGAI_DIR is empty because init removed
        // the file, so no p_OUTDIR section exists.
        QCOMPARE(info.Back_mode, 0);
        QVERIFY(info.JOGAI_DIR.isEmpty() && info.BIKOU.isEmpty() && info.KOUSIN_NITIJI.isEmpty());
    }

    // The group is matched case-insensitively against the list but written as the caller spelled
    // it ("abc", not "ABC"). An unlisted or empty group writes no marker.
    void groupOnlyWhenListed() {
        const auto compose = [](const QString& group) {
            return composeProfileDefinition(ProfileKind::OnPremises, ProfileMode::Directory, "/s", "/t", "", "", group,
                                            {"ABC", "Other"});
        };
        QCOMPARE(compose("abc"), QString("FROM_DIR=/s>TO_DIR=/t>GROUP=abc"));
        QCOMPARE(compose("Unknown"), QString("FROM_DIR=/s>TO_DIR=/t"));
        QCOMPARE(compose(""), QString("FROM_DIR=/s>TO_DIR=/t"));
    }

    void parseEdgeCases_data() {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("fromDir");
        QTest::addColumn<QString>("toDir");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("group");
        // clang-format off
        QTest::newRow("source only") << "FROM_DIR=/s" << true << "/s" << "" << "" << "";
        // Empty text and text with no marker both fail, as do markers written in lower case.
        QTest::newRow("empty text") << "" << false << "" << "" << "" << "";
        QTest::newRow("no marker") << "/s to /t" << false << "" << "" << "" << "";
        QTest::newRow("markers are case-sensitive") << "from_dir=/s>to_dir=/t" << false << "" << "" << "" << "";
        // Each marker is looked up on its own, so a missing FROM_DIR still parses, leaving FromDir
        // empty.
        QTest::newRow("without FROM_DIR") << ">TO_DIR=/t" << true << "" << "/t" << "" << "";
        // A marker out of order ends the part written before it.
        QTest::newRow("group before ext") << "FROM_DIR=/s>TO_DIR=/t>GROUP=g>EXT=e" << true << "/s" << "/t>GROUP=g" << ""
                                          << "g>EXT=e";
        // The first TO_DIR value runs to the end of the text, so the repeated marker stays inside
        // the value.
        QTest::newRow("first occurrence counts") << "FROM_DIR=/s>TO_DIR=/t>TO_DIR=/u" << true << "/s" << "/t>TO_DIR=/u"
                                                 << "" << "";
        // clang-format on
    }
    void parseEdgeCases() {
        QFETCH(QString, definition);
        // ok starts true, so the failing rows show that parsing sets it to false.
        bool ok = true;
        const TDirBuckupInfo info = parseOne(definition, &ok);
        QTEST(ok, "ok");
        QTEST(info.FromDir, "fromDir");
        QTEST(info.ToDir, "toDir");
        QTEST(info.JOGAI_EXT, "ext");
        QTEST(info.GROUP_NAME, "group");
        // A failed parse leaves ActionName empty.
        if (!ok)
            QVERIFY(info.ActionName.isEmpty());
    }

    void lookupByName() {
        const QStringList names{"Alpha", "ALPHA", "Beta"};
        const QStringList defs{"FROM_DIR=/1", "FROM_DIR=/2", "FROM_DIR=/3"};
        TDirBuckupInfo info;
        QStringList exclusions{"stale"};
        // Names match case-insensitively and the first match wins, so "alpha" gets "/1" from
        // "Alpha", not "/2" from "ALPHA". ActionName keeps the spelling that was asked for. The
        // stale exclusion entry is replaced, because no OUTDIR section exists.
        QVERIFY(parseProfileDefinition("alpha", names, defs, info, &exclusions));
        QCOMPARE(info.FromDir, QString("/1"));
        QCOMPARE(info.ActionName, QString("alpha"));
        QVERIFY(exclusions.isEmpty());

        exclusions = {"stale"};
        info.FromDir = "stale";
        // An unknown name returns false, clears fields already set in info, and empties the
        // exclusion list.
        QVERIFY(!parseProfileDefinition("Gamma", names, defs, info, &exclusions));
        QVERIFY(info.FromDir.isEmpty());
        QVERIFY(exclusions.isEmpty());
    }

    // Writes 150 folders to Docs_OUTDIR, and the lookup keeps only the first 100. JOGAI_DIR joins
    // them as comma text. Entries with a blank, quote or comma are quoted, and an inner quote is
    // doubled. splitCommaText turns the text back into the same list.
    void exclusionListLimitAndQuoting() {
        QStringList dirs;
        for (int i = 1; i <= 150; ++i)
            dirs << QStringLiteral("/d%1").arg(i);
        dirs[1] = "/with space";
        dirs[2] = "/q\"uote,comma";
        IniFile(SettingsFile).writeNameList("Docs_OUTDIR", 0, dirs);

        TDirBuckupInfo info;
        QStringList exclusions;
        // The lookup uses "DOCS" and still finds the "Docs" profile and its exclusion section.
        QVERIFY(parseProfileDefinition("DOCS", {"Docs"}, {"FROM_DIR=/s>TO_DIR=/t"}, info, &exclusions));
        QCOMPARE(exclusions, dirs.mid(0, 100));
        QVERIFY(info.JOGAI_DIR.startsWith("/d1,\"/with space\",\"/q\"\"uote,comma\",/d4,"));
        QVERIFY(info.JOGAI_DIR.endsWith(",/d100"));
        QCOMPARE(splitCommaText(info.JOGAI_DIR), exclusions);
    }

    void bucketFolders() {
        const QStringList defs{
            "FROM_DIR=/a>BUCKET=bkt>BT_DIR=A", "FROM_DIR=/b>TO_DIR=/t>EXT=>BT_DIR",
            "FROM_DIR=/c>BUCKET=bkt>BT_DIR=B", "FROM_DIR=/d>BUCKET=bkt",
            "FROM_DIR=/e>BUCKET=BKT>BT_DIR=C", "FROM_DIR=/f>BUCKET=bkt>BT_DIR=A>EXT=x",
        };
        QStringList folders{"stale"};
        // Returns the BT_DIR values of definitions whose BUCKET is exactly "bkt", in table order
        // with duplicates kept. "BKT" is skipped, as are "/d" with no BT_DIR and "/b" with a bare
        // BT_DIR marker. For "/f", the value stops at the EXT marker.
        QVERIFY(ListBucketFolders("bkt", defs, folders));
        QCOMPARE(folders, QStringList({"A", "B", "A"}));
        // A bucket that no definition uses returns false and leaves the list empty, not stale.
        QVERIFY(!ListBucketFolders("other", defs, folders));
        QVERIFY(folders.isEmpty());
    }

    void storeAndLoadProfileTable() {
        // Seeds the group section that loadProfileTable reads into GroupNames.
        IniFile(SettingsFile).writeNameList("J_Group_NameList", 0, {"Daily", "Weekly"});
        // Index -1 appends a row; index 0 then replaces the first row.
        storeProfile(-1, "Docs", "FROM_DIR=/docs>TO_DIR=/bk", ProfileMode::Directory, {"/docs/tmp"});
        // In file-list mode the names are stored in the List_FILESDIR section.
        storeProfile(-1, "List", "FROM_DIR=FROM_FILE>TO_DIR=/bk", ProfileMode::FileList, {"/a.txt", "/b.txt"});
        storeProfile(0, "Docs", "FROM_DIR=/docs2>TO_DIR=/bk", ProfileMode::Directory, {});

        // The globals are cleared so the checks below only pass if loadProfileTable rebuilds them
        // from the file.
        ProfileNames.clear();
        ProfileDefinitions.clear();
        loadProfileTable();
        QCOMPARE(ProfileNames, QStringList({"Docs", "List"}));
        QCOMPARE(ProfileDefinitions, QStringList({"FROM_DIR=/docs2>TO_DIR=/bk", "FROM_DIR=FROM_FILE>TO_DIR=/bk"}));
        QCOMPARE(GroupNames, QStringList({"Daily", "Weekly"}));
        // indexOfProfile matches case-insensitively and returns -1 when no name matches.
        QCOMPARE(indexOfProfile("LIST"), 1);
        QCOMPARE(indexOfProfile("none"), -1);

        QStringList files;
        ReadNameList("List_FILESDIR", 100, files);
        QCOMPARE(files, QStringList({"/a.txt", "/b.txt"}));
        QStringList dirs{"stale"};
        // Replacing Docs with an empty exclusion list leaves no entries, and its MAX key reads
        // back as 0.
        ReadNameList("Docs_OUTDIR", 100, dirs);
        QVERIFY(dirs.isEmpty());
        QCOMPARE(readIniInt("Docs_OUTDIR", "MAX"), 0);
    }

    void storableNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("storable");
        // Rejected names are the empty name and names holding "=", "[", "]", a line break, or a
        // blank or tab at either end. Blanks inside a name are allowed.
        QTest::newRow("plain") << "毎日のバックアップ" << true;
        QTest::newRow("inner blank") << "a b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("equals") << "a=b" << false;
        QTest::newRow("open bracket") << "a[b" << false;
        QTest::newRow("close bracket") << "a]" << false;
        QTest::newRow("leading blank") << " a" << false;
        QTest::newRow("trailing blank") << "a " << false;
        QTest::newRow("trailing tab") << "a\t" << false;
        QTest::newRow("line break") << "a\nb" << false;
        // Full-width blanks at the ends are accepted, unlike ASCII blanks and tabs.
        QTest::newRow("full-width blank reads back") << "　a　" << true;
    }
    void storableNames() {
        QFETCH(QString, name);
        QTEST(isStorableProfileName(name), "storable");
    }

    void definitionMarkers() {
        // A marker counts anywhere in the text, for example after a group name. Text with no
        // marker or only lower-case markers does not count.
        QVERIFY(containsDefinitionMarker("grp>EXT=x"));
        QVERIFY(containsDefinitionMarker("FROM_DIR=x"));
        QVERIFY(!containsDefinitionMarker("/a>b=c"));
        QVERIFY(!containsDefinitionMarker(">ext=lower"));
    }
};

// Runs the tests under a QCoreApplication. The moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestProfiles)
#include "tst_profiles.moc"
