#pragma once

#include "ui/TQRStringsForm.h"

#include <QDialog>

class QAction;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolBar;

// The margin dialog of the print preview ("印刷設定"): margins, detail height and orientation.
class TReSizeDlg : public QDialog {
    Q_OBJECT

public:
    // How the dialog was left.
    enum Result { Closed = 0, Redisplay = 1, Overwrite = 2 };

    explicit TReSizeDlg(QWidget* parent = nullptr);

    // Fills the edits; layoutName names the layout in the overwrite question.
    void fill(const ReportLayout& layout, const QString& layoutName);
    ReportLayout values() const;

    QDoubleSpinBox* TopMargin_Edit = nullptr;
    QDoubleSpinBox* BottomMargin_Edit = nullptr;
    QDoubleSpinBox* LeftMargin_Edit = nullptr;
    QDoubleSpinBox* RightMargin_Edit = nullptr;
    QDoubleSpinBox* DetailHeight_Edit = nullptr;
    QGroupBox* Orientation_Group = nullptr;
    QRadioButton* Portrait_Radio = nullptr;
    QRadioButton* Landscape_Radio = nullptr;
    QPushButton* Revert_Btn = nullptr;
    QToolBar* Tool_Bar = nullptr;
    QAction* Close_Btn = nullptr;
    QAction* Redisplay_Btn = nullptr;
    QAction* Overwrite_Btn = nullptr;
    QLabel* PixelsPerMM_Label = nullptr;

    void Close_BtnClick();
    void Redisplay_BtnClick();
    void Overwrite_BtnClick();
    void Revert_BtnClick();

signals:
    // The left or right margin or the orientation changed while the dialog is open.
    void liveChanged();

private:
    ReportLayout m_filled;
    QString m_layoutName;
    bool m_filling = false;
};
