/*
 * Stands in for the main window's run state in tests: each getter returns a public field that a
 * test sets beforehand, and each setter stores into a field the test reads afterwards. SetCaption
 * and SetStatusText also append every text they get to captions and statuses, so a test can check
 * the whole sequence rather than only the last value. ItemText and ItemChecked read through
 * QList::value, so an index past the lists gives an empty string or false instead of failing.
 */
#pragma once

#include "app/RunWindowState.h"

#include <QList>
#include <QStringList>

// The main window's run state as plain fields, with a record of every caption and status text.
class FakeWindowState : public RunWindowState {
public:
    QStringList items;
    QList<bool> checked;
    // -1 until a test or SetSelectedIndex sets it.
    int selected = -1;
    QString caption = QStringLiteral("Hozamo");
    QString status;
    QString saveCaption;
    bool infoEnabled = false;
    bool errEnabled = false;
    CopyMode mode = CopyMode::Fast;
    qint64 tempSize = 0;

    QStringList captions;
    QStringList statuses;

    void SetCaption(const QString& text) override {
        caption = text;
        captions << text;
    }
    void SetStatusText(const QString& text) override {
        status = text;
        statuses << text;
    }
    QString SaveButtonCaption() const override { return saveCaption; }
    void SetSaveButtonCaption(const QString& text) override { saveCaption = text; }
    void SetInfoEnabled(bool enabled) override { infoEnabled = enabled; }
    void SetErrEnabled(bool enabled) override { errEnabled = enabled; }
    int ItemCount() const override { return static_cast<int>(items.size()); }
    QString ItemText(int index) const override { return items.value(index); }
    bool ItemChecked(int index) const override { return checked.value(index); }
    int SelectedIndex() const override { return selected; }
    void SetSelectedIndex(int index) override { selected = index; }
    CopyMode GetCopyMode() const override { return mode; }
    qint64 BackupTempSize() const override { return tempSize; }
};
