/*
 * Builds an edit with its caption: a container with a margin-free vertical layout holding the
 * caption above the edit, both children of the container. The caption's buddy is the edit, so the
 * caption's shortcut moves focus to it.
 */
#include "ui/CaptionedEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CaptionedEdit makeCaptionedEdit(QWidget* parent, const char* objectName, const QString& label, const QString& hint) {
    CaptionedEdit e;
    e.box = new QWidget(parent);
    auto* layout = new QVBoxLayout(e.box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    e.edit = new QLineEdit(e.box);
    e.edit->setObjectName(QLatin1String(objectName));
    e.edit->setToolTip(hint);
    e.label = new QLabel(label, e.box);
    e.label->setObjectName(QLatin1String(objectName) + QStringLiteral("_EditLabel"));
    e.label->setBuddy(e.edit);
    e.label->setWordWrap(true);
    layout->addWidget(e.label);
    layout->addWidget(e.edit);
    return e;
}
