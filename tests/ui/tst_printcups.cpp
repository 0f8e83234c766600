#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsPaths.h"
#include "ui/FileDialog.h"
#include "ui/ListPrinting.h"
#include "ui/MessageBox.h"
#include "ui/SharedDialogs.h"
#include "ui/TPrevForm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Printing a list through the system's print path: a private CUPS server (tests/ui/cups-fixture.sh)
// with a cups-pdf printer (its stock PostScript queue), printed without the printer dialog.
class TestPrintCups : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    QTemporaryDir m_files;
    QString m_state;
    QString m_printer;

    static QString readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    static QString spoolFolder() {
        const QString user = qEnvironmentVariable("USER", QStringLiteral("root"));
        return QStringLiteral("/var/spool/cups-pdf/") + user;
    }

    static QStringList spooledPdfs() { return QDir(spoolFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files); }

    static QString run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    static int pdfPages(const QString& path) {
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        for (const QString& line : info.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Pages:")))
                return line.mid(6).trimmed().toInt();
        }
        return -1;
    }

    // The lines of a printed list, joined again from their rows (drawing order: page label and date, the
    // title on the first page, then rows; a row without a line number goes on with the line before).
    static QStringList printedLines(const QString& pdf, QStringList* labels) {
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        static const QRegularExpression numbered(QStringLiteral("^(\\d{2,}) (.*)$"));
        QStringList lines;
        QStringList pageTexts = text.split(QLatin1Char('\f'));
        if (!pageTexts.isEmpty() && pageTexts.last().trimmed().isEmpty())
            pageTexts.removeLast();
        for (qsizetype p = 0; p < pageTexts.size(); ++p) {
            QStringList rows = pageTexts.at(p).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            labels->append(rows.value(0).section(QLatin1Char(' '), 0, 0));
            for (qsizetype r = p == 0 ? 2 : 1; r < rows.size(); ++r) {
                const QRegularExpressionMatch row = numbered.match(rows.at(r));
                if (row.hasMatch() && row.captured(1).toLongLong() == lines.size())
                    lines << row.captured(2);
                else if (!lines.isEmpty())
                    lines.last() += rows.at(r);
                else
                    lines << QStringLiteral("<unexpected row %1>").arg(rows.at(r));
            }
        }
        return lines;
    }

