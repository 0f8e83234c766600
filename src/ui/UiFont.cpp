/*
 * Chooses the window font family once and builds fonts of it at a given pixel height.
 */
#include "ui/UiFont.h"

#include <QFontDatabase>
#include <QStringList>

QString uiFontFamily() {
    // The static lambda runs on the first call only; later calls reuse its choice.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& candidate : {QStringLiteral("Meiryo"), QStringLiteral("メイリオ")}) {
            if (families.contains(candidate, Qt::CaseInsensitive))
                return candidate;
        }
        return QStringLiteral("Noto Sans CJK JP");
    }();
    return family;
}

QFont uiFont(int pixelHeight) {
    QFont font(uiFontFamily());
    font.setPixelSize(pixelHeight);
    return font;
}
