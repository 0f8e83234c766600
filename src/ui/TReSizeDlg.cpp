/*
 * Edits a report's margins, detail height and orientation in a modal dialog. fill loads a layout
 * and keeps it as the revert point, values reads the edits back over that layout, and the tool bar
 * ends the dialog with the result codes Closed, Redisplay or Overwrite. While the user edits,
 * liveChanged fires for left and right margin or orientation changes, but not while fill itself is
 * setting the fields.
 */
#include "ui/TReSizeDlg.h"

#include "ui/MessageBox.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Each edit keeps one decimal and steps by 0.5 mm between minimum and 300 mm. setValue clamps and
// rounds to that, so a loaded margin of 400 shows as 300.0 and 12.34 shows as 12.3, and values()
// returns those figures.
QDoubleSpinBox* millimetreEdit(QWidget* parent, const QString& name, double minimum) {
    auto* edit = new QDoubleSpinBox(parent);
    edit->setObjectName(name);
    edit->setDecimals(1);
    edit->setSingleStep(0.5);
    edit->setRange(minimum, 300.0);
    edit->setSuffix(QStringLiteral(" mm"));
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

} // namespace

TReSizeDlg::TReSizeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReSizeDlg"));
    setWindowTitle(QStringLiteral("印刷設定"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Tool_Bar = new QToolBar(this);
    Tool_Bar->setObjectName(QStringLiteral("Tool_Bar"));
    Tool_Bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Close_Btn = Tool_Bar->addAction(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("閉じる"));
    Close_Btn->setObjectName(QStringLiteral("Close_Btn"));
    Close_Btn->setToolTip(QStringLiteral("中止します"));
    Redisplay_Btn = Tool_Bar->addAction(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("再表示"));
    Redisplay_Btn->setObjectName(QStringLiteral("Redisplay_Btn"));
    Redisplay_Btn->setToolTip(QStringLiteral("再表示"));
    Overwrite_Btn =
        Tool_Bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("上書き保存"));
    Overwrite_Btn->setObjectName(QStringLiteral("Overwrite_Btn"));
    Overwrite_Btn->setToolTip(QStringLiteral("余白設定を保存します"));
    connect(Close_Btn, &QAction::triggered, this, &TReSizeDlg::Close_BtnClick);
    connect(Redisplay_Btn, &QAction::triggered, this, &TReSizeDlg::Redisplay_BtnClick);
    connect(Overwrite_Btn, &QAction::triggered, this, &TReSizeDlg::Overwrite_BtnClick);

    TopMargin_Edit = millimetreEdit(this, QStringLiteral("TopMargin_Edit"), 0.0);
    BottomMargin_Edit = millimetreEdit(this, QStringLiteral("BottomMargin_Edit"), 0.0);
    LeftMargin_Edit = millimetreEdit(this, QStringLiteral("LeftMargin_Edit"), 0.0);
    RightMargin_Edit = millimetreEdit(this, QStringLiteral("RightMargin_Edit"), 0.0);
    // A minimum of 1 mm keeps the detail height above zero, since the row count divides the page
    // height by it.
    DetailHeight_Edit = millimetreEdit(this, QStringLiteral("DetailHeight_Edit"), 1.0);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("上余白"), TopMargin_Edit);
    form->addRow(QStringLiteral("下余白"), BottomMargin_Edit);
    form->addRow(QStringLiteral("左余白"), LeftMargin_Edit);
    form->addRow(QStringLiteral("右余白"), RightMargin_Edit);
    form->addRow(QStringLiteral("明細高"), DetailHeight_Edit);

    Orientation_Group = new QGroupBox(QStringLiteral("印刷方向"), this);
    Orientation_Group->setObjectName(QStringLiteral("Orientation_Group"));
    Portrait_Radio = new QRadioButton(QStringLiteral("縦"), Orientation_Group);
    Portrait_Radio->setObjectName(QStringLiteral("Portrait_Radio"));
    Landscape_Radio = new QRadioButton(QStringLiteral("横"), Orientation_Group);
    Landscape_Radio->setObjectName(QStringLiteral("Landscape_Radio"));
    auto* orientation = new QHBoxLayout(Orientation_Group);
    orientation->addWidget(Portrait_Radio);
    orientation->addWidget(Landscape_Radio);
    orientation->addStretch(1);

    Revert_Btn = new QPushButton(QStringLiteral("戻す"), this);
    Revert_Btn->setObjectName(QStringLiteral("Revert_Btn"));
    connect(Revert_Btn, &QPushButton::clicked, this, &TReSizeDlg::Revert_BtnClick);

    PixelsPerMM_Label = new QLabel(this);
    PixelsPerMM_Label->setObjectName(QStringLiteral("PixelsPerMM_Label"));
    // The figure is fixed at 96 dots per inch, shown as PixelsPerMM=3.8, and is not measured from
    // the screen.
    PixelsPerMM_Label->setText(QString::asprintf("PixelsPerMM=%.1f", 96.0 / 25.4));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PixelsPerMM_Label);
    bottom->addStretch(1);
    bottom->addWidget(Revert_Btn);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(Tool_Bar);
    layout->addLayout(form);
    layout->addWidget(Orientation_Group);
    layout->addLayout(bottom);
    // The whole tool bar stays in view.
    setMinimumWidth(Tool_Bar->sizeHint().width() + layout->contentsMargins().left() +
                    layout->contentsMargins().right());

    // m_filling is true only inside fill, so loading values programmatically never reports a live
    // change.
    const auto live = [this] {
        if (!m_filling)
            emit liveChanged();
    };
    // Top, bottom and detail height changes send no live signal. Landscape_Radio's toggled covers
    // both directions, because checking Portrait unchecks Landscape in the shared group.
    connect(LeftMargin_Edit, &QDoubleSpinBox::valueChanged, this, live);
    connect(RightMargin_Edit, &QDoubleSpinBox::valueChanged, this, live);
    connect(Landscape_Radio, &QRadioButton::toggled, this, live);
}

