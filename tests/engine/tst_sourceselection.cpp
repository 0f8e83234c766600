/*
 * Tests the source-selection functions: the folder walk and the reading of listed files into
 * candidate entries, the "path,size" entry format, exclusion keywords and folders, and DecideCopy.
 * DecideCopy decides whether a source is copied, skipped, missing, declined or stops the run. It
 * weighs the source's time and size against the target's status and, where one is given, the
 * target's time step. A decision can ask the host a question, so each case checks the host's
 * recorded questions and messages as well.
 */
#include "EngineFixture.h"
#include "support/RecordingHost.h"

#include "engine/EngineTexts.h"
#include "engine/SourceSelection.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace fixture;

class TestSourceSelection : public QObject {
    Q_OBJECT

    // The decision for a source against the file at target, as a run without walk times makes it.
    static CopyDecision decide(RunHost& host, const QString& source, const QString& target,
                               SourceDates* dates = nullptr) {
        // The Candidate carries only the path, so DecideCopy reads the source's time and size
        // itself, while readCopyStatus reads the target's state.
        Candidate c{source};
        return DecideCopy(host, c, readCopyStatus(target), {}, dates);
    }
    // Compares the source with a bare time rather than a file; a null time counts as an older copy
    // (Copy below).
    static CopyDecision decideAgainst(RunHost& host, const QString& source, const QDateTime& objectTime) {
        Candidate c{source};
        return DecideCopy(host, c, CopyStatus::fromTime(objectTime));
    }

    // Keeps only the path of each "path,size" entry, so the order checks do not depend on file
    // sizes.
    static QStringList paths(const QStringList& entries) {
        QStringList out;
        for (const QString& e : entries)
            out << candidatePath(e);
        return out;
    }

private slots:
    // Expected order: subfolders first, depth-first in byte order of their UTF-8 names (a, b, then
    // データ), and each folder's own files after its subfolders. The empty folder adds nothing.
    void walkIsDepthFirstWithOwnFilesLast() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/z.txt", "z");
        write(r + "/a.txt", "a");
        write(r + "/b/2.txt", "2");
        write(r + "/b/c/deep.txt", "d");
        write(r + "/b/1.txt", "1");
        write(r + "/a/x.txt", "x");
        write(r + "/b/é.txt", "e"); // UTF-8 bytes sort after ASCII
        write(r + "/データ/報告書.txt", "j");
        QDir().mkpath(r + "/empty");

        QStringList out;
        QCOMPARE(CollectChangedFiles(r, out, true, QDateTime()), 0);
        QCOMPARE(paths(out), QStringList({r + "/a/x.txt", r + "/b/c/deep.txt", r + "/b/1.txt", r + "/b/2.txt",
                                          r + "/b/é.txt", r + "/データ/報告書.txt", r + "/a.txt", r + "/z.txt"}));

        // Without Recurse only the folder's own files; a trailing "/" on Dir is not doubled.
        QStringList top;
        CollectChangedFiles(r + "/", top, false, QDateTime());
        QCOMPARE(paths(top), QStringList({r + "/a.txt", r + "/z.txt"}));

