#pragma once

#include <QList>
#include <QStatusBar>

class QLabel;

// A status bar of fixed text panels, as the windows' two-panel bars are. Panel i is a label named after
// the bar with "_Panel" and i; a width of 0 lets the panel take the rest of the bar.
class PanelStatusBar : public QStatusBar {
    Q_OBJECT

public:
    PanelStatusBar(QWidget* parent, const char* objectName, const QList<int>& widths);

    void setPanelText(int index, const QString& text);
    QString panelText(int index) const;

private:
    QList<QLabel*> m_panels;
};
