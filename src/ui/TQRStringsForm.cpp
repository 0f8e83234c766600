#include "ui/TQRStringsForm.h"

#include "ui/ReportPaper.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <cmath>

namespace {

// Painting units: hundredths of a millimetre.
constexpr double kUnitsPerMM = 100.0;
constexpr double kTitleBandMM = 22.0;
constexpr double kLabelRowMM = 7.0;
constexpr double kTitleRowMM = 11.0;
constexpr double kMinTextWidthMM = 10.0;
const char* const kFileFormat = "Hozamo report";
constexpr int kFileVersion = 1;
// Larger values cannot be meant; they would only make pages without room.
constexpr double kMaxLengthMM = 1000.0;

QString firstInstalled(const QStringList& families) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : families) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return families.first();
}

// Kanji that the report fonts lack come from a font that also keeps radicals and ideographs apart.
const QString kFallbackFamily = QStringLiteral("HanaMinA");

QFont reportFont(const QString& family, double points) {
    QFont font(family);
    if (QFontDatabase::hasFamily(kFallbackFamily))
        font.setFamilies({family, kFallbackFamily});
    // Pixel sizes are in painting units, so the text scales with the page on every device.
    font.setPixelSize(qRound(points / 72.0 * 25.4 * kUnitsPerMM));
    font.setHintingPreference(QFont::PreferNoHinting);
    // Shaping swaps in alternate digit glyphs ("00") that have no character code, so a PDF's text
    // would lose them; plain character-to-glyph mapping keeps every glyph readable.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QRectF unitsRect(double leftMM, double topMM, double widthMM, double heightMM) {
    return QRectF(leftMM * kUnitsPerMM, topMM * kUnitsPerMM, widthMM * kUnitsPerMM, heightMM * kUnitsPerMM);
}

int linesIn(double heightMM, double detailMM) {
    if (detailMM <= 0)
        return 0;
    return int(std::floor(heightMM / detailMM + 1e-9));
}

bool readNumber(const QJsonObject& object, const char* key, double low, double high, double& value) {
    const QJsonValue item = object.value(QLatin1String(key));
    if (!item.isDouble())
        return false;
    value = item.toDouble();
    return std::isfinite(value) && value >= low && value <= high;
}

} // namespace

// PDF text maps each glyph back to the lowest character that shows it. Fonts that draw a kanji and its
// radical (一 U+4E00, ⼀ U+2F00) or "／" and "∕" with one glyph make a PDF read "⼀" and "∕"; the BIZ UD
// fonts give each its own glyph, so they come first.
QString reportMinchoFamily() {
    static const QString family = firstInstalled({QStringLiteral("BIZ UDMincho"), QStringLiteral("Noto Serif CJK JP"),
                                                  QStringLiteral("IPAMincho"), QStringLiteral("Noto Serif CJK")});
    return family;
}