        // Entries already in the list stay in front.
        QStringList appended{QStringLiteral("first,1")};
        CollectChangedFiles(r + "/b/c", appended, true, QDateTime());
        // b/c holds one file, so one entry follows the one that was already there.
        QCOMPARE(appended.size(), 2);
        QCOMPARE(appended.first(), QStringLiteral("first,1"));
    }

    // Hidden files, hidden folders, the FIFO and the dangling link are left out. Folder links are
    // not followed, which also keeps the loop link from cycling. A link to a file is listed.
    void walkSkipsHiddenSystemAndFolderLinks() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/.hidden.txt", "h");
        write(r + "/.cache/in-hidden-folder.txt", "h");
        write(r + "/real/file.txt", "12345");
        QVERIFY(::mkfifo(QFile::encodeName(r + "/pipe").constData(), 0600) == 0);
        QVERIFY(QFile::link(r + "/real", r + "/folderlink"));
        QVERIFY(QFile::link(r + "/real/file.txt", r + "/filelink.txt"));
        QVERIFY(QFile::link(r + "/nowhere", r + "/dangling"));
        QVERIFY(QFile::link(r, r + "/real/loop")); // would cycle if followed

        QStringList out;
        CollectChangedFiles(r, out, true, QDateTime());
        QCOMPARE(paths(out), QStringList({r + "/real/file.txt", r + "/filelink.txt"}));
        // The link counts with the size of the file it points to.
        QString path;
        qint64 size = 0;
        parseCandidateEntry(out.last(), path, size);
        // 5 is the length of "12345" in real/file.txt.
        QCOMPARE(size, 5);
    }

    // Both a missing folder and an empty path yield no entries, and neither throws.
    void walkMissingFolderIsEmpty() {
        QStringList out;
        CollectChangedFiles(QStringLiteral("/nonexistent/folder"), out, true, QDateTime());
        CollectChangedFiles(QString(), out, true, QDateTime());
        QVERIFY(out.isEmpty());
    }

    // since is exclusive: a time equal to it is left out, and 1 ns later is kept. With a null
    // since, all four files are listed, including the 1973 one. CollectListedFiles applies the
    // same filter.
    void sinceIsStrictAtFullPrecision() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        // Since lies after the files' status change times (now), so only the modification times decide.
        const qint64 base = QDateTime::currentSecsSinceEpoch() + 86400;
        write(r + "/equal.txt", "e", {base, 0});
        write(r + "/later-by-1ns.txt", "l", {base, 1});
        write(r + "/older.txt", "o", {base - 1, 999999999});
        write(r + "/pre1980.txt", "p", {100000000, 0}); // 1973: an ordinary file
        const QDateTime since = QDateTime::fromSecsSinceEpoch(base);

        QStringList out;
        CollectChangedFiles(r, out, true, since);
        QCOMPARE(paths(out), QStringList{r + "/later-by-1ns.txt"});

        QStringList all;
        CollectChangedFiles(r, all, true, QDateTime());
        QCOMPARE(all.size(), 4);

        QStringList listed;
        CollectListedFiles({r + "/equal.txt", r + "/later-by-1ns.txt", r + "/older.txt"}, listed, since);
        QCOMPARE(paths(listed), QStringList{r + "/later-by-1ns.txt"});
    }

    // Missing and empty entries are dropped and surrounding quotes are removed. Unlike the walk, a
    // listed hidden file is kept, and its size 3 comes from the file.
    void listedFilesTakeQuotesOffAndSkipMissing() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/.hidden", "123");
        write(r + "/with space.txt", "1");
        QStringList out;
        CollectListedFiles({r + "/missing.txt", "\"" + r + "/.hidden\"", r + "/with space.txt", QString()}, out,
                           QDateTime());
        QCOMPARE(paths(out), QStringList({r + "/.hidden", r + "/with space.txt"}));
        QString path;
        qint64 size = 0;
        parseCandidateEntry(out.first(), path, size);
        QCOMPARE(size, 3);
    }

    // The entry is the path, a comma and the decimal size. The path is quoted only when it
    // contains a blank, comma or quote, and inner quotes are doubled. Non-ASCII paths stay bare,
    // and sizes above 32 bits keep their full value.
    void candidateEntries_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("entry");
        QTest::newRow("plain") << "/a/b.txt" << qint64(12) << "/a/b.txt,12";
        QTest::newRow("blank") << "/a/my doc.txt" << qint64(0) << "\"/a/my doc.txt\",0";
        QTest::newRow("comma") << "/a/x,y" << qint64(5) << "\"/a/x,y\",5";
        QTest::newRow("quote") << "/a/say \"hi\"" << qint64(1) << "\"/a/say \"\"hi\"\"\",1";
        QTest::newRow("japanese") << "/データ/報告書.doc" << qint64(3) << "/データ/報告書.doc,3";
        QTest::newRow("2 GiB and more") << "/big" << qint64(5000000000) << "/big,5000000000";
    }
    // Making an entry and parsing it back must return the same path and size.
    void candidateEntries() {
        QFETCH(QString, path);
        QFETCH(qint64, size);
        QFETCH(QString, entry);
        QCOMPARE(makeCandidateEntry(path, size), entry);
        QString p;
        qint64 s = -1;
        parseCandidateEntry(entry, p, s);
        QCOMPARE(p, path);
        QCOMPARE(s, size);
    }

    // An unparsable or absent size sets the size to 0, overwriting the -1 set beforehand.
    void badSizeCountsAsZero() {
        QString p;
        qint64 s = -1;
        parseCandidateEntry(QStringLiteral("/a,notanumber"), p, s);
        QCOMPARE(p, QStringLiteral("/a"));
        QCOMPARE(s, 0);
        parseCandidateEntry(QStringLiteral("/a"), p, s);
        QCOMPARE(s, 0);
    }

    // Commas and blanks both split. Quotes keep an item with a blank together, and empty items
    // between commas are kept. Only ASCII letters are upper-cased, so "ä" and データ stay as they
    // are.
    void keywords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keywords");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("comma and blank") << "bak, tmp" << QStringList({"BAK", "TMP"});
        QTest::newRow("inner blank splits") << "my doc" << QStringList({"MY", "DOC"});
        QTest::newRow("quotes group") << "\"my doc\",.txt" << QStringList({"MY DOC", ".TXT"});
        QTest::newRow("empty item kept") << "a,,b" << QStringList({"A", "", "B"});
        QTest::newRow("trailing comma") << "a," << QStringList({"A", ""});
        QTest::newRow("ascii only") << "ä,データ,x" << QStringList({"ä", "データ", "X"});
    }
    void keywords() {
        QFETCH(QString, text);
        QFETCH(QStringList, keywords);
        QCOMPARE(parseExclusionKeywords(text), keywords);
    }

    // A keyword matches any substring of the upper-cased path, folder names included; an empty
    // keyword matches nothing. An exclusion folder matches as a case-sensitive substring, so
    // "/data/temp" catches "/data/temp2/…", and an empty folder matches nothing.
    void exclusionMatching_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("jogaiExt");
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<bool>("byKeyword");
        QTest::addColumn<bool>("byDirectory");
        const QStringList dirs{"/data/temp"};
        QTest::newRow("keyword inside a folder name") << "/A.TXTDIR/b.doc"
                                                      << ".txt" << dirs << true << false;
        QTest::newRow("keyword any case") << "/x/TeMp/y"
                                          << "temp" << dirs << true << false;
        QTest::newRow("no keyword") << "/x/y.doc"
                                    << ".txt" << dirs << false << false;
        QTest::newRow("empty keyword matches nothing") << "/x/y.doc"
                                                       << "a,,b" << dirs << false << false;
        QTest::newRow("dir is a substring") << "/data/temp2/x.txt"
                                            << "" << dirs << false << true;
        QTest::newRow("dir is case-sensitive") << "/DATA/TEMP/x.txt"
                                               << "" << dirs << false << false;
        QTest::newRow("empty dir matches nothing") << "/data/x"
                                                   << "" << QStringList{""} << false << false;
    }
    void exclusionMatching() {
        QFETCH(QString, path);
        QFETCH(QString, jogaiExt);
        QFETCH(QStringList, dirs);
        QFETCH(bool, byKeyword);
        QFETCH(bool, byDirectory);
        // The path is upper-cased here because parseExclusionKeywords returns the keywords
        // upper-cased.
        QCOMPARE(isExcludedByKeyword(upperCaseAscii(path), parseExclusionKeywords(jogaiExt)), byKeyword);
        QCOMPARE(isExcludedByDirectory(path, dirs), byDirectory);
    }

    // Times compare to the nanosecond. A copy at the same time or 1 ns newer is skipped, and one 1
    // ns older is copied. An absent target is copied, and readable times never raise a question.
    void decideComparesExactTimes() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        RecordingHost host;
        write(r + "/src", "s", {1700000000, 500});
        write(r + "/same", "t", {1700000000, 500});
        write(r + "/older", "t", {1700000000, 499});
        write(r + "/newer", "t", {1700000000, 501});
        write(r + "/ancient", "t", {100000000, 0}); // before 1980: an ordinary, older copy
        QCOMPARE(decide(host, r + "/src", r + "/same"), CopyDecision::Skip);
        QCOMPARE(decide(host, r + "/src", r + "/older"), CopyDecision::Copy);
        QCOMPARE(decide(host, r + "/src", r + "/newer"), CopyDecision::Skip);
        QCOMPARE(decide(host, r + "/src", r + "/ancient"), CopyDecision::Copy);
        QCOMPARE(decide(host, r + "/src", r + "/absent"), CopyDecision::Copy);
        QVERIFY(host.questions.isEmpty());

        QCOMPARE(decideAgainst(host, r + "/src", QDateTime()), CopyDecision::Copy);
        // 1700000001 s is later than the source's 1700000000 s + 500 ns, so the copy counts as up
        // to date.
        QCOMPARE(decideAgainst(host, r + "/src", QDateTime::fromSecsSinceEpoch(1700000001)), CopyDecision::Skip);

        // dates is filled even when the target is absent; written is the local text of the
        // source's modification time.
        SourceDates dates;
        decide(host, r + "/src", r + "/absent", &dates);
        QCOMPARE(dates.written, localDateText(1700000000));
    }

    // Sizes count whatever the times say; on a coarse target the times are compared at its step.
    void decideWeighsSizeAndTargetPrecision_data() {
        QTest::addColumn<qint64>("sourceSize");
        QTest::addColumn<qint64>("copySize");
        QTest::addColumn<qint64>("copyNs"); // the copy's time after the source's 1700000000 s + 500 ns
        QTest::addColumn<qint64>("step");
        QTest::addColumn<CopyDecision>("decision");
        // A different size always copies, even when the copy is newer; a size of -1 means unknown
        // and lets the times decide.
        QTest::newRow("same size, same time") << 10LL << 10LL << 0LL << 1LL << CopyDecision::Skip;
        QTest::newRow("shorter copy, same time") << 10LL << 4LL << 0LL << 1LL << CopyDecision::Copy;
        QTest::newRow("longer copy, newer time") << 10LL << 12LL << 5000000000LL << 1LL << CopyDecision::Copy;
        QTest::newRow("size unknown, same time") << 10LL << -1LL << 0LL << 1LL << CopyDecision::Skip;
        // On a 2 s target, a copy at 1700000000 s or at 1700000002 s counts as the same time as
        // the source. A copy at 1699999998 s is a full step older, so it is copied.
        QTest::newRow("2 s target, copy rounded down") << 10LL << 10LL << -500LL << 2000000000LL << CopyDecision::Skip;
        QTest::newRow("2 s target, rounded up") << 10LL << 10LL << 1999999500LL << 2000000000LL << CopyDecision::Skip;
        QTest::newRow("2 s target, source 2 s later")
            << 10LL << 10LL << -2000000500LL << 2000000000LL << CopyDecision::Copy;
        QTest::newRow("2 s target, other size") << 10LL << 11LL << 0LL << 2000000000LL << CopyDecision::Copy;
    }
    void decideWeighsSizeAndTargetPrecision() {
        QFETCH(qint64, sourceSize);
        QFETCH(qint64, copySize);
        QFETCH(qint64, copyNs);
        QFETCH(qint64, step);
        QFETCH(CopyDecision, decision);
        RecordingHost host;
        const FileTimeNs sourceTime = fileTimeFromParts(1700000000, 500);
        // The path does not exist, so the decision rests only on the size and times given here.
        Candidate c{QStringLiteral("/walked/a.txt"), sourceSize, sourceTime, sourceTime};
        CopyStatus copy;
        copy.state = CopyStatus::State::Present;
        copy.size = copySize;
        copy.modified = sourceTime + copyNs;
        // The StoredTime gives the target's time step in nanoseconds.
        QCOMPARE(DecideCopy(host, c, copy, StoredTime{step, 0}), decision);
        QVERIFY(host.messages.isEmpty());
    }

    // Here a missing source is reported in a message box, whereas a file-list run records it in
    // failed instead.
    void decideMissingSourceShowsMessage() {
        RecordingHost host;
        QCOMPARE(decide(host, "/nonexistent/a.txt", "/tmp/x"), CopyDecision::Missing);
        QCOMPARE(host.messages, QStringList{"ファイル= /nonexistent/a.txt ありません"});
    }

    // Unreadable times raise one YesCancel question. Yes or No skips the file as Declined, and
    // Cancel stops the run.
    void unreadableTimesAskWhetherToSkip_data() {
        QTest::addColumn<bool>("sourceUnreadable");
        QTest::addColumn<RunHost::Answer>("answer");
        QTest::addColumn<CopyDecision>("decision");
        QTest::newRow("source, yes skips") << true << RunHost::Answer::Yes << CopyDecision::Declined;
        QTest::newRow("source, cancel stops") << true << RunHost::Answer::Cancel << CopyDecision::Stop;
        QTest::newRow("target, no skips") << false << RunHost::Answer::No << CopyDecision::Declined;
    }
    void unreadableTimesAskWhetherToSkip() {
        QFETCH(bool, sourceUnreadable);
        QFETCH(RunHost::Answer, answer);
        QFETCH(CopyDecision, decision);
        QTemporaryDir tmp;
        const QString r = tmp.path();
        // A link loop: the entry is there, its times cannot be read.
        QVERIFY(QFile::link(r + "/loop", r + "/loop"));
        write(r + "/good", "g", {1700000000, 0});
        RecordingHost host;
        host.answers << answer;
        const QString source = sourceUnreadable ? r + "/loop" : r + "/good";
        // The target lies below the looping link, so its status cannot be read, while the source
        // is readable.
        const QString target = sourceUnreadable ? r + "/absent" : r + "/loop/x";
        QCOMPARE(decide(host, source, target), decision);
        QCOMPARE(host.questions.size(), 1);
        QCOMPARE(host.questions.first().kind, RecordingHost::QuestionKind::YesCancel);
        // An unreadable time shows a fixed text. For the readable source, the creation date is
        // taken from the question itself, because the test does not set it.
        const QString dateText = sourceUnreadable ? QStringLiteral("不正な日付です") : localDateText(1700000000);
        const QString expected =
            "日付不正につき、以下のファイルのコピーをスキップしてもいいですか？ \r\n作成日＝" +
            QString(sourceUnreadable ? dateText
                                     : host.questions.first().text.section("作成日＝", 1).section("\r\n", 0, 0)) +
            "\r\n更新日＝" + dateText + "\r\nファイル名＝" + source;
        QCOMPARE(host.questions.first().text, expected);
    }
};

QTEST_GUILESS_MAIN(TestSourceSelection)
#include "tst_sourceselection.moc"
