#pragma once

#include "app/GuiRunHost.h"
#include "app/RunWindowState.h"

#include <QListWidget>
#include <QMainWindow>
#include <QStringList>
#include <memory>

class CloudRunHook;
struct TDirBuckupInfo;
class QAction;
class QFileSystemWatcher;
class QTimer;
class QDialog;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QStatusBar;
class QToolBar;
class QToolButton;
class RunOrchestrator;
class TfmBkSetup;
class TfmBkSetupS3;

// The profile check list: items flow top to bottom into as many columns as the window asks for.
class TCheckListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TCheckListBox(QWidget* parent = nullptr);

    int columns() const { return m_columns; }
    void setColumns(int columns);
    // Shown in the empty list, where the profiles would be.
    QString placeholderText() const { return m_placeholder; }
    void setPlaceholderText(const QString& text);
    // Called by a drop on the list with the drag source and the drop point in viewport coordinates.
    std::function<void(QObject* source, const QPoint& position)> onDragDrop;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateGrid();

    QString m_placeholder;
    int m_columns = 2;
};

// The main window (component name fmFileSave): the profile list, the run commands, the tools and the
// information commands.
class TfmFileSave : public QMainWindow, public RunWindowState {
    Q_OBJECT

public:
    explicit TfmFileSave(QWidget* parent = nullptr);
    ~TfmFileSave() override;

    // Tool bar.
    QToolBar* ToolBar1 = nullptr;
    QToolButton* sb_onpremis = nullptr;
    QToolButton* sb_All = nullptr;
    QToolButton* sb_group = nullptr;
    QToolButton* Save_Btn = nullptr;
    QFrame* pnl_Copy_Mode = nullptr;
    QToolButton* sb_Menu = nullptr;
    QToolButton* sb_Info = nullptr;
    QToolButton* sb_Err = nullptr;
    QToolButton* sb_S3Conect = nullptr;
    QToolButton* sb_New = nullptr;
    QToolButton* Close_Btn = nullptr;

    TCheckListBox* ckl_ActionName = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // Popup menus.
    QMenu* Copy_Popup = nullptr;
    QMenu* Group_Popup = nullptr;
    QMenu* Edit_Popup = nullptr;
    QMenu* NewMenu = nullptr;        // "新規作成"
    QAction* NewMenuTitle = nullptr; // says what the choice under the new-profile button is
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* Edit1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* item_save_viewe = nullptr;

    // Main menu.
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* N1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* readme1 = nullptr;
    QMenu* ool1 = nullptr;
    QMenu* N5 = nullptr;
    QAction* COPY_MODE_HI = nullptr;
    QAction* COPY_MODE_ALL = nullptr;
    QMenu* Item_BackTemp = nullptr;
    QAction* temp_Non = nullptr;
    QAction* temp_1M = nullptr;
    QAction* temp_10M = nullptr;
    QAction* temp_20M = nullptr;
    QAction* temp_50M = nullptr;
    QAction* temp_100M = nullptr;
    QAction* N4 = nullptr;
    QAction* Item_LogOn = nullptr;
    QAction* NetPC = nullptr;
    QAction* MAC1 = nullptr;
    QAction* test1 = nullptr;
    QAction* netBrowse = nullptr;
    QAction* AWSS31 = nullptr;
    QMenu* N8 = nullptr;
    QAction* menue_group_edit = nullptr;
    QMenu* menu_edit = nullptr;
    QAction* S3_file = nullptr;

    // Result lists of the last command live in the run orchestration. The network lines (qInfo: a name
    // Qt takes for its logging macro).
    QStringList qInfoLines;
    QString ErrNetDir;
    qint32 BACKUP_TEMP_SIZE = 0;

    RunOrchestrator& orchestrator() { return *m_orchestrator; }

    // The text of the second status panel.
    QString statusText() const;
    // A second start of the program asked for this window: it comes to the front, or the window that
    // waits for an answer above it does.
    void bringToFront();
    // Reloads the list when the settings file holds another profile table than the one shown (another
    // program copy, a command-line run or a hand edit changed it); marks and selection stay where the
    // names stay. True when it reloaded.
    bool reloadIfChangedOnDisk();

