#pragma once

#include "app/RunWindowState.h"

#include <QStringList>

// The main window's run state without a window, for the command line: the profile items are the stored
// profile table with the check marks of SAVE_ALL and the selection of LAST_INDEX, as the window loads them.
class HeadlessWindowState : public RunWindowState {
public:
    // Reads the items from ProfileNames (loaded before) and their stored start state (loadMainListState).
    void Load(CopyMode mode);

    QString Caption() const { return m_caption; }
    QString StatusText() const { return m_status; }
    bool InfoEnabled() const { return m_infoEnabled; }
    bool ErrEnabled() const { return m_errEnabled; }

    void SetCaption(const QString& caption) override { m_caption = caption; }
    void SetStatusText(const QString& text) override { m_status = text; }
    QString SaveButtonCaption() const override { return m_saveCaption; }
    void SetSaveButtonCaption(const QString& caption) override { m_saveCaption = caption; }
    void SetInfoEnabled(bool enabled) override { m_infoEnabled = enabled; }
    void SetErrEnabled(bool enabled) override { m_errEnabled = enabled; }
    int ItemCount() const override { return static_cast<int>(m_items.size()); }
    QString ItemText(int index) const override { return m_items.value(index); }
    bool ItemChecked(int index) const override { return index >= 0 && index < m_checked.size() && m_checked[index]; }
    int SelectedIndex() const override { return m_selected; }
    void SetSelectedIndex(int index) override { m_selected = index; }
    CopyMode GetCopyMode() const override { return m_mode; }
    qint64 BackupTempSize() const override { return m_tempSize; }

private:
    QStringList m_items;
    QList<bool> m_checked;
    int m_selected = -1;
    QString m_caption = QStringLiteral("Hozamo");
    QString m_status;
    QString m_saveCaption;
    bool m_infoEnabled = false;
    bool m_errEnabled = false;
    CopyMode m_mode = CopyMode::Fast;
    qint64 m_tempSize = 0;
};