private slots:
    void initTestCase() {
        m_state = qEnvironmentVariable("HOZAMO_CUPS_STATE");
        QVERIFY2(!m_state.isEmpty(), "HOZAMO_CUPS_STATE is not set (run through ctest)");
        const QString skipped = readFile(m_state + QStringLiteral("/skip"));
        if (!skipped.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no CUPS server for the printing test: ") + skipped));
        const QString socket = readFile(m_state + QStringLiteral("/socket"));
        QVERIFY2(!socket.isEmpty(), "the CUPS fixture left no socket");
        // Before the first printer lookup, so the print support talks to the private server only.
        qputenv("CUPS_SERVER", QFile::encodeName(socket));
        m_printer = readFile(m_state + QStringLiteral("/printer"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
        MessageBox::setTestMode(true);
        FileDialog::setTestMode(true);
    }

    void printsWithoutThePrinterDialog() {
        QCOMPARE(QPrinterInfo::defaultPrinterName(), m_printer);
        WriteIniString(Ini::PRINTER::Section, Ini::PRINTER::Setting_Dlg, QStringLiteral("OFF"));
        // The preview window reads the setting when it is made: one kept from an earlier test is made again.
        destroySharedDialogs();
        const QStringList before = spooledPdfs();
        // Kanji that share a glyph with a radical, kana of both widths, full-width symbols, and a line
        // longer than the page is wide.
        QString longLine;
        while (longLine.size() < 400)
            longLine += QStringLiteral("/srv/share/見積書ｱｲｳ_%1").arg(longLine.size());
        const QStringList lines{QStringLiteral("/srv/share/alpha.txt"),
                                QStringLiteral("/srv/share/見積書一覧・人山日月角首長.txt"),
                                QStringLiteral("ひらがなカタカナｶﾀｶﾅﾞ"),
                                QStringLiteral("ＡＢＣ！＃（）［］１／１"),
                                longLine,
                                QStringLiteral("/srv/share/gamma.txt")};
        bool printed = false;
        const QString exported = m_files.filePath(QStringLiteral("exported.pdf"));
        QTimer::singleShot(0, [&] {
            TPrevForm* form = PrevForm();
            QVERIFY(form);
            QVERIFY(QTest::qWaitFor([form] { return form->generationFinished(); }));
            QVERIFY(!form->Print_Dlg->isChecked());
            QVERIFY(!form->Setting_Panel->isHidden());
            QCOMPARE(form->Copies_Edit->value(), 1);
            FileDialog::setNextFileName(exported);
            form->sbPDF->click();
            form->Print_Btn->click();
            printed = true;
            form->Close_Btn->click();
        });
        PreviewLinesReport(QStringLiteral("CUPS print test"), lines);
        QVERIFY(printed);
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(QLatin1Char('|'))));

        // cups-pdf writes the job once its filters have run.
        QString made;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const QString& name : spooledPdfs()) {
                             if (!before.contains(name))
                                 made = name;
                         }
                         return !made.isEmpty();
                     },
                     90000),
                 "no PDF arrived from the CUPS PDF printer");
        const QString path = spoolFolder() + QLatin1Char('/') + made;
        // The file is complete when its size stops changing.
        qint64 size = -1;
        while (QFileInfo(path).size() != size) {
            size = QFileInfo(path).size();
            QTest::qWait(500);
        }
        const QString printedCopy = m_files.filePath(QStringLiteral("printed.pdf"));
        QVERIFY(QFile::copy(path, printedCopy));
        QFile::remove(path);

        // The printed file and the export of the same generation both carry the lines as text.
        QStringList exportedLabels;
        QCOMPARE(printedLines(exported, &exportedLabels), lines);
        QStringList printedLabels;
        const QStringList printedText = printedLines(printedCopy, &printedLabels);
        QCOMPARE(printedText, lines);
        QCOMPARE(pdfPages(printedCopy), pdfPages(exported));
        QCOMPARE(exportedLabels.first(), QStringLiteral("1／%1").arg(pdfPages(exported)));
        // The queue's Ghostscript step (PostScript to PDF) gives the first CJK glyph of a document no
        // character: that is the "／" of the first page label. The numbers are there.
        static const QRegularExpression separator(QStringLiteral("[^0-9]"));
        for (qsizetype i = 0; i < exportedLabels.size(); ++i)
            QCOMPARE(printedLabels.value(i).remove(separator), QString(exportedLabels.at(i)).remove(separator));
    }

    // The queue's paper menu names sizes as CUPS does; each selects that size.
    void paperNamesOfTheQueue_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expected");
        QTest::newRow("US Letter") << "US Letter" << int(QPageSize::Letter);
        QTest::newRow("Envelope #10") << "Envelope #10" << int(QPageSize::Envelope10);
        QTest::newRow("B4 (ISO)") << "B4 (ISO)" << int(QPageSize::B4);
        QTest::newRow("B5 (ISO)") << "B5 (ISO)" << int(QPageSize::B5);
        QTest::newRow("B4 (JIS)") << "B4 (JIS)" << int(QPageSize::JisB4);
        QTest::newRow("A3") << "A3" << int(QPageSize::A3);
    }

    void paperNamesOfTheQueue() {
        QFETCH(QString, name);
        QFETCH(int, expected);
        TQRStringsForm report;
        report.lines = QStringList({QStringLiteral("/srv/share/alpha.txt")});
        TPrevForm* form = prevFormInstance();
        form->preview(&report);
        QVERIFY(QTest::qWaitFor([form] { return form->generationFinished(); }));
        QAction* item = nullptr;
        for (QAction* action : form->Paper_Popup->findChildren<QAction*>()) {
            if (action->text().remove(QLatin1Char('&')) == name)
                item = action;
        }
        if (!item) {
            for (QMenu* column : form->Paper_Popup->findChildren<QMenu*>()) {
                for (QAction* action : column->actions()) {
                    if (action->text().remove(QLatin1Char('&')) == name)
                        item = action;
                }
            }
        }
        QVERIFY2(item, qPrintable(name + QStringLiteral(" is not in the paper menu")));
        MessageBox::clearShownTexts();
        item->trigger();
        QVERIFY(QTest::qWaitFor([form] { return form->generationFinished(); }));
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(QLatin1Char('|'))));
        const QSizeF got = report.pageSize.size(QPageSize::Millimeter);
        const QSizeF want = QPageSize(QPageSize::PageSizeId(expected)).size(QPageSize::Millimeter);
        QVERIFY2(std::abs(got.width() - want.width()) < 1 && std::abs(got.height() - want.height()) < 1,
                 qPrintable(QStringLiteral("%1 x %2 mm").arg(got.width()).arg(got.height())));
        form->close();
    }
};

QTEST_MAIN(TestPrintCups)
#include "tst_printcups.moc"
