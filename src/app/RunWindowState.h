#pragma once

#include <QString>
#include <QtGlobal>

// The part of the main window that the run commands read and write. The main window implements it over
// its controls; the command line and the tests implement it over plain fields. Every method is called on
// the user-interface thread, during a run too.
class RunWindowState {
public:
    enum class CopyMode { Fast, FullScan };

    virtual ~RunWindowState() = default;

    // The window caption (the main window's title).
    virtual void SetCaption(const QString& caption) = 0;
    // The text of the second status panel (panel index 1). The panel is repainted at once, because the
    // caller may go on without returning to the event loop.
    virtual void SetStatusText(const QString& text) = 0;

    // The caption of Save_Btn: the name of the profile that the button runs.
    virtual QString SaveButtonCaption() const = 0;
    virtual void SetSaveButtonCaption(const QString& caption) = 0;

    // sb_Info (shows qCopyFiles) and sb_Err (shows qErrFiles).
    virtual void SetInfoEnabled(bool enabled) = 0;
    virtual void SetErrEnabled(bool enabled) = 0;

    // The profile items of ckl_ActionName in display order.
    virtual int ItemCount() const = 0;
    virtual QString ItemText(int index) const = 0;
    virtual bool ItemChecked(int index) const = 0;
    // -1 when no item is selected; SetSelectedIndex(-1) clears the selection.
    virtual int SelectedIndex() const = 0;
    virtual void SetSelectedIndex(int index) = 0;

    // The copy mode shown by pnl_Copy_Mode: fast (sky blue) or full scan (yellow).
    virtual CopyMode GetCopyMode() const = 0;
    // The abort-recovery threshold BACKUP_TEMP_SIZE in bytes, handed to every engine run.
    virtual qint64 BackupTempSize() const = 0;
};
