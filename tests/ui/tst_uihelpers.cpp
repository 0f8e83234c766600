/*
 * Checks small helper functions of the user interface without opening any window. Each check is
 * split in two: a `_data` slot builds named rows, and the slot of the same name reads them with
 * QFETCH and compares the helper's result with the expected column. The tests share no state. The
 * one test that needs files makes them in a QTemporaryDir, which is removed when it goes out of
 * scope.
 */
#include "ui/ListEditing.h"
#include "ui/ShownText.h"
#include "ui/SmallHelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestUiHelpers : public QObject {
    Q_OBJECT

private slots:
    void fileSizeOf() {
        // The sparse file, the hidden file and the folder whose size is asked all live in this
        // directory, so all three vanish together at the end of the test.
        QTemporaryDir dir;
        const QString big = dir.filePath(QStringLiteral("big.bin"));
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A sparse 3 GiB file: the size must not pass through 32 bits.
        QVERIFY(file.resize(Q_INT64_C(3221225472)));
        file.close();
        // 3221225472 is 3 × 1024³. That is above 2147483647, the largest signed 32-bit value, so
        // any narrowing to int on the way would change the result.
        QCOMPARE(FileSizeOf(big), Q_INT64_C(3221225472));
        // A path that does not exist gives -1, so callers can tell it apart from an existing empty
        // file, which gives 0.
        QCOMPARE(FileSizeOf(dir.filePath(QStringLiteral("missing.txt"))), Q_INT64_C(-1));
        // A directory reports 0 rather than -1.
        QCOMPARE(FileSizeOf(dir.path()), Q_INT64_C(0));
        const QString hidden = dir.filePath(QStringLiteral(".hidden"));
        QFile hiddenFile(hidden);
        QVERIFY(hiddenFile.open(QIODevice::WriteOnly));
        hiddenFile.write("12345");
        hiddenFile.close();
        // A name starting with a dot is measured like any other file: the 5 bytes of "12345".
        QCOMPARE(FileSizeOf(hidden), Q_INT64_C(5));
    }

    // The Japanese locale groups thousands with ",". The width pads on the left with spaces, and a
    // value wider than the width is never cut.
    void formatAmount_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << 0 << 1234.0 << QStringLiteral("1,234");
        QTest::newRow("negative") << 0 << -1234.0 << QStringLiteral("-1,234");
        // Width 8 and "12" give 6 spaces and then the 2 digits.
        QTest::newRow("padded") << 8 << 12.0 << QStringLiteral("      12");
        // "1,234,567" is 9 characters, more than the width of 3, and comes out whole.
        QTest::newRow("wide value") << 3 << 1234567.0 << QStringLiteral("1,234,567");
    }
    void formatAmount() {
        QFETCH(int, width);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(FormatAmount(width, value, QLocale(QLocale::Japanese, QLocale::Japan)), expected);
    }

    void formatAmountStripsASignAfterTheNumber() {
        // German places the euro sign after the number, separated by a no-break space.
        const QString text = FormatAmount(0, 1234.5, QLocale(QLocale::German, QLocale::Germany));
        // The expected text keeps the German separators and two decimals, but no currency sign and
        // no no-break space after the number.
        QCOMPARE(text, QStringLiteral("1.234,50"));
    }

    // Rows assume a 1920x1080 screen and a 400x300 dialog. The centred spot is ((1920-400)/2,
    // (1080-300)/2) = (760, 390).
    void folderDialogPlacement_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QPoint>("expected");
        // Screen 1920x1080, dialog 400x300.
        QTest::newRow("at the pointer") << 100 << 200 << QPoint(100, 200);
        // A zero in either coordinate centres the dialog on both axes, not just the axis that was
        // zero.
        QTest::newRow("x zero centres both") << 0 << 500 << QPoint(760, 390);
        QTest::newRow("y zero centres both") << 500 << 0 << QPoint(760, 390);
        // The pointer at (1900, 1070) would push the dialog off screen, so it is held at
        // (1920-400, 1080-300) = (1520, 780).
        QTest::newRow("bottom-right corner") << 1900 << 1070 << QPoint(1520, 780);
        // Negative coordinates are held at the screen's top-left corner.
        QTest::newRow("negative") << -50 << -50 << QPoint(0, 0);
    }
    void folderDialogPlacement() {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QPoint, expected);
        QCOMPARE(folderDialogPosition(QRect(0, 0, 1920, 1080), QSize(400, 300), x, y), expected);
    }

    // Filters come in "description|patterns" pairs. An empty filter gives one "all files" entry. A
    // description that already has its patterns in parentheses is kept as is. A bare description
    // gets its patterns added in parentheses, with ";" turned into a space.
    void nameFiltersOfDialogs_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QString() << QStringList{QStringLiteral("すべてのファイル (*)")};
        QTest::newRow("named pattern") << QStringLiteral("ファイル (*.TXT)|*.TXT")
                                       << QStringList{QStringLiteral("ファイル (*.TXT)")};
        QTest::newRow("bare description")
            << QStringLiteral("レポート|*.REP;*.QRP|全て|*.*")
            << QStringList{QStringLiteral("レポート (*.REP *.QRP)"), QStringLiteral("全て (*.*)")};
    }
    void nameFiltersOfDialogs() {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(dialogNameFilters(filter), expected);
    }

    // ToggleListItem removes the first entry that matches while ignoring letter case. If nothing
    // matches, it appends the text.
    void toggleListItem_data() {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("absent is appended") << QStringList{"a", "b"} << "c" << QStringList{"a", "b", "c"};
        QTest::newRow("present is removed") << QStringList{"a", "b"} << "a" << QStringList{"b"};
        QTest::newRow("letter case ignored") << QStringList{"ABC", "x"} << "abc" << QStringList{"x"};
        // Only the first match, at index 0, is removed, so the later "A" stays.
        QTest::newRow("only the first of two") << QStringList{"a", "b", "A"} << "a" << QStringList{"b", "A"};
        // An empty text is still appended, so an empty list grows to one empty entry.
        QTest::newRow("empty text into empty list") << QStringList{} << "" << QStringList{""};
    }
    void toggleListItem() {
        QFETCH(QStringList, list);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        ToggleListItem(text, list);
        QCOMPARE(list, expected);
    }

    // The helper returns characters, and the test multiplies them by 10. So 200, 350 and 250
    // pixels mean 20, 35 and 25 characters.
    void listEditorWidth_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("pixels");
        QTest::newRow("short items") << QStringLiteral("グループ") << QStringList{"経理", "営業部", "12345"} << 200;
        QTest::newRow("25-character item") << QStringLiteral("グループ") << QStringList{"a", QString(25, 'x')} << 350;
        QTest::newRow("long caption") << QString(24, QChar(0x3042)) << QStringList{} << 250;
    }
    void listEditorWidth() {
        QFETCH(QString, caption);
        QFETCH(QStringList, items);
        QFETCH(int, pixels);
        QCOMPARE(nameListEditorChars(caption, items) * 10, pixels);
    }

    // At 96 dpi, 9 pt is 12 px. Twelve rows are 144 px, and the expected 304 leaves 160 px beyond
    // the rows. The later rows keep that same 160 px.
    void listEditorHeight_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("expected");
        QTest::newRow("twelve items 9pt 96dpi") << 12 << 9.0 << 100 << 304;
        // With the top at 900 on a 1080-high screen, the height is held at 1080 - 900 = 180.
        QTest::newRow("near the bottom") << 12 << 9.0 << 900 << 180;
        // 1.875 pt at 96 dpi is 2.5 px, and 5 rows make 12.5. It rounds half to even down to 12,
        // then 12 + 160 = 172.
        QTest::newRow("12.5 rounds to 12") << 5 << 1.875 << 0 << 172;
        // 3.375 pt is 4.5 px, and 3 rows make 13.5. It rounds half to even up to 14, then 14 + 160
        // = 174.
        QTest::newRow("13.5 rounds to 14") << 3 << 3.375 << 0 << 174;
        // No rows give 0, not the 160 px left over in the other rows.
        QTest::newRow("no items") << 0 << 9.0 << 0 << 0;
    }
    void listEditorHeight() {
        QFETCH(int, count);
        QFETCH(double, points);
        QFETCH(int, top);
        QFETCH(int, expected);
        QCOMPARE(nameListEditorHeight(count, points, 96, top, 1080), expected);
    }

    // A closing line break adds no empty last line, and CR LF counts as a single break. A lone
    // "\n" still gives one empty line.
    void memoTextAsLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("trailing break") << QStringLiteral("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("one break") << QStringLiteral("\n") << QStringList{""};
        QTest::newRow("inner empty line") << QStringLiteral("a\n\nb") << QStringList{"a", "", "b"};
    }
    void memoTextAsLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(memoLines(text), lines);
    }

    // Names in windows: one line, control characters escaped as the command line shows them, direction
    // characters escaped so they cannot turn the text around them; the program's own line breaks stay in
    // messages.
    void namesAsShown_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("plain") << QStringLiteral("文書 バックアップ") << QStringLiteral("文書 バックアップ")
                               << QStringLiteral("文書 バックアップ");
        // In names a break becomes the two characters "\n", while messages keep the break. In the
        // next row, messages also reduce CR LF to a plain "\n".
        QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("a\\nb") << QStringLiteral("a\nb");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\\r\\nb") << QStringLiteral("a\nb");
        // A lone CR, a tab and an escape are escaped in messages too. Only the program's "\n"
        // breaks are spared.
        QTest::newRow("lone CR, tab, escape") << QStringLiteral("a\rb\tc\x1b[2J") << QStringLiteral("a\\rb\\tc\\x1b[2J")
                                              << QStringLiteral("a\\rb\\tc\\x1b[2J");
        // U+009B and DEL are written as lowercase \x escapes with two hex digits.
        QTest::newRow("C1 and DEL") << QString::fromUtf16(u"a\u009bb\u007f") << QStringLiteral("a\\x9bb\\x7f")
                                    << QStringLiteral("a\\x9bb\\x7f");
        QTest::newRow("right-to-left override")
            << QString::fromUtf16(u"請求書\u202Efdp.exe") << QStringLiteral("請求書\\u202efdp.exe")
            << QStringLiteral("請求書\\u202efdp.exe");
        QTest::newRow("every embedding and isolate")
            << QString::fromUtf16(u"\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069x")
            << QStringLiteral("\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069x")
            << QStringLiteral("\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069x");
        // The left-to-right and right-to-left marks, and Hebrew letters, are left untouched. Only
        // embeddings, overrides and isolates are escaped.
        QTest::newRow("marks and other scripts stay")
            << QString::fromUtf16(u"\u200Fשלום\u200E") << QString::fromUtf16(u"\u200Fשלום\u200E")
            << QString::fromUtf16(u"\u200Fשלום\u200E");
        // A lone surrogate becomes U+FFFD in names but is passed through unchanged in messages.
        QTest::newRow("a byte that is not UTF-8")
            << QString(QChar(0xDC82)) << QString(QChar(0xFFFD)) << QString(QChar(0xDC82));
    }
    void namesAsShown() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Both forms are built from the same input, so each row checks the two helpers side by
        // side.
        QCOMPARE(shownName(text), name);
        QCOMPARE(shownMessage(text), message);
        // Shown twice, the same: an escape is never escaped again.
        QCOMPARE(shownName(shownName(text)), name);
    }
};

// A GUI-less main starts a QCoreApplication, which is enough because no helper here opens a
// widget.
QTEST_GUILESS_MAIN(TestUiHelpers)
#include "tst_uihelpers.moc"
