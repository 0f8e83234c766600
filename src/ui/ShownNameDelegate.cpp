/*
 * Shows string items through shownName; values of other types keep the base display text.
 */
#include "ui/ShownNameDelegate.h"

#include "ui/ShownText.h"

QString ShownNameDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    if (value.typeId() == QMetaType::QString)
        return shownName(value.toString());
    return QStyledItemDelegate::displayText(value, locale);
}
