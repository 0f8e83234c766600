#pragma once

#include <QFont>
#include <QString>

// The family every window uses: Meiryo where installed, else Noto Sans CJK JP.
QString uiFontFamily();
// A font of that family with the given pixel height (the designed heights are pixel heights).
QFont uiFont(int pixelHeight);
