#pragma once

#include <QStyledItemDelegate>

// Draws the items of a list of names as shownName gives them, while the items keep the names themselves.
class ShownNameDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override;
};
