/*
 * Builds a status bar of selectable text labels, created once from a width list and addressed by
 * index afterwards; out-of-range indexes are ignored or read as empty.
 */
#include "ui/PanelStatusBar.h"

#include <QLabel>

PanelStatusBar::PanelStatusBar(QWidget* parent, const char* objectName, const QList<int>& widths) : QStatusBar(parent) {
    setObjectName(QLatin1String(objectName));
    setSizeGripEnabled(false);
    for (int i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QLatin1String(objectName) + QStringLiteral("_Panel%1").arg(i));
        panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A positive width fixes the panel's width; zero or less gives stretch 1 and at least 50
        // pixels, so {200, 0} gives a 200-pixel panel and one that fills the rest.
        if (widths.at(i) > 0) {
            panel->setFixedWidth(widths.at(i));
            addWidget(panel);
        } else {
            panel->setMinimumWidth(50);
            addWidget(panel, 1);
        }
        m_panels.append(panel);
    }
}

void PanelStatusBar::setPanelText(int index, const QString& text) {
    if (index >= 0 && index < m_panels.size())
        m_panels.at(index)->setText(text);
}

QString PanelStatusBar::panelText(int index) const {
    return index >= 0 && index < m_panels.size() ? m_panels.at(index)->text() : QString();
}
