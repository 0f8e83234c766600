#include "ui/UiFont.h"

#include <QFontDatabase>
#include <QStringList>

QString UiFontFamily() {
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

QFont UiFont(int pixelHeight) {
    QFont font(UiFontFamily());
    font.setPixelSize(pixelHeight);
    return font;
}