// m_filled and m_layoutName are stored before the fields change, so Revert and values() later see
// this layout.
void TReSizeDlg::fill(const ReportLayout& layout, const QString& layoutName) {
    m_filled = layout;
    m_layoutName = layoutName;
    m_filling = true;
    TopMargin_Edit->setValue(layout.topMargin);
    BottomMargin_Edit->setValue(layout.bottomMargin);
    LeftMargin_Edit->setValue(layout.leftMargin);
    RightMargin_Edit->setValue(layout.rightMargin);
    DetailHeight_Edit->setValue(layout.detailHeight);
    // Both radios are set explicitly, so the dialog shows the right orientation whichever button
    // was checked before.
    Portrait_Radio->setChecked(layout.orientation == QPageLayout::Portrait);
    Landscape_Radio->setChecked(layout.orientation == QPageLayout::Landscape);
    m_filling = false;
}

// Starting from m_filled carries fields the dialog has no edit for, such as columns, through
// unchanged.
ReportLayout TReSizeDlg::values() const {
    ReportLayout result = m_filled;
    result.topMargin = TopMargin_Edit->value();
    result.bottomMargin = BottomMargin_Edit->value();
    result.leftMargin = LeftMargin_Edit->value();
    result.rightMargin = RightMargin_Edit->value();
    result.detailHeight = DetailHeight_Edit->value();
    result.orientation = Landscape_Radio->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    return result;
}

void TReSizeDlg::Close_BtnClick() {
    // Each tool bar command ends the modal dialog with its own result code, which the caller reads
    // from exec().
    done(Closed);
}

void TReSizeDlg::Redisplay_BtnClick() {
    done(Redisplay);
}

void TReSizeDlg::Overwrite_BtnClick() {
    // The overwrite ends the dialog only after the user answers Yes; any other answer leaves the
    // dialog open with its edits.
    if (MessageBox::question(this, m_layoutName + QStringLiteral("の余白設定を更新しますか？")) == QMessageBox::Yes)
        done(Overwrite);
}

void TReSizeDlg::Revert_BtnClick() {
    // Back to the values the dialog was opened with.
    fill(m_filled, m_layoutName);
    // fill suppresses liveChanged, so one signal is sent here after all fields are restored.
    emit liveChanged();
}
