#pragma once

#include "app/Schedules.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QListWidget;
class QMenu;
class QRadioButton;
class QTimeEdit;

// "スケジュール…" of the profile list's menu: when the profile runs by itself (none, hourly, daily, weekly and
// the time). OK writes or removes the timer and says what was done.
class ScheduleDialog : public QDialog {
    Q_OBJECT

public:
    ScheduleDialog(const QString& profile, QWidget* parent = nullptr);

    QRadioButton* rb_None = nullptr;
    QRadioButton* rb_Hourly = nullptr;
    QRadioButton* rb_Daily = nullptr;
    QRadioButton* rb_Weekly = nullptr;
    QComboBox* cb_Weekday = nullptr;
    QTimeEdit* te_Time = nullptr;

    // The schedule chosen; nullopt for none.
    std::optional<Schedule> chosen() const;
    // Applies the choice (OK) and shows the outcome; false when it could not be applied.
    bool apply();

    void accept() override;

private:
    void updateEnabled();

    QString m_profile;
    QButtonGroup* m_every = nullptr;
};

// Adds "スケジュール…" for the list's current profile to the list's menu.
void AddScheduleMenuItem(QMenu* menu, QListWidget* list, QWidget* parent);
