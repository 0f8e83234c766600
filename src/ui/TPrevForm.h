#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include "ui/TReSizeDlg.h"

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QSlider;
class QSpinBox;
class QThread;
class QToolBar;
class QToolButton;
class QWidget;
class ReportPreview;
class TQRStringsForm;

// The print preview of a report ("レポート"): paging, zoom, paper, orientation, margins, title,
// printing with or without the printer dialog, saving and opening reports, PDF export.
class TPrevForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TPrevForm(QWidget* parent = nullptr);
    ~TPrevForm() override;

    // The report's preview hook: attaches the report, shows the window and starts generating.
    void preview(TQRStringsForm* report);
    // Whether generation has finished (every command is available).
    bool generationFinished() const;

    // Top panel.
    QToolButton* Close_Btn = nullptr;
    QToolButton* Print_Btn = nullptr;
    QLabel* Page_Label = nullptr;
    QSpinBox* Page_SpinEdit = nullptr;
    QSlider* Zoom_TrackBar = nullptr;
    QLabel* lb_Zoom = nullptr;
    // Tool bar.
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ReSize_Btn = nullptr;
    QToolButton* ToWidth_Btn = nullptr;
    QToolButton* ToFit_Btn = nullptr;
    QToolButton* Layout_Btn = nullptr;
    QToolButton* Size_Btn = nullptr;
    QToolButton* Label_Btn = nullptr;
    QSpinBox* Skip_SpinEdit = nullptr;
    QToolButton* Title_Btn = nullptr;
    QToolButton* PrinterSet_Btn = nullptr;
    QToolButton* sbPDF = nullptr;
    // Printing without the printer dialog.
    QWidget* Setting_Panel = nullptr;
    QToolButton* Caset_Btn = nullptr;
    QToolButton* Manual_Btn = nullptr;
    QSpinBox* FirstPage_Edit = nullptr;
    QSpinBox* LastPage_Edit = nullptr;
    QSpinBox* Copies_Edit = nullptr;
    // Preview area and its menu.
    ReportPreview* QRPreview1 = nullptr;
    QMenu* File_Popup = nullptr;
    QAction* Print_Dlg = nullptr;
    QAction* CK_OutputBin = nullptr;
    QAction* Print_BK = nullptr;
    QAction* Save_Rep = nullptr;
    QAction* Open_Rep = nullptr;
    QAction* PrinterInfo_Item = nullptr;
    QAction* Bin_Manual = nullptr;
    QAction* PrinterSetting_Item = nullptr;
    QAction* print_ken = nullptr;
    QMenu* Paper_Popup = nullptr;
    QMenu* Bin_Popup = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QLabel* StatusPanel2 = nullptr;

    bool Updating = false;
    bool CloseFlg = false;
    int NowPrinterIndex = -1;

    // Commands.
    void Close_BtnClick();
    void Print_BtnClick();
    void Page_SpinEditChange(int page);
    void Zoom_TrackBarChange(int value);
    void ToWidth_BtnClick();
    void ToFit_BtnClick();
    void Size_BtnClick();
    void PaperChosen(const QString& name);
    void Layout_BtnClick();
    void Title_BtnClick();
    void ReSize_BtnClick();
    void PrinterSet_BtnClick();
    void BinChosen(int bin);
    void Print_DlgClick();
    void Save_RepClick();
    void Open_RepClick();
    void sbPDFClick();
    void print_kenClick();

signals:
    // The preview has closed; the waiting print command goes on.
    void previewClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildTopPanel(QWidget* parent);
    void buildToolBar();
    void buildSettingPanel(QWidget* parent);
    void buildMenus();
    void startGeneration();
    void finishGeneration();
    void setCommandsEnabled(bool enabled);
    void setStatus(const QString& text);
    void rebuildPaperList();
    QString printerName() const;
    void preparePrinter(QPrinter& printer) const;
    void runPrint(QPrinter* printer, int first, int last, int copies);
    void closePreview();

    QPointer<TReSizeDlg> m_resizeDlg;
    TQRStringsForm* m_report = nullptr;
    bool m_generating = false;
    bool m_placed = false;
    QHash<QString, int> m_lastSource;
    QList<QThread*> m_jobs;
};

// The one preview window, or nullptr before the first print command.
TPrevForm* PrevForm();
// Creates it on first use.
TPrevForm* prevFormInstance();
