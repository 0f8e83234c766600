// Comma text: any text splits without error, and the comma text of a list splits back into that list
// wherever the reading rules can hold it.

#include "FuzzCheck.h"
#include "settings/CommaText.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList items = splitCommaText(text);
    (void)commaTextOfLines(items);
    (void)unquotedCommaText(items);

    // The reader drops blanks around unquoted items and ends at a NUL; an item with a blank is quoted, so
    // only a NUL (which no path holds) and the one-empty-item list (written as nothing) cannot come back.
    QStringList list = text.split(QChar(2));
    for (QString& item : list)
        item.remove(QChar(0));
    if (list.size() == 1 && list.front().isEmpty())
        return 0;
    const QStringList back = splitCommaText(commaText(list));
    if (back != list) {
        std::fprintf(stderr, "list:  %s\nback:  %s\n", qPrintable(list.join(u'|')), qPrintable(back.join(u'|')));
        FUZZ_CHECK(false, "comma text splits back into its list");
    }
    return 0;
}