QString reportGothicFamily() {
    static const QString family = firstInstalled({QStringLiteral("BIZ UDGothic"), QStringLiteral("Noto Sans CJK JP"),
                                                  QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK")});
    return family;
}

QString reportLineNumber(qsizetype index) {
    return QString::asprintf("%.2lld", static_cast<long long>(index)) + QLatin1Char(' ');
}

TQRStringsForm::TQRStringsForm() : layout(defaultLayout()) {}

ReportLayout TQRStringsForm::defaultLayout() {
    ReportLayout result;
    result.topMargin = 15.0;
    result.bottomMargin = 15.0;
    result.leftMargin = 20.0;
    result.rightMargin = 15.0;
    result.detailHeight = 6.0;
    result.columns = 1;
    result.orientation = QPageLayout::Portrait;
    return result;
}

QSizeF TQRStringsForm::paperSizeMM() const {
    const QSizeF size = pageSize.size(QPageSize::Millimeter);
    return layout.orientation == QPageLayout::Landscape ? size.transposed() : size;
}

QPageLayout TQRStringsForm::pageLayout() const {
    return QPageLayout(pageSize, layout.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool TQRStringsForm::fits(const QPageSize& size, const ReportLayout& layout) {
    if (!size.isValid())
        return false;
    QSizeF paper = size.size(QPageSize::Millimeter);
    if (layout.orientation == QPageLayout::Landscape)
        paper = paper.transposed();
    const double height = paper.height() - layout.topMargin - layout.bottomMargin;
    return linesIn(height - kTitleBandMM, layout.detailHeight) >= 1 &&
           paper.width() - layout.leftMargin - layout.rightMargin >= kMinTextWidthMM;
}

int TQRStringsForm::firstPageRows() const {
    const double height = paperSizeMM().height() - layout.topMargin - layout.bottomMargin - kTitleBandMM;
    return std::max(1, linesIn(height, layout.detailHeight));
}

int TQRStringsForm::otherPageRows() const {
    const double height = paperSizeMM().height() - layout.topMargin - layout.bottomMargin - kLabelRowMM;
    return std::max(1, linesIn(height, layout.detailHeight));
}

void TQRStringsForm::generate() {
    if (!m_keepStamp)
        m_printedAt = QDateTime::currentDateTime();
    m_keepStamp = false;
    layOutRows();
    const qsizetype first = firstPageRows();
    const qsizetype other = otherPageRows();
    const qsizetype count = m_rows.size();
    m_pageCount = count <= first ? 1 : int(1 + (count - first + other - 1) / other);
    m_generated = true;
}

void TQRStringsForm::layOutRows() {
    m_rows.clear();
    m_rows.reserve(lines.size());
    const QFontMetricsF metrics(reportFont(reportMinchoFamily(), 11));
    const double width = (paperSizeMM().width() - layout.leftMargin - layout.rightMargin) * kUnitsPerMM;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString& line = lines.at(index);
        // Following rows start under the text, so the row's room is the same for all of them.
        const double room = width - metrics.horizontalAdvance(reportLineNumber(index));
        if (metrics.horizontalAdvance(line) <= room) {
            m_rows.append({index, 0, line.size()});
            continue;
        }
        // Rows break between characters as the user sees them, never inside a surrogate pair or a
        // combining sequence.
        QList<qsizetype> breaks;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
            breaks.append(at);
        qsizetype start = 0;
        qsizetype next = 0; // index into breaks of the first boundary after start
        while (start < line.size()) {
            // The longest run from start that fits, found by halving: widths grow with length.
            qsizetype low = next;
            qsizetype high = breaks.size() - 1;
            qsizetype fitting = next; // at least one character a row, however narrow the page
            while (low <= high) {
                const qsizetype middle = (low + high) / 2;
                if (metrics.horizontalAdvance(line.mid(start, breaks.at(middle) - start)) <= room) {
                    fitting = middle;
                    low = middle + 1;
                } else {
                    high = middle - 1;
                }
            }
            // A path reads better broken after a folder separator near the row's end.
            qsizetype end = breaks.at(fitting);
            if (end < line.size()) {
                for (qsizetype k = fitting; k > next && breaks.at(k) - start > (end - start) * 2 / 3; --k) {
                    const QChar before = line.at(breaks.at(k) - 1);
                    if (before == QLatin1Char('/') || before == QLatin1Char('\\')) {
                        fitting = k;
                        end = breaks.at(k);
                        break;
                    }
                }
            }
            m_rows.append({index, start, end - start});
            start = end;
            next = fitting + 1;
        }
        if (line.isEmpty())
            m_rows.append({index, 0, 0});
    }
}

void TQRStringsForm::paintPage(QPainter& painter, int page) const {
    const QSizeF paper = paperSizeMM();
    const double left = layout.leftMargin;
    const double width = paper.width() - layout.leftMargin - layout.rightMargin;
    double y = layout.topMargin;
    qsizetype firstRow = 0;
    qsizetype rowCount = firstPageRows();

    painter.save();
    painter.setPen(Qt::black);
    const QFont mincho = reportFont(reportMinchoFamily(), 11);
    // Every page says which of how many it is.
    painter.setFont(mincho);
    painter.drawText(unitsRect(left, y, width / 2, kLabelRowMM), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1／%2").arg(page + 1).arg(m_pageCount));
    painter.drawText(unitsRect(left + width / 2, y, width / 2, kLabelRowMM), Qt::AlignRight | Qt::AlignVCenter,
                     m_printedAt.toString(QStringLiteral("yyyy/MM/dd H:mm:ss")));
    if (page == 0) {
        const QFont gothic = reportFont(reportGothicFamily(), 16);
        painter.setFont(gothic);
        const QRectF titleRect = unitsRect(left, y + kLabelRowMM, width, kTitleRowMM);
        const QString shown = QFontMetricsF(gothic).elidedText(title, Qt::ElideRight, titleRect.width());
        painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter, shown);
        y += kTitleBandMM;
    } else {
        firstRow = firstPageRows() + qsizetype(page - 1) * otherPageRows();
        rowCount = otherPageRows();
        y += kLabelRowMM;
    }
    painter.setFont(mincho);
    const QFontMetricsF metrics(mincho);
    const qsizetype end = std::min(m_rows.size(), firstRow + rowCount);
    for (qsizetype i = firstRow; i < end; ++i) {
        const Row& row = m_rows.at(i);
        const QString number = reportLineNumber(row.line);
        const QString part = lines.at(row.line).mid(row.start, row.length);
        const double indent = row.start == 0 ? 0 : metrics.horizontalAdvance(number) / kUnitsPerMM;
        // Rows were measured to fit; no clipping, so rounding never shaves a glyph.
        painter.drawText(unitsRect(left + indent, y, width - indent, layout.detailHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                         row.start == 0 ? number + part : part);
        y += layout.detailHeight;
    }
    painter.restore();
}

bool TQRStringsForm::drawPages(QPagedPaintDevice& device, double dotsPerMM, int first, int last, int copies) const {
    first = std::clamp(first, 1, m_pageCount);
    last = std::clamp(last, first, m_pageCount);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double scale = dotsPerMM / kUnitsPerMM;
    bool firstSheet = true;
    for (int copy = 0; copy < std::max(1, copies); ++copy) {
        for (int page = first; page <= last; ++page) {
            if (!firstSheet && !device.newPage()) {
                painter.end();
                return false;
            }
            firstSheet = false;
            painter.resetTransform();
            painter.scale(scale, scale);
            paintPage(painter, page - 1);
        }
    }
    return painter.end();
}

namespace {

// The print support's key for the CUPS job options (a list of option, value pairs).
const auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// A queue that takes PostScript (a PDF printer, many laser printers) turns the job into PostScript with
// the default converter, which drops the fonts' character codes: a PDF printer's file then has no text.
// Converted with pdftocairo, the text stays. Queues without that filter ignore the option.
void keepTextThroughPostScript(QPrinter& printer) {
    QPrintEngine* engine = printer.printEngine();
    if (!engine || printer.outputFormat() != QPrinter::NativeFormat)
        return;
    QStringList options = engine->property(kCupsOptions).toStringList();
    const QString renderer = QStringLiteral("pdftops-renderer");
    const qsizetype at = options.indexOf(renderer);
    if (at >= 0 && at % 2 == 0 && at + 1 < options.size())
        return; // chosen in the printer dialog
    options << renderer << QStringLiteral("pdftocairo");
    engine->setProperty(kCupsOptions, options);
}

} // namespace

bool TQRStringsForm::printTo(QPrinter& printer, int first, int last, int copies) const {
    printer.setFullPage(true);
    keepTextThroughPostScript(printer);
    printer.setPageLayout(pageLayout());
    printer.setPaperSource(printerSourceFromBin(paperSource));
    int drawnCopies = 1;
    if (printer.outputFormat() == QPrinter::NativeFormat && printer.supportsMultipleCopies()) {
        printer.setCopyCount(std::max(1, copies));
    } else {
        printer.setCopyCount(1);
        drawnCopies = std::max(1, copies);
    }
    return drawPages(printer, printer.resolution() / 25.4, first, last, drawnCopies);
}

bool TQRStringsForm::exportPdf(const QString& path, QString* error) const {
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Hozamo"));
    writer.setResolution(1200);
    writer.setPageLayout(pageLayout());
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!drawPages(writer, writer.resolution() / 25.4, 1, m_pageCount, 1)) {
        if (error)
            *error = QStringLiteral("%1 に書き込めません").arg(path);
        return false;
    }
    return true;
}

bool TQRStringsForm::save(const QString& path, QString* error) const {
    QJsonObject root;
    root.insert(QStringLiteral("format"), QLatin1String(kFileFormat));
    root.insert(QStringLiteral("version"), kFileVersion);
    root.insert(QStringLiteral("title"), title);
    root.insert(QStringLiteral("lines"), QJsonArray::fromStringList(lines));
    const QSizeF size = pageSize.size(QPageSize::Millimeter);
    root.insert(QStringLiteral("paperWidth"), size.width());
    root.insert(QStringLiteral("paperHeight"), size.height());
    root.insert(QStringLiteral("landscape"), layout.orientation == QPageLayout::Landscape);
    root.insert(QStringLiteral("topMargin"), layout.topMargin);
    root.insert(QStringLiteral("bottomMargin"), layout.bottomMargin);
    root.insert(QStringLiteral("leftMargin"), layout.leftMargin);
    root.insert(QStringLiteral("rightMargin"), layout.rightMargin);
    root.insert(QStringLiteral("detailHeight"), layout.detailHeight);
    root.insert(QStringLiteral("paperSource"), paperSource);
    root.insert(QStringLiteral("printedAt"), m_printedAt.toString(Qt::ISODate));
    // Read by earlier versions; the label now shows the page count of each generation.
    root.insert(QStringLiteral("labelTotal"), std::max(1, m_pageCount));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1 に書き込めません\r\n%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool TQRStringsForm::load(const QString& path, QString* error) {
    const QString damaged = QStringLiteral("%1\r\nはレポートファイルとして読み込めません").arg(path);
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1 を開けません\r\n%2").arg(path, file.errorString()));
    // A report of any list the program makes is far smaller; a larger file is not read at all.
    if (file.size() > MaxReportFileBytes)
        return fail(damaged);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(damaged);
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kFileFormat) ||
        root.value(QStringLiteral("version")).toInt() != kFileVersion)
        return fail(damaged);

    const QJsonValue titleValue = root.value(QStringLiteral("title"));
    const QJsonValue linesValue = root.value(QStringLiteral("lines"));
    if (!titleValue.isString() || !linesValue.isArray())
        return fail(damaged);
    QStringList readLines;
    for (const QJsonValue& line : linesValue.toArray()) {
        if (!line.isString())
            return fail(damaged);
        readLines.append(line.toString());
    }
    ReportLayout readLayout = defaultLayout();
    double width = 0;
    double height = 0;
    double source = 0;
    double total = 0;
    const QJsonValue landscape = root.value(QStringLiteral("landscape"));
    if (!readNumber(root, "paperWidth", 1, kMaxLengthMM, width) ||
        !readNumber(root, "paperHeight", 1, kMaxLengthMM, height) ||
        !readNumber(root, "topMargin", 0, kMaxLengthMM, readLayout.topMargin) ||
        !readNumber(root, "bottomMargin", 0, kMaxLengthMM, readLayout.bottomMargin) ||
        !readNumber(root, "leftMargin", 0, kMaxLengthMM, readLayout.leftMargin) ||
        !readNumber(root, "rightMargin", 0, kMaxLengthMM, readLayout.rightMargin) ||
        !readNumber(root, "detailHeight", 0.1, kMaxLengthMM, readLayout.detailHeight) ||
        !readNumber(root, "paperSource", BinFirst, BinLast, source) || !readNumber(root, "labelTotal", 1, 1e9, total) ||
        !landscape.isBool())
        return fail(damaged);
    readLayout.orientation = landscape.toBool() ? QPageLayout::Landscape : QPageLayout::Portrait;
    const QDateTime stamp = QDateTime::fromString(root.value(QStringLiteral("printedAt")).toString(), Qt::ISODate);
    const QPageSize readSize(QSizeF(width, height), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    if (!stamp.isValid() || !fits(readSize, readLayout))
        return fail(damaged);

    title = titleValue.toString();
    lines = readLines;
    pageSize = readSize;
    layout = readLayout;
    paperSource = int(source);
    m_printedAt = stamp;
    m_keepStamp = true;
    m_generated = false;
    return true;
}
