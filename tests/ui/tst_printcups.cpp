#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsPaths.h"
#include "ui/FileDialog.h"
#include "ui/ListPrinting.h"
#include "ui/MessageBox.h"
#include "ui/TPrevForm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPrinterInfo>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Printing a list through the system's print path: a private CUPS server (tests/ui/cups-fixture.sh)
// with a cups-pdf printer, printed without the printer dialog.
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

    static QString pdfText(const QString& path) {
        return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    }

    static int pdfPages(const QString& path) {
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        for (const QString& line : info.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Pages:")))
                return line.mid(6).trimmed().toInt();
        }
        return -1;
    }

    QImage rasterised(const QString& pdf) {
        const QString stem = pdf + QStringLiteral(".page");
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"),
                                         QStringLiteral("-singlefile"), pdf, stem});
        return QImage(stem + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
    }

    // The bands of text on a page, top to bottom: each band's rows and the horizontal extent of its ink.
    static QList<QRect> textBands(const QImage& page) {
        QList<QRect> bands;
        bool inBand = false;
        for (int y = 0; y < page.height(); ++y) {
            int left = page.width();
            int right = -1;
            for (int x = 0; x < page.width(); ++x) {
                if (qGray(page.pixel(x, y)) < 160) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
            if (right < 0) {
                inBand = false;
                continue;
            }
            if (!inBand)
                bands.append(QRect(QPoint(left, y), QPoint(right, y)));
            QRect& band = bands.last();
            band.setLeft(std::min(band.left(), left));
            band.setRight(std::max(band.right(), right));
            band.setBottom(y);
            inBand = true;
        }
        return bands;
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
        QVERIFY(ResolveSettingsPaths());
        MessageBox::setTestMode(true);
        FileDialog::setTestMode(true);
    }

    void printsWithoutThePrinterDialog() {
        QCOMPARE(QPrinterInfo::defaultPrinterName(), m_printer);
        WriteIniString(Ini::PRINTER::Section, Ini::PRINTER::Setting_Dlg, QStringLiteral("OFF"));
        const QStringList before = spooledPdfs();
        const QStringList lines{QStringLiteral("/srv/share/alpha.txt"), QStringLiteral("/srv/share/beta.txt"),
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

        // The export of the same generation carries the lines as text.
        const QString text = pdfText(exported);
        QVERIFY2(text.contains(QStringLiteral("00 /srv/share/alpha.txt")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("01 /srv/share/beta.txt")));
        QVERIFY(text.contains(QStringLiteral("02 /srv/share/gamma.txt")));
        // The printer's PDF went through PostScript, which drops the fonts' character codes: it must
        // show the same page as the export.
        QCOMPARE(pdfPages(printedCopy), 1);
        const QImage printedPage = rasterised(printedCopy);
        const QImage exportedPage = rasterised(exported);
        QVERIFY(!printedPage.isNull());
        QCOMPARE(printedPage.size(), exportedPage.size());
        // Page label and date, title, three lines; each where the export has it (within about 2 mm).
        const QList<QRect> printedBands = textBands(printedPage);
        const QList<QRect> exportedBands = textBands(exportedPage);
        QCOMPARE(exportedBands.size(), 5);
        QCOMPARE(printedBands.size(), exportedBands.size());
        for (qsizetype i = 0; i < printedBands.size(); ++i) {
            const QRect p = printedBands.at(i);
            const QRect e = exportedBands.at(i);
            QVERIFY2(std::abs(p.left() - e.left()) <= 4 && std::abs(p.right() - e.right()) <= 4 &&
                         std::abs(p.center().y() - e.center().y()) <= 4,
                     qPrintable(QStringLiteral("band %1: printed %2,%3-%4,%5 exported %6,%7-%8,%9")
                                    .arg(i)
                                    .arg(p.left())
                                    .arg(p.top())
                                    .arg(p.right())
                                    .arg(p.bottom())
                                    .arg(e.left())
                                    .arg(e.top())
                                    .arg(e.right())
                                    .arg(e.bottom())));
        }
    }
};

QTEST_MAIN(TestPrintCups)
#include "tst_printcups.moc"