    // Handlers, named after their controls.
    bool LoadProfileList();
    void FormResize();
    void Delete1Click();
    void item_save_vieweClick();
    void ckl_ActionNameDragDrop(QObject* source, const QPoint& position);
    void S3_fileClick();
    void sb_MenuClick();
    void sb_groupClick();
    void sb_S3ConectClick();
    void sb_NewClick();
    // Profile editing: the on-premises wizard for a new profile, and the wizard of the selected profile's kind.
    void N6Click();
    void N7Click();
    void Edit1Click();
    void ckl_ActionNameDblClick();
    // The on-premises wizard, created on first use and kept (null before).
    TfmBkSetup* fmBkSetup = nullptr;
    // The cloud wizard, likewise.
    TfmBkSetupS3* fmBkSetupS3 = nullptr;
    void Close_BtnClick();

    void sb_onpremisClick();
    void sb_AllClick();
    void Save_BtnClick();
    void RunProfileFromMenu(const QString& caption);
    void RunGroupFromMenu(const QString& caption);

    void COPY_MODE_HIClick();
    void COPY_MODE_ALLClick();
    void setBackupTempSize(qint32 value);
    void N4Click();
    void Item_LogOnClick();
    void NetPCClick();
    void MAC1Click();
    void test1Click();
    void netBrowseClick();
    void AWSS31Click();
    void N2Click();
    void N3Click();
    void readme1Click();
    void menue_group_editClick();
    void sb_InfoClick();
    void sb_ErrClick();

    // RunWindowState.
    void SetCaption(const QString& caption) override;
    void SetStatusText(const QString& text) override;
    QString SaveButtonCaption() const override;
    void SetSaveButtonCaption(const QString& caption) override;
    void SetInfoEnabled(bool enabled) override;
    void SetErrEnabled(bool enabled) override;
    int ItemCount() const override;
    QString ItemText(int index) const override;
    bool ItemChecked(int index) const override;
    int SelectedIndex() const override;
    void SetSelectedIndex(int index) override;
    CopyMode GetCopyMode() const override;
    qint64 BackupTempSize() const override;

signals:
    // The window was closed: the program ends, whatever secondary windows are still open.
    void closed();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createToolBar();
    void createMenus();
    void createPopupMenus();
    void FormCreate();
    void FormDestroy();
    void markBackupTempItem();
    // The profile table and the groups as the list shows them, and as the settings file holds them now.
    struct StoredTable {
        QStringList names;
        QStringList definitions;
        QStringList groups;
        bool operator==(const StoredTable&) const = default;
    };
    StoredTable readStoredTable() const;
    void watchSettingsFile();
    void reloadKeepingMarks();
    void rebuildCopyPopup();
    void rebuildGroupPopup();
    void setCopyModeColour(bool fast);
    void showSaveButtonCaption(const QString& caption);
    // Runs a command of the orchestration; shows an error that ended it. False when refused.
    bool runCommand(const std::function<bool()>& command);
    bool refuseWhileRunning();
    // The backup tools of the profile list's menu (TfmFileSaveBackupTools.cpp).
    void createBackupToolItems(QMenu* menu);
    bool selectedProfileForTool(TDirBuckupInfo& profile, QStringList& exclusions);
    void PreviewClick();
    void CheckBackupClick();
    void RestoreClick();
    QAction* Preview1 = nullptr;
    QAction* CheckBackup1 = nullptr;
    QAction* Restore1 = nullptr;
    bool m_toolRunning = false;
    QPoint popupPosition() const;
    TfmBkSetup* onPremisesWizard();
    TfmBkSetupS3* cloudWizard();
    // Shows the wizard modally; reloads the list when it stored a profile.
    void runWizard(QDialog* wizard);

    GuiRunHost m_host;
    std::unique_ptr<RunOrchestrator> m_orchestrator;
    std::unique_ptr<CloudRunHook> m_cloudHook;
    QLabel* m_statusPanel0 = nullptr;
    QLabel* m_statusPanel1 = nullptr;
    bool m_fastMode = true;
    bool m_destroyed = false;
    bool m_settingsFolderFailed = false;
    StoredTable m_shownTable;
    QFileSystemWatcher* m_settingsWatcher = nullptr;
    QTimer* m_reloadTimer = nullptr;
    // sb_New was clicked before the window was on screen (a first start): its menu opens once it is.
    bool m_offerNewProfile = false;
};
