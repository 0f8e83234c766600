/*
 * Small independent helpers for the windows: a file's size, the version text, amount formatting,
 * where a folder dialog opens and the conversion of pipe-separated file filters into Qt name
 * filters.
 */
#include "ui/SmallHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

qint64 FileSizeOf(const QString& fileName) {
    if (fileName.isEmpty())
        return -1;
    // A relative name is resolved against the current directory; a directory answers 0 before the
    // existence check.
    const QFileInfo info(QDir::current().absoluteFilePath(fileName));
    if (info.isDir())
        return 0;
    if (!info.exists())
        return -1;
    return info.size();
}

QString GetFileVersionText() {
    // The version is a macro defined when the program is built.
    return QStringLiteral(HOZAMO_VERSION);
}

QString FormatAmount(int width, double value, const QLocale& locale) {
    // Some locales write negative amounts in accounting brackets; a plain minus sign reads better.
    QString text = locale.toCurrencyString(std::abs(value));
    const QString symbol = locale.currencySymbol();
    if (!symbol.isEmpty()) {
        const qsizetype at = text.indexOf(symbol);
        if (at >= 0) {
            text.remove(at, symbol.size());
            // Some locales separate the sign from the number by a (no-break) space.
            auto isGap = [](QChar c) { return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F); };
            // Only one gap character next to the removed symbol is dropped, the one after it in
            // preference to the one before.
            if (at < text.size() && isGap(text.at(at)))
                text.remove(at, 1);
            else if (at > 0 && isGap(text.at(at - 1)))
                text.remove(at - 1, 1);
        }
    }
    text = text.trimmed();
    // A text equal to the locale's plain zero gets no minus sign.
    if (value < 0 && text != locale.toString(0))
        text.prepend(locale.negativeSign());
    if (width > 0 && text.size() < width)
        text = QString(width - text.size(), QLatin1Char(' ')) + text;
    return text;
}

QPoint folderDialogPosition(const QRect& screen, const QSize& size, int x, int y) {
    if (x == 0 || y == 0) {
        x = screen.x() + (screen.width() - size.width()) / 2;
        y = screen.y() + (screen.height() - size.height()) / 2;
    }
    // Clamped so the dialog lies on the screen; one larger than the screen goes to its left or top
    // edge. E.g. screen 1920 × 1080, size 400 × 300, x 1800 gives x 1520.
    x = std::max(screen.x(), std::min(x, screen.x() + screen.width() - size.width()));
    y = std::max(screen.y(), std::min(y, screen.y() + screen.height() - size.height()));
    return {x, y};
}

QStringList dialogNameFilters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs and an unpaired last part is ignored; Text|*.txt;*.log gives Text
    // (*.txt *.log).
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        QString patterns = parts.at(i + 1).trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (patterns.isEmpty())
            continue;
        // "ファイル (*.TXT)" already names its pattern; Qt reads the patterns from the parentheses.
        if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('(')) &&
            description.section(QLatin1Char('('), -1).chopped(1).simplified() == patterns.simplified())
            result.append(description);
        else
            result.append(description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    if (result.isEmpty())
        result.append(QStringLiteral("すべてのファイル (*)"));
    return result;
}
