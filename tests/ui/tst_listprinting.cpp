/*
 * Tests the list-printing preview TPrevForm, its report TQRStringsForm and the margin dialog by
 * exporting reports to PDF and reading the text back with the external pdftotext tool. Message
 * boxes and file dialogs run in test mode: queued answers and file names stand in for the user,
 * and the texts shown are recorded for comparison. A test makes a report in m_reports, shows it in
 * the shared preview, waits until its pages are generated and then triggers commands. cleanup
 * waits for any running generation before closing the preview, and only then drops the reports.
 * Settings go to a temporary config directory so that stored options can be read back.
 */
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsPaths.h"
#include "ui/FileDialog.h"
#include "ui/ListPrinting.h"
#include "ui/MessageBox.h"
#include "ui/ReportPaper.h"
#include "ui/ReportPreview.h"
#include "ui/TErrListDlg.h"
#include "ui/TPrevForm.h"
#include "ui/TReSizeDlg.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <list>

// List printing: the report, the preview window and the margin dialog, checked in exported PDFs.
class TestListPrinting : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // Holds the exported PDFs and saved report files; m_fileCount numbers the exports so that each
    // one gets a new file name.
    QTemporaryDir m_files;
    int m_fileCount = 0;
    // Reports outlive the preview that shows them, as in a print command.
    std::list<TQRStringsForm> m_reports;

    // std::list keeps each returned reference valid as more reports are added, which a
    // reallocating container would not; the preview holds a pointer to the report it shows.
    TQRStringsForm& newReport() { return m_reports.emplace_back(); }

    static QStringList numberedLines(int count) {
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("/home/taro/文書/ファイル%1.txt").arg(i);
        return lines;
    }

    // Shows the report and waits until its pages exist.
    static TPrevForm* showReport(TQRStringsForm& report) {
        // preview starts page generation and returns at once. qWaitFor polls until generation
        // finishes or times out, and a timeout gives nullptr, so callers' QVERIFY(form) fails.
        TPrevForm* form = prevFormInstance();
        form->preview(&report);
        if (!QTest::qWaitFor([form] { return form->generationFinished(); }))
            return nullptr;
        return form;
    }

    // Exports the previewed report through "PDF" and returns its text.
    QString exportedText(TPrevForm* form) {
        // The path is queued for the test-mode file dialog that the PDF button opens, so the
        // export lands there without a real dialog.
        const QString path = m_files.filePath(QStringLiteral("out%1.pdf").arg(++m_fileCount));
        FileDialog::setNextFileName(path);
        form->sbPDF->click();
        return pdfText(path);
    }

    // "-layout" keeps text where it stands on the page, and "-raw" gives it in drawing order.
    // Output goes to standard output as UTF-8. A failure, or a run longer than 120 s, returns a
    // marker string that names the path, so comparisons fail visibly.
    static QString pdfText(const QString& path, const QString& mode = QStringLiteral("-layout")) {
        QProcess process;
        process.start(QStringLiteral("pdftotext"),
                      {mode, QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            return QStringLiteral("<pdftotext failed: %1>").arg(path);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // A report read back from its PDF: the page labels, and the lines joined again from their rows.
    struct ReadBack {
        // For example "2／5", taken from the first row of each page.
        QStringList labels; // "n／total" of each page
        QStringList lines;
        // Describes the first row that did not fit; it stays empty when the whole file read back.
        QString problem;
    };

    // Rows in drawing order (-raw): the page label and the date, the title on the first page, then the rows.
    // A row that begins with a line number starts a line; any other row goes on with the line before.
    static ReadBack readBack(const QString& pdf, const QString& title) {
        ReadBack result;
        const QString text = pdfText(pdf, QStringLiteral("-raw"));
        // pdftotext ends each page with a form feed, so the piece after the last one is empty and
        // is dropped.
        QStringList pageTexts = text.split(QLatin1Char('\f'));
        if (!pageTexts.isEmpty() && pageTexts.last().isEmpty())
            pageTexts.removeLast();
        // The first row of every page: its label, then a date and time.
        static const QRegularExpression header(
            QStringLiteral("^(\\d+／\\d+) \\d{4}/\\d\\d/\\d\\d \\d+:\\d\\d:\\d\\d$"));
        // A line number has at least two digits, so "00" through "9999" all match for the
        // 10,000-line case.
        static const QRegularExpression numbered(QStringLiteral("^(\\d{2,}) (.*)$"));
        for (qsizetype p = 0; p < pageTexts.size(); ++p) {
            QStringList rows = pageTexts.at(p).split(QLatin1Char('\n'));
            if (!rows.isEmpty() && rows.last().isEmpty())
                rows.removeLast();
            const QRegularExpressionMatch label = header.match(rows.value(0));
            if (!label.hasMatch()) {
                result.problem = QStringLiteral("page %1 starts with \"%2\"").arg(p + 1).arg(rows.value(0));
                return result;
            }
            result.labels << label.captured(1);
            // Content rows start after the header, or after the header and the title on page 1.
            qsizetype first = 1;
            if (p == 0) {
                if (rows.value(1) != title) {
                    result.problem = QStringLiteral("title \"%1\"").arg(rows.value(1));
                    return result;
                }
                first = 2;
            }
            for (qsizetype r = first; r < rows.size(); ++r) {
                const QRegularExpressionMatch row = numbered.match(rows.at(r));
                if (row.hasMatch() && row.captured(1).toLongLong() == result.lines.size()) {
                    result.lines << row.captured(2);
                } else if (result.lines.isEmpty()) {
                    result.problem = QStringLiteral("page %1 row \"%2\"").arg(p + 1).arg(rows.at(r));
                    return result;
                } else {
                    // Wrapped rows are joined with no separator, so a line split over rows reads
                    // back as written.
                    result.lines.last() += rows.at(r);
                }
            }
        }
        return result;
    }

    // Where two texts part, for a readable failure.
    static QString firstDifference(const QStringList& got, const QStringList& expected) {
        // Walks to the end of the longer list, and a missing line reads as empty. It reports the
        // line index, the first differing column, 12 characters from there on each side, and the
        // differing character's code in hex, or 0000 past the end.
        for (qsizetype i = 0; i < std::max(got.size(), expected.size()); ++i) {
            const QString a = got.value(i);
            const QString b = expected.value(i);
            if (a == b)
                continue;
            qsizetype at = 0;
            while (at < std::min(a.size(), b.size()) && a.at(at) == b.at(at))
                ++at;
            return QStringLiteral("line %1 at %2: got \"%3\" (U+%4), expected \"%5\" (U+%6)")
                .arg(i)
                .arg(at)
                .arg(a.mid(at, 12))
                .arg(at < a.size() ? a.at(at).unicode() : 0, 4, 16, QLatin1Char('0'))
                .arg(b.mid(at, 12))
                .arg(at < b.size() ? b.at(at).unicode() : 0, 4, 16, QLatin1Char('0'));
        }
        return QString();
    }

    // Splits -layout output into pages on form feeds, skipping the empty piece after the last one.
    static QStringList pages(const QString& text) { return text.split(QLatin1Char('\f'), Qt::SkipEmptyParts); }

    template <typename T> static T* child(QObject* parent, const char* name) {
        return parent->findChild<T*>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
        MessageBox::setTestMode(true);
        FileDialog::setTestMode(true);
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (poppler-utils) is needed");
    }

    void init() {
        MessageBox::clearShownTexts();
        MessageBox::clearAnswers();
        FileDialog::clearAnswers();
        // Reset before each test, because the page count is global and a previous preview may have
        // raised it.
        TotalPageCount = 1;
    }

    void cleanup() {
        // Closing while pages are still being generated asks a question, as closingWhileGenerating
        // shows, so cleanup waits for generation first.
        if (PrevForm() && PrevForm()->isVisible()) {
            if (QTest::qWaitFor([] { return PrevForm()->generationFinished(); }))
                PrevForm()->close();
        }
        // Reports are dropped only after the preview has closed, since it holds a pointer to the
        // one it shows.
        m_reports.clear();
    }

    void paperNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expected"); // -1: not mapped
        const auto row = [](const char* name, int id) { QTest::newRow(name) << QString::fromUtf8(name) << id; };
        // When a name mentions both A3 and A4, A3 is chosen in either order. "Custom" keeps the
        // current size passed in, Executive here, and -1 stands for no size at all.
        row("A4 210 x 297 mm", QPageSize::A4);
        row("A3 and A4", QPageSize::A3);
        row("A4 before A3", QPageSize::A3);
        row("A5", QPageSize::A5);
        row("B4ISO", QPageSize::B4);
        row("JIS B4", QPageSize::JisB4);
        row("B5 (JIS)", QPageSize::JisB5);
        row("PostcardJap", QPageSize::Postcard);
        row("Letter", QPageSize::Letter);
        row("qr11X17", QPageSize::Tabloid);
        row("Env10", QPageSize::Envelope10);
        row("ESheet", QPageSize::AnsiE);
        row("Custom", QPageSize::Executive); // keeps the current size
        // Names CUPS printers give.
        row("US Letter", QPageSize::Letter);
        row("Envelope #10", QPageSize::Envelope10);
        row("B4 (ISO)", QPageSize::B4);
        row("B5 (ISO)", QPageSize::B5);
        row("B4 (JIS)", QPageSize::JisB4);
        row("US Legal", QPageSize::Legal);
        // Nothing to go by: said so, not swapped for another size.
        row("Letter / ANSI A (custom)", -1);
        row("16x20", -1);
    }

    void paperNames() {
        QFETCH(QString, name);
        QFETCH(int, expected);
        // The second argument is the current size, returned for a name that asks to keep it.
        const std::optional<QPageSize> size = paperSizeFromName(name, QPageSize(QPageSize::Executive));
        QCOMPARE(size ? int(size->id()) : -1, expected);
    }

    void binMenuMapsOntoPrinterSources() {
        QStringList captions;
        for (const BinMenuEntry& entry : binMenuEntries())
            captions << QString::fromLatin1(entry.caption);
        QCOMPARE(captions, QStringList({"First", "Upper", "Lower", "Middle", "Manual", "Auto", "Cassette", "Last"}));
        QCOMPARE(printerSourceFromBin(BinManual), QPrinter::Manual);
        QCOMPARE(printerSourceFromBin(BinAuto), QPrinter::Auto);
        QCOMPARE(printerSourceFromBin(BinCassette), QPrinter::Cassette);
        // Every entry except BinUpper must come back as itself after a round trip through the
        // printer source.
        for (const BinMenuEntry& entry : binMenuEntries()) {
            if (entry.bin != BinUpper)
                QCOMPARE(binFromPrinterSource(printerSourceFromBin(entry.bin)), entry.bin);
        }
    }

    void windowControls() {
        // Both settings are written, and the old preview deleted, before prevFormInstance builds a
        // new one. The new form reads Setting_Dlg OFF and print_ken 2 when it is made, hence the
        // unchecked Print_Dlg and the checked print_ken.
        WriteIniString(Ini::PRINTER::Section, Ini::PRINTER::Setting_Dlg, QStringLiteral("OFF"));
        writeIniInt(Ini::QR_LABEL::Section, Ini::QR_LABEL::print_ken, 2);
        delete PrevForm();
        TPrevForm* form = prevFormInstance();
        QCOMPARE(form->objectName(), QStringLiteral("PrevForm"));
        QCOMPARE(form->windowTitle(), QStringLiteral("レポート"));
        QVERIFY(!form->Print_Dlg->isChecked());
        QVERIFY(form->print_ken->isChecked());
        QVERIFY(!form->Setting_Panel->isHidden());
        QCOMPARE(form->StatusPanel2->text(), QStringLiteral("印刷の準備中です...そのままお待ち下さい"));
        QCOMPARE(form->Zoom_TrackBar->minimum(), 40);
        QCOMPARE(form->Zoom_TrackBar->maximum(), 200);
        QCOMPARE(form->Zoom_TrackBar->value(), 70);
        QCOMPARE(form->lb_Zoom->text(), QStringLiteral("70%"));
        QCOMPARE(form->Print_Btn->text(), QStringLiteral("&P"));
        QCOMPARE(form->Print_Btn->toolTip(), QStringLiteral("印刷します(Alt+P)"));
        QCOMPARE(form->Copies_Edit->maximum(), 100);
        QVERIFY(form->Caset_Btn->isChecked());
        const QList<std::pair<const char*, const char*>> hints{
            {"ReSize_Btn", "余白等を変更します"},
            {"ToWidth_Btn", "用紙幅に合わせて表示"},
            {"ToFit_Btn", "全画面表示"},
            {"Layout_Btn", "用紙の向きを変更します"},
            {"Size_Btn", "用紙を変更します"},
            {"Label_Btn", "宛名ラベルのスキップを指定します"},
            {"Title_Btn", "タイトルを変更します"},
            {"Caset_Btn", "給紙をカセットに切り替えます"},
            {"Manual_Btn", "給紙を手差しに切り替えます"},
        };
        for (const auto& [name, hint] : hints) {
            auto* button = child<QToolButton>(form, name);
            // Names the missing button in the failure message, not just the failed check.
            QVERIFY2(button, name);
            QCOMPARE(button->toolTip(), QString::fromUtf8(hint));
        }
        // Each name names one control; the paper-source menu's "Manual" is not a second "手差し".
        for (const char* name : {"Bin_Manual", "Print_Dlg", "Manual_Btn", "Caset_Btn"})
            QCOMPARE(form->findChildren<QObject*>(QString::fromLatin1(name)).size(), 1);
        QCOMPARE(form->findChild<QAction*>(QStringLiteral("Bin_Manual"))->text(), QStringLiteral("手差し"));
        for (const char* name : {"Page_SpinEdit", "Skip_SpinEdit", "FirstPage_Edit", "LastPage_Edit", "Copies_Edit"})
            QVERIFY2(child<QSpinBox>(form, name), name);
        QStringList items;
        for (QAction* action : form->File_Popup->actions()) {
            if (!action->isSeparator())
                items << action->text();
        }
        QCOMPARE(items, QStringList({"プリンタ設定ダイアログから印刷", "前回の給紙元情報を引き継ぐ",
                                     "バックグランドで印刷", "レポートを保存", "レポートを開く", "現在のプリンタ情報",
                                     "手差し", "プリンターセッティング", "ラベル用紙に県名を印字"}));
        // Generating: the commands wait; afterwards they are there.
        TQRStringsForm& report = newReport();
        report.title = QStringLiteral("更新済みファイル一覧");
        report.lines = numberedLines(3);
        // preview returns while generation runs, so Close and Print are still disabled right after
        // it.
        form->preview(&report);
        QVERIFY(!form->Close_Btn->isEnabled());
        QVERIFY(!form->Print_Btn->isEnabled());
        QTRY_VERIFY(form->generationFinished());
        QVERIFY(form->Close_Btn->isEnabled());
        QVERIFY(form->ReSize_Btn->isEnabled());
        QCOMPARE(form->windowTitle(), QStringLiteral("更新済みファイル一覧"));
        QCOMPARE(form->StatusPanel2->text(), QStringLiteral("印刷できます"));

        // The label option is stored at once; the printer-dialog option when the preview closes.
        form->print_ken->trigger();
        // Unchecking writes "0" at once and warns that the change takes effect only the next time.
        QCOMPARE(readIniString(Ini::QR_LABEL::Section, Ini::QR_LABEL::print_ken), QStringLiteral("0"));
        QCOMPARE(MessageBox::shownTexts().value(0), QStringLiteral("県名の印字設定は次回から有効になります"));
        // Print_Dlg hides the settings panel now, but its ON is written only when the preview
        // closes, as the check after close shows.
        form->Print_Dlg->trigger();
        QVERIFY(form->Setting_Panel->isHidden());
        form->close();
        QVERIFY(!form->isVisible());
        QCOMPARE(readIniString(Ini::PRINTER::Section, Ini::PRINTER::Setting_Dlg), QStringLiteral("ON"));
    }

    void threeLinesPrintNumbered() {
        TQRStringsForm& report = newReport();
        report.title = QStringLiteral("更新に失敗したファイルの一覧");
        // The empty third line must still print its number "02".
        report.lines = QStringList({QStringLiteral("/a b.txt"), QStringLiteral("/日本語/c.txt"), QString()});
        TPrevForm* form = showReport(report);
        QVERIFY(form);
        QCOMPARE(report.pageCount(), 1);
        const QString text = exportedText(form);
        QCOMPARE(pages(text).size(), 1);
        QStringList lines = text.split(QLatin1Char('\n'));
        // -layout pads rows with spaces to their page positions, so rows are trimmed before being
        // matched whole.
        for (QString& line : lines)
            line = line.trimmed();
        QVERIFY2(lines.contains(QStringLiteral("00 /a b.txt")), qPrintable(text));
        QVERIFY(lines.contains(QStringLiteral("01 /日本語/c.txt")));
        QVERIFY(lines.contains(QStringLiteral("02")));
        QVERIFY(text.contains(QStringLiteral("1／1")));
        QVERIFY(text.contains(QStringLiteral("更新に失敗したファイルの一覧")));
        QVERIFY(text.contains(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))));
    }

    // Lines of at most `width` characters taken from text in order.
    static QStringList chunks(const QString& text, qsizetype width) {
        QStringList result;
        for (qsizetype at = 0; at < text.size(); at += width)
            result << text.mid(at, width);
        return result;
    }

    // Both ends are included, so range(0x3041, 0x3043) gives three characters.
    static QString range(char32_t first, char32_t last) {
        QString text;
        for (char32_t u = first; u <= last; ++u)
            text += QChar(u);
        return text;
    }

    // The PDF's text is the list, character for character, and every page says "n／total".
    void pdfReadsBackAsTheList_data() {
        QTest::addColumn<QStringList>("lines");
        // A lower bound on rows that shows the lines were laid out and wrapped as expected, not
        // just counted.
        QTest::addColumn<int>("minimumRows");
        // The 214 kanji that are also radicals (一 見 角 首 長 人 山 日 月 ...), as the unified characters.
        QString kanji;
        // NFKC turns each compatibility radical into the matching unified kanji, one character
        // each, which the 214 check confirms.
        for (char32_t u = 0x2F00; u <= 0x2FD5; ++u)
            kanji += QString(QChar(u)).normalized(QString::NormalizationForm_KC);
        QCOMPARE(kanji.size(), 214);
        QTest::newRow("kanji") << (chunks(kanji, 20) << QStringLiteral("見積書・請求書／2026年度第1四半期")) << 12;
        QTest::newRow("kana") << chunks(range(0x3041, 0x3096) + range(0x30A1, 0x30FC), 30) << 6;
        QTest::newRow("half-width kana") << chunks(range(0xFF61, 0xFF9F), 20) << 3;
        QTest::newRow("full-width symbols")
            << (chunks(range(0xFF01, 0xFF5E), 24) << QStringLiteral("、。「」『』【】〜・…※￥〒〇々〆―－1／1")) << 5;
        // One line of 2,000 characters, kanji and half-width mixed, prints whole over many rows.
        QString longLine;
        // Each piece adds a path with the current length as a suffix, so digits turn up mid-line
        // and can start wrapped rows. Truncating then makes it exactly 2000 characters.
        while (longLine.size() < 2000)
            longLine += QStringLiteral("/home/taro/文書/見積書ｱｲｳ_%1").arg(longLine.size());
        longLine.truncate(2000);
        QTest::newRow("a 2,000-character line")
            << QStringList({QStringLiteral("前"), longLine, QStringLiteral("後")}) << 30;
        QTest::newRow("10,000 lines") << numberedLines(10000) << 10000;
    }

    void pdfReadsBackAsTheList() {
        QFETCH(QStringList, lines);
        QFETCH(int, minimumRows);
        TQRStringsForm& report = newReport();
        report.title = QStringLiteral("印刷の確認");
        report.lines = lines;
        TPrevForm* form = showReport(report);
        QVERIFY(form);
        // At least minimumRows rows shows, for example, that the 2,000-character line took 30 or
        // more rows.
        QVERIFY(report.rowCount() >= minimumRows);
        const QString path = m_files.filePath(QStringLiteral("out%1.pdf").arg(++m_fileCount));
        FileDialog::setNextFileName(path);
        form->sbPDF->click();
        // Read with -raw so wrapped rows follow one another in drawing order and can be joined
        // again.
        const ReadBack back = readBack(path, report.title);
        QVERIFY2(back.problem.isEmpty(), qPrintable(back.problem));
        QVERIFY2(back.lines == lines, qPrintable(firstDifference(back.lines, lines)));
        // One label per page, and each must read "page／total" with the final count, not a count
        // still being built.
        QCOMPARE(back.labels.size(), report.pageCount());
        for (int page = 1; page <= report.pageCount(); ++page)
            QCOMPARE(back.labels.at(page - 1), QStringLiteral("%1／%2").arg(page).arg(report.pageCount()));
    }

    void pageLabelsFollowEachGeneration() {
        TQRStringsForm& report = newReport();
        report.title = QStringLiteral("長い一覧");
        report.lines = numberedLines(150);
        TPrevForm* form = showReport(report);
        QVERIFY(form);
        const int portraitPages = report.pageCount();
        // 150 lines must take at least 3 portrait pages, so the first and last labels differ.
        QVERIFY(portraitPages >= 3);
        QCOMPARE(form->Page_SpinEdit->maximum(), portraitPages);
        QCOMPARE(form->LastPage_Edit->value(), portraitPages);
        // The global page count follows the report; closing the preview sets it back to 1.
        QCOMPARE(TotalPageCount, portraitPages);
        QStringList printed = pages(exportedText(form));
        QCOMPARE(printed.size(), portraitPages);
        // Already the first generation counts its pages.
        QVERIFY(printed.first().contains(QStringLiteral("1／%1").arg(portraitPages)));
        QVERIFY(printed.last().contains(QStringLiteral("%1／%1").arg(portraitPages)));
        QVERIFY(printed.last().contains(QStringLiteral("149 /home/taro/文書/ファイル149.txt")));

        // Landscape: fewer lines a page, and the labels say so.
        form->Layout_Btn->click();
        // The layout change restarts generation before click returns, so it is unfinished right
        // after.
        QVERIFY(!form->generationFinished());
        QTRY_VERIFY(form->generationFinished());
        QVERIFY(report.pageCount() > portraitPages);
        printed = pages(exportedText(form));
        QCOMPARE(printed.size(), report.pageCount());
        QVERIFY(printed.first().contains(QStringLiteral("1／%1").arg(report.pageCount())));

        // Closing resets the count for the next print command.
        form->close();
        QCOMPARE(TotalPageCount, 1);
    }

    void savedReportReopensToTheSamePages() {
        TQRStringsForm& report = newReport();
        report.title = QStringLiteral("保存する一覧");
        report.lines = numberedLines(60);
        // B5 landscape is not the default, so the reopened report must carry paper and orientation
        // as well. The identical export text then proves the same pages.
        report.pageSize = QPageSize(QPageSize::B5);
        report.layout.orientation = QPageLayout::Landscape;
        TPrevForm* form = showReport(report);
        QVERIFY(form);
        const QString before = exportedText(form);
        const QString saved = m_files.filePath(QStringLiteral("list.REP"));
        FileDialog::setNextFileName(saved);
        form->Save_Rep->trigger();
        QVERIFY(QFile::exists(saved));
        form->close();

        TQRStringsForm& other = newReport();
        other.title = QStringLiteral("別の一覧");
        other.lines = numberedLines(2);
        form = showReport(other);
        QVERIFY(form);
        FileDialog::setNextFileName(saved);
        // Opening loads into the report being shown, replacing the other report's title and lines.
        form->Open_Rep->trigger();
        QTRY_VERIFY(form->generationFinished());
        QCOMPARE(other.title, report.title);
        QCOMPARE(form->windowTitle(), report.title);
        QCOMPARE(other.pageCount(), report.pageCount());
        QCOMPARE(exportedText(form), before);

        // A damaged file is refused with a message; the report stays as it was.
        const QString damaged = m_files.filePath(QStringLiteral("damaged.REP"));
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QFile original(saved);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The renamed key leaves the file valid JSON but without a field the reader needs, so it
        // is refused.
        file.write(original.readAll().replace("\"detailHeight\"", "\"detailHight\""));
        file.close();
        MessageBox::clearShownTexts();
        FileDialog::setNextFileName(damaged);
        form->Open_Rep->trigger();
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY(MessageBox::shownTexts().first().contains(QStringLiteral("レポートファイルとして読み込めません")));
        QVERIFY(form->generationFinished());
        QCOMPARE(other.lines, report.lines);
        QCOMPARE(exportedText(form), before);

        // A file beyond any report's size is refused the same way, without being read: a valid report
        // padded with trailing blanks (still valid JSON) past the limit.
        const QString huge = m_files.filePath(QStringLiteral("huge.REP"));
        QVERIFY(QFile::copy(saved, huge));
        QFile padded(huge);
        QVERIFY(padded.open(QIODevice::ReadWrite));
        QVERIFY(padded.seek(padded.size()));
        // Spaces are added until the file is one byte past MaxReportFileBytes; the count written
        // is the limit plus 1 minus the current size.
        QVERIFY(padded.write(QByteArray(TQRStringsForm::MaxReportFileBytes + 1 - padded.size(), ' ')) > 0);
        padded.close();
        MessageBox::clearShownTexts();
        FileDialog::setNextFileName(huge);
        form->Open_Rep->trigger();
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList(huge + QStringLiteral("\nはレポートファイルとして読み込めません")));
        QCOMPARE(other.lines, report.lines);
        // Just under the limit it still opens.
        QVERIFY(padded.resize(TQRStringsForm::MaxReportFileBytes));
        MessageBox::clearShownTexts();
        FileDialog::setNextFileName(huge);
        form->Open_Rep->trigger();
        QVERIFY(MessageBox::shownTexts().isEmpty());
        QTRY_VERIFY(form->generationFinished());
    }

    void closingWhileGenerating_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("staysOpen");
        // Yes keeps the preview open to finish generating; No closes it at once.
        QTest::newRow("yes keeps it") << int(QMessageBox::Yes) << true;
        QTest::newRow("no closes it") << int(QMessageBox::No) << false;
    }

    void closingWhileGenerating() {
        QFETCH(int, answer);
        QFETCH(bool, staysOpen);
        TQRStringsForm& report = newReport();
        report.lines = numberedLines(5);
        TPrevForm* form = prevFormInstance();
        form->preview(&report);
        // Queued before close, because closing while generation runs asks this question and takes
        // the queued answer.
        MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        form->close();
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList(QStringLiteral(
                     "終了準備中です\nしばらくしてからもう一度印刷を試みる場合は[はい]\n中止する場合は[いいえ]")));
        QCOMPARE(form->isVisible(), staysOpen);
        if (staysOpen) {
            QTRY_VERIFY(form->generationFinished());
            // Generated: closing asks nothing.
            MessageBox::clearShownTexts();
            form->close();
            QVERIFY(MessageBox::shownTexts().isEmpty());
        }
        QVERIFY(!form->isVisible());
        // Commands given while generating are refused.
        form->preview(&report);
        // The button is enabled by hand and the slots called directly, so the refusals must come
        // from the slots' own checks, not from disabled controls.
        form->ReSize_Btn->setEnabled(true);
        form->ReSize_BtnClick();
        form->Print_BtnClick();
        // Only the last two shown texts are compared, the resize refusal then the print refusal,
        // in call order.
        QCOMPARE(MessageBox::shownTexts().mid(MessageBox::shownTexts().size() - 2),
                 QStringList({QStringLiteral("表示準備中です しばらくしてからもう一度"),
                              QStringLiteral("準備中です しばらくしてからもう一度")}));
    }

    void marginDialog() {
        TQRStringsForm& report = newReport();
        report.title = QStringLiteral("余白の一覧");
        report.lines = numberedLines(80);
        TPrevForm* form = showReport(report);
        QVERIFY(form);
        const int pagesBefore = report.pageCount();
        bool checked = false;
        // The margin dialog is modal, so this step runs inside the event loop of the click below
        // and must finish before click returns.
        QTimer::singleShot(0, form, [&] {
            auto* dialog = qobject_cast<TReSizeDlg*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("印刷設定"));
            QCOMPARE(dialog->PixelsPerMM_Label->text(), QStringLiteral("PixelsPerMM=3.8"));
            QCOMPARE(dialog->TopMargin_Edit->value(), report.layout.topMargin);
            QCOMPARE(dialog->TopMargin_Edit->decimals(), 1);
            QCOMPARE(dialog->Close_Btn->toolTip(), QStringLiteral("中止します"));
            QCOMPARE(dialog->Overwrite_Btn->toolTip(), QStringLiteral("余白設定を保存します"));
            // The left margin shows at once.
            dialog->LeftMargin_Edit->setValue(30.0);
            QCOMPARE(report.layout.leftMargin, 30.0);
            dialog->DetailHeight_Edit->setValue(12.0);
            // Unlike the left margin, the detail height is not applied at once; the report still
            // has its previous 6.0.
            QCOMPARE(report.layout.detailHeight, 6.0);
            // "上書き保存" asks first; No keeps the dialog open.
            MessageBox::setNextAnswer(QMessageBox::No);
            dialog->Overwrite_Btn->trigger();
            QVERIFY(dialog->isVisible());
            // The question names the report's title.
            QCOMPARE(MessageBox::shownTexts().last(), QStringLiteral("余白の一覧の余白設定を更新しますか？"));
            MessageBox::setNextAnswer(QMessageBox::Yes);
            dialog->Overwrite_Btn->trigger();
            checked = true;
        });
        form->ReSize_Btn->click();
        QVERIFY(checked);
        QTRY_VERIFY(form->generationFinished());
        // After Yes the new detail height is in both the report and LayoutRecord, and taller rows
        // give more pages.
        QCOMPARE(report.layout.detailHeight, 12.0);
        QCOMPARE(LayoutRecord.detailHeight, 12.0);
        QVERIFY(report.pageCount() > pagesBefore);

        // "閉じる" leaves the rest as it was.
        QTimer::singleShot(0, form, [] {
            auto* dialog = qobject_cast<TReSizeDlg*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->DetailHeight_Edit->setValue(3.0);
            dialog->Close_Btn->trigger();
        });
        form->ReSize_Btn->click();
        QCOMPARE(report.layout.detailHeight, 12.0);
    }

    void titleAndPaper() {
        TQRStringsForm& report = newReport();
        report.title = QStringLiteral("元の題");
        report.lines = numberedLines(3);
        TPrevForm* form = showReport(report);
        QVERIFY(form);
        QTimer::singleShot(0, form, [] {
            auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(input);
            QCOMPARE(input->windowTitle(), QStringLiteral("印刷タイトル"));
            QCOMPARE(input->labelText(), QStringLiteral("印刷タイトルを入力して下さい"));
            // The title box starts with the current title.
            QCOMPARE(input->textValue(), QStringLiteral("元の題"));
            input->setTextValue(QStringLiteral("新しい題"));
            input->accept();
        });
        form->Title_Btn->click();
        QTRY_VERIFY(form->generationFinished());
        QCOMPARE(form->windowTitle(), QStringLiteral("新しい題"));
        QVERIFY(exportedText(form).contains(QStringLiteral("新しい題")));

        // The paper name is read as in paperNames; A3 is a size, so the report is generated again
        // on A3.
        form->PaperChosen(QStringLiteral("A3"));
        QTRY_VERIFY(form->generationFinished());
        QCOMPARE(report.pageSize.id(), QPageSize::A3);
        // A name that says no size is refused with a word; the report keeps its paper.
        MessageBox::clearShownTexts();
        // This name gives no size, as "16x20" did in paperNames, so it is refused without starting
        // generation.
        form->PaperChosen(QStringLiteral("Roll 16x20"));
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList(QStringLiteral("用紙「Roll 16x20」の大きさが分からないため、用紙を変更できません")));
        QCOMPARE(report.pageSize.id(), QPageSize::A3);
        QVERIFY(form->generationFinished());
        // A size too small for one line is refused; the report keeps its paper.
        report.layout.topMargin = 120;
        MessageBox::clearShownTexts();
        form->PaperChosen(QStringLiteral("PostcardJap"));
        QCOMPARE(MessageBox::shownTexts(), QStringList(QStringLiteral("ペーパーサイズを設定できません")));
        QCOMPARE(report.pageSize.id(), QPageSize::A3);
        QVERIFY(form->generationFinished());
    }

    void messageListPrintsThroughThePreview() {
        ShowMessageList(QStringLiteral("更新済みファイル一覧"),
                        {QStringLiteral("/x/一.txt"), QStringLiteral("/x/二.txt"), QStringLiteral("/x/三.txt")});
        auto* print = child<QToolButton>(MessageListDialog(), "SpeedButton1");
        QVERIFY(print->isEnabled());
        QString text;
        bool closed = false;
        // The print button opens the preview and does not return until it closes, so the checks
        // run in this queued step, which closes it.
        QTimer::singleShot(0, [&] {
            TPrevForm* form = PrevForm();
            QVERIFY(form && form->isVisible());
            QVERIFY(QTest::qWaitFor([form] { return form->generationFinished(); }));
            QCOMPARE(form->windowTitle(), QStringLiteral("更新済みファイル一覧"));
            text = exportedText(form);
            form->Close_Btn->click();
            closed = true;
        });
        print->click();
        // The print command returned only after the preview closed.
        QVERIFY(closed);
        QVERIFY(!PrevForm()->isVisible());
        QVERIFY(text.contains(QStringLiteral("00 /x/一.txt")));
        QVERIFY(text.contains(QStringLiteral("02 /x/三.txt")));
        // The three lines are kept in PrintLines afterwards, while CurrentReport is cleared once
        // the preview has closed.
        QCOMPARE(PrintLines.size(), 3);
        QVERIFY(!CurrentReport);
    }
};

QTEST_MAIN(TestListPrinting)
#include "tst_listprinting.moc"
