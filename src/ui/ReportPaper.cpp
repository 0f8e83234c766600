/*
 * Translates printer paper names to page sizes, and the paper-source menu's numbers to Qt paper
 * sources and back. A paper name goes through three tests in turn: ISO B names, then substrings in
 * a fixed order, then whole-name matches, with "Custom" keeping the current size. Bin numbers map
 * both ways through one table searched from the top, so when two Qt sources are equal, the earlier
 * bin wins.
 */
#include "ui/ReportPaper.h"

#include <QList>
#include <utility>

std::optional<QPageSize> paperSizeFromName(const QString& name, const QPageSize& currentSize) {
    // Printers name the ISO B sizes "B4 (ISO)" or "ISOB4"; a plain B4 or B5 is the Japanese size.
    if (name.contains(QLatin1String("ISO"), Qt::CaseInsensitive)) {
        if (name.contains(QLatin1String("B4")))
            return QPageSize(QPageSize::B4);
        if (name.contains(QLatin1String("B5")))
            return QPageSize(QPageSize::B5);
    }
    // Tested in this order as case-sensitive substrings, the first hit winning: "B5 (JIS)" gives
    // JisB5, and "A3/A4" gives A3.
    static const QList<std::pair<QString, QPageSize::PageSizeId>> contained{
        {QStringLiteral("A3"), QPageSize::A3},    {QStringLiteral("A4"), QPageSize::A4},
        {QStringLiteral("A5"), QPageSize::A5},    {QStringLiteral("B4"), QPageSize::JisB4},
        {QStringLiteral("B5"), QPageSize::JisB5}, {QStringLiteral("PostcardJap"), QPageSize::Postcard},
    };
    for (const auto& [part, id] : contained) {
        if (name.contains(part))
            return QPageSize(id);
    }
    // The driver names, then the names CUPS printers give the same sizes.
    static const QList<std::pair<QString, QPageSize::PageSizeId>> exact{
        {QStringLiteral("Letter"), QPageSize::Letter},
        {QStringLiteral("LetterSmall"), QPageSize::LetterSmall},
        {QStringLiteral("Tabloid"), QPageSize::Tabloid},
        {QStringLiteral("Ledger"), QPageSize::Ledger},
        {QStringLiteral("Statement"), QPageSize::Statement},
        {QStringLiteral("Executive"), QPageSize::Executive},
        {QStringLiteral("A4Small"), QPageSize::A4Small},
        {QStringLiteral("Folio"), QPageSize::Folio},
        {QStringLiteral("Quarto"), QPageSize::Quarto},
        {QStringLiteral("qr10X14"), QPageSize::Imperial10x14},
        {QStringLiteral("qr11X17"), QPageSize::Tabloid},
        {QStringLiteral("Note"), QPageSize::Note},
        {QStringLiteral("Env9"), QPageSize::Envelope9},
        {QStringLiteral("Env10"), QPageSize::Envelope10},
        {QStringLiteral("Env11"), QPageSize::Envelope11},
        {QStringLiteral("Env12"), QPageSize::Envelope12},
        {QStringLiteral("Env14"), QPageSize::Envelope14},
        {QStringLiteral("CSheet"), QPageSize::AnsiC},
        {QStringLiteral("DSheet"), QPageSize::AnsiD},
        {QStringLiteral("ESheet"), QPageSize::AnsiE},
        {QStringLiteral("US Letter"), QPageSize::Letter},
        {QStringLiteral("US Legal"), QPageSize::Legal},
        {QStringLiteral("Legal"), QPageSize::Legal},
        {QStringLiteral("Envelope #9"), QPageSize::Envelope9},
        {QStringLiteral("Envelope #10"), QPageSize::Envelope10},
        {QStringLiteral("Envelope #11"), QPageSize::Envelope11},
        {QStringLiteral("Envelope #12"), QPageSize::Envelope12},
        {QStringLiteral("Envelope #14"), QPageSize::Envelope14},
        {QStringLiteral("Envelope DL"), QPageSize::EnvelopeDL},
        {QStringLiteral("Envelope C5"), QPageSize::EnvelopeC5},
        {QStringLiteral("Envelope Monarch"), QPageSize::EnvelopeMonarch},
        {QStringLiteral("ANSI A"), QPageSize::Letter},
        {QStringLiteral("ANSI B"), QPageSize::Tabloid},
        {QStringLiteral("ANSI C"), QPageSize::AnsiC},
        {QStringLiteral("ANSI D"), QPageSize::AnsiD},
        {QStringLiteral("ANSI E"), QPageSize::AnsiE},
    };
    // Only whole, case-sensitive matches count, so "letter" or "Letter " gives nothing.
    for (const auto& [text, id] : exact) {
        if (name == text)
            return QPageSize(id);
    }
    // Custom returns the size passed in unchanged, so the current size stays selected.
    if (name == QLatin1String("Custom"))
        return currentSize;
    // An unknown name gives no value, leaving the choice of size to the caller.
    return std::nullopt;
}

const QList<BinMenuEntry>& binMenuEntries() {
    // The menu offers eight of the sources; each number is a ReportBin value, so a caption maps to
    // a paper source through printerSourceFromBin.
    static const QList<BinMenuEntry> entries{
        {"First", BinFirst},   {"Upper", BinUpper}, {"Lower", BinLower},       {"Middle", BinMiddle},
        {"Manual", BinManual}, {"Auto", BinAuto},   {"Cassette", BinCassette}, {"Last", BinLast},
    };
    return entries;
}

namespace {

// One row per ReportBin value, shared by both lookups; the row order matters only for
// binFromPrinterSource.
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

// A number not in the table, such as -1 or 14, gives Auto.
QPrinter::PaperSource printerSourceFromBin(int bin) {
    for (const auto& [number, source] : binSources()) {
        if (number == bin)
            return source;
    }
    return QPrinter::Auto;
}

// The menu choice Upper reads back as BinFirst: printerSourceFromBin(BinUpper) gives Upper, which
// equals OnlyOne, found first at BinFirst. A source in no row gives BinAuto.
int binFromPrinterSource(QPrinter::PaperSource source) {
    // OnlyOne and Upper are one value; the first entry names it.
    for (const auto& [number, printerSource] : binSources()) {
        if (printerSource == source)
            return number;
    }
    return BinAuto;
}
