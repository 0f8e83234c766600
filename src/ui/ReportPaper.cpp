#include "ui/ReportPaper.h"

#include <QList>
#include <utility>

QPageSize PaperSizeFromName(const QString& name, const QPageSize& currentSize, const QPageSize& defaultSize) {
    // B4 and B5 are the Japanese sizes; "B4ISO" names the ISO one.
    static const QList<std::pair<QString, QPageSize::PageSizeId>> contained{
        {QStringLiteral("A3"), QPageSize::A3},
        {QStringLiteral("A4"), QPageSize::A4},
        {QStringLiteral("A5"), QPageSize::A5},
        {QStringLiteral("B4ISO"), QPageSize::B4},
        {QStringLiteral("B4"), QPageSize::JisB4},
        {QStringLiteral("B5"), QPageSize::JisB5},
        {QStringLiteral("PostcardJap"), QPageSize::Postcard},
    };
    for (const auto& [part, id] : contained) {
        if (name.contains(part))
            return QPageSize(id);
    }
    static const QList<std::pair<QString, QPageSize::PageSizeId>> exact{
        {QStringLiteral("Letter"), QPageSize::Letter},       {QStringLiteral("LetterSmall"), QPageSize::LetterSmall},
        {QStringLiteral("Tabloid"), QPageSize::Tabloid},     {QStringLiteral("Ledger"), QPageSize::Ledger},
        {QStringLiteral("Statement"), QPageSize::Statement}, {QStringLiteral("Executive"), QPageSize::Executive},
        {QStringLiteral("A4Small"), QPageSize::A4Small},     {QStringLiteral("Folio"), QPageSize::Folio},
        {QStringLiteral("Quarto"), QPageSize::Quarto},       {QStringLiteral("qr10X14"), QPageSize::Imperial10x14},
        {QStringLiteral("qr11X17"), QPageSize::Tabloid},     {QStringLiteral("Note"), QPageSize::Note},
        {QStringLiteral("Env9"), QPageSize::Envelope9},      {QStringLiteral("Env10"), QPageSize::Envelope10},
        {QStringLiteral("Env11"), QPageSize::Envelope11},    {QStringLiteral("Env12"), QPageSize::Envelope12},
        {QStringLiteral("Env14"), QPageSize::Envelope14},    {QStringLiteral("CSheet"), QPageSize::AnsiC},
        {QStringLiteral("DSheet"), QPageSize::AnsiD},        {QStringLiteral("ESheet"), QPageSize::AnsiE},
    };
    for (const auto& [text, id] : exact) {
        if (name == text)
            return QPageSize(id);
    }
    if (name == QLatin1String("Custom"))
        return currentSize;
    return defaultSize;
}

const QList<BinMenuEntry>& BinMenuEntries() {
    static const QList<BinMenuEntry> entries{
        {"First", BinFirst},   {"Upper", BinUpper}, {"Lower", BinLower},       {"Middle", BinMiddle},
        {"Manual", BinManual}, {"Auto", BinAuto},   {"Cassette", BinCassette}, {"Last", BinLast},
    };
    return entries;
}

namespace {

const QList<std::pair<int, QPrinter::PaperSource>>& binSources() {
    static const QList<std::pair<int, QPrinter::PaperSource>> table{
        {BinFirst, QPrinter::OnlyOne},
        {BinUpper, QPrinter::Upper},
        {BinLower, QPrinter::Lower},
        {BinMiddle, QPrinter::Middle},
        {BinManual, QPrinter::Manual},
        {BinEnvelope, QPrinter::Envelope},
        {BinEnvManual, QPrinter::EnvelopeManual},
        {BinAuto, QPrinter::Auto},
        {BinTractor, QPrinter::Tractor},
        {BinSmallFormat, QPrinter::SmallFormat},
        {BinLargeFormat, QPrinter::LargeFormat},
        {BinLargeCapacity, QPrinter::LargeCapacity},
        {BinCassette, QPrinter::Cassette},
        {BinLast, QPrinter::LastPaperSource},
    };
    return table;
}

} // namespace

QPrinter::PaperSource PrinterSourceFromBin(int bin) {
    for (const auto& [number, source] : binSources()) {
        if (number == bin)
            return source;
    }
    return QPrinter::Auto;
}

int BinFromPrinterSource(QPrinter::PaperSource source) {
    // OnlyOne and Upper are one value; the first entry names it.
    for (const auto& [number, printerSource] : binSources()) {
        if (printerSource == source)
            return number;
    }
    return BinAuto;
}
