#include "ui/TQRStringsForm.h"

#include "ui/ReportPaper.h"

#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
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

QFont reportFont(const QString& family, double points) {
    QFont font(family);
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

QString ReportMinchoFamily() {
    static const QString family = firstInstalled(
        {QStringLiteral("Noto Serif CJK JP"), QStringLiteral("IPAMincho"), QStringLiteral("Noto Serif CJK")});
    return family;
}

QString ReportGothicFamily() {
    static const QString family = firstInstalled(
        {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK")});
    return family;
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

int TQRStringsForm::firstPageLines() const {
    const double height = paperSizeMM().height() - layout.topMargin - layout.bottomMargin - kTitleBandMM;
    return std::max(1, linesIn(height, layout.detailHeight));
}

int TQRStringsForm::otherPageLines() const {
    const double height = paperSizeMM().height() - layout.topMargin - layout.bottomMargin;
    return std::max(1, linesIn(height, layout.detailHeight));
}

void TQRStringsForm::generate(int total) {
    if (!m_keepStamp) {
        m_printedAt = QDateTime::currentDateTime();
        m_labelTotal = total;
    }
    m_keepStamp = false;
    const qsizetype first = firstPageLines();
    const qsizetype other = otherPageLines();
    const qsizetype count = lines.size();
    m_pageCount = count <= first ? 1 : int(1 + (count - first + other - 1) / other);
    m_generated = true;
}

void TQRStringsForm::paintPage(QPainter& painter, int page) const {
    const QSizeF paper = paperSizeMM();
    const double left = layout.leftMargin;
    const double width = paper.width() - layout.leftMargin - layout.rightMargin;
    double y = layout.topMargin;
    qsizetype firstLine = 0;
    qsizetype lineCount = firstPageLines();

    painter.save();
    painter.setPen(Qt::black);
    if (page == 0) {
        const QFont mincho = reportFont(ReportMinchoFamily(), 11);
        painter.setFont(mincho);
        painter.drawText(unitsRect(left, y, width / 2, kLabelRowMM), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1／%2").arg(page + 1).arg(m_labelTotal));
        painter.drawText(unitsRect(left + width / 2, y, width / 2, kLabelRowMM), Qt::AlignRight | Qt::AlignVCenter,
                         m_printedAt.toString(QStringLiteral("yyyy/MM/dd H:mm:ss")));
        painter.setFont(reportFont(ReportGothicFamily(), 16));
        painter.drawText(unitsRect(left, y + kLabelRowMM, width, kTitleRowMM), Qt::AlignHCenter | Qt::AlignVCenter,
                         title);
        y += kTitleBandMM;
    } else {
        firstLine = firstPageLines() + qsizetype(page - 1) * otherPageLines();
        lineCount = otherPageLines();
    }
    painter.setFont(reportFont(ReportMinchoFamily(), 11));
    const qsizetype end = std::min(lines.size(), firstLine + lineCount);
    for (qsizetype i = firstLine; i < end; ++i) {
        const QString text = QString::asprintf("%.2lld", static_cast<long long>(i)) + QLatin1Char(' ') + lines.at(i);
        painter.drawText(unitsRect(left, y, width, layout.detailHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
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

bool TQRStringsForm::printTo(QPrinter& printer, int first, int last, int copies) const {
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout());
    printer.setPaperSource(PrinterSourceFromBin(paperSource));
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
    root.insert(QStringLiteral("labelTotal"), m_labelTotal);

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
    m_labelTotal = int(total);
    m_keepStamp = true;
    m_generated = false;
    return true;
}
