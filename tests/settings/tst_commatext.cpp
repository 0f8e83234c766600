/*
 * The writer rows check that commaText quotes an item only when it holds a comma, a double quote
 * or an ASCII blank, doubling any inner quotes. Non-ASCII text, backslashes and full-width spaces
 * stay unquoted. commaTextOfLines differs only for a single empty item, and whatever it writes
 * must split back into the original list. The reader rows show that unquoted blanks split items
 * just like commas.
 */
#include "settings/CommaText.h"

#include <QTest>

// Comma text: the quoting every writer shares, the lone empty line of a saved message list, and the reader
// that the exclusion keywords and the candidate entries go through.
class TestCommaText : public QObject {
    Q_OBJECT

private slots:
    void writers_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lines"); // commaTextOfLines where it differs, else empty
        // clang-format off
        QTest::newRow("plain") << QStringList{"a", "b"} << "a,b" << "";
        QTest::newRow("space") << QStringList{"/a b"} << "\"/a b\"" << "";
        QTest::newRow("windows paths") << QStringList{"C:\\a b.txt", "C:\\c.txt"} << "\"C:\\a b.txt\",C:\\c.txt" << "";
        QTest::newRow("tab") << QStringList{"a\tb"} << "\"a\tb\"" << "";
        QTest::newRow("quote doubled") << QStringList{"say \"hi\""} << "\"say \"\"hi\"\"\"" << "";
        QTest::newRow("comma") << QStringList{"a,b", "c"} << "\"a,b\",c" << "";
        QTest::newRow("japanese unquoted") << QStringList{"/データ/写真", "更新済み"} << "/データ/写真,更新済み" << "";
        QTest::newRow("full-width space unquoted") << QStringList{"a　b"} << "a　b" << "";
        QTest::newRow("empty list") << QStringList() << "" << "";
        QTest::newRow("two empty items") << QStringList{"", ""} << "," << "";
        QTest::newRow("one empty item") << QStringList{""} << "" << "\"\"";
        // clang-format on
    }
    void writers() {
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QFETCH(QString, lines);
        QCOMPARE(commaText(items), text);
        // An empty lines column means commaTextOfLines must give the same text as commaText.
        const QString ofLines = lines.isEmpty() ? text : lines;
        QCOMPARE(commaTextOfLines(items), ofLines);
        // What the saved-line form writes reads back as the same items.
        QCOMPARE(splitCommaText(ofLines), items);
    }

    // Joins with commas without quoting or doubling, so blanks, quotes and empty items stay raw.
    void unquoted() { QCOMPARE(unquotedCommaText({"C:\\a b.txt", "x\"y", ""}), QStringLiteral("C:\\a b.txt,x\"y,")); }

    void reader_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        // Blanks around a comma are dropped, so "bak, tmp" gives two items, not three.
        QTest::newRow("comma and blank") << "bak, tmp" << QStringList{"bak", "tmp"};
        QTest::newRow("inner blank splits") << "my doc" << QStringList{"my", "doc"};
        QTest::newRow("quotes group") << "\"my doc\",x" << QStringList{"my doc", "x"};
        QTest::newRow("leading and trailing blanks") << "  a ,\tb  " << QStringList{"a", "b"};
        // A comma with nothing beside it makes an empty item; blanks alone never do.
        QTest::newRow("trailing comma") << "a," << QStringList{"a", ""};
        QTest::newRow("leading comma") << ",a" << QStringList{"", "a"};
        // A NUL ends the text, so ",c" after it is ignored.
        QTest::newRow("ends at NUL") << QStringLiteral("a,b") + QChar(0) + QStringLiteral(",c")
                                     << QStringList{"a", "b"};
        // An unclosed quote runs to the end, and any comma inside it stays part of the item.
        QTest::newRow("unclosed quote") << "\"a,b" << QStringList{"a,b"};
        // Inside quotes a doubled quote becomes one quote character.
        QTest::newRow("candidate entry") << "\"/x \"\"y\"\"\",123" << QStringList{"/x \"y\"", "123"};
        QTest::newRow("empty") << "" << QStringList();
    }
    void reader() {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(splitCommaText(text), items);
    }
};

QTEST_GUILESS_MAIN(TestCommaText)
#include "tst_commatext.moc"
