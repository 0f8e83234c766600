/*
 * Lets the user pick, for one profile, whether and when it runs on its own, and applies that pick
 * through Schedules. The constructor builds the exclusive radio group and the weekday and time
 * fields, then fills them from the installed schedule that Schedules::Find returns. updateEnabled
 * keeps each field usable only for the choices that read it. OK goes through accept to apply,
 * which turns the controls into a Schedule with chosen and then installs or removes the timer; the
 * dialog closes only when that worked. AddScheduleMenuItem opens the dialog from a list's menu for
 * the list's current item.
 */
#include "app/ScheduleDialog.h"

#include "ui/MessageBox.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

ScheduleDialog::ScheduleDialog(const QString& profile, QWidget* parent) : QDialog(parent), m_profile(profile) {
    setObjectName(QStringLiteral("ScheduleDialog"));
    setWindowTitle(QStringLiteral("スケジュール"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("プロファイル「%1」を自動で実行する予定").arg(profile), this));

    m_every = new QButtonGroup(this);
    // Each button joins m_every, whose toggles drive updateEnabled, and the buttons are stacked in
    // the order of the calls below.
    const auto radio = [&](QRadioButton*& member, const char* name, const QString& text) {
        member = new QRadioButton(text, this);
        member->setObjectName(QString::fromLatin1(name));
        m_every->addButton(member);
        layout->addWidget(member);
    };
    radio(rb_None, "rb_None", QStringLiteral("実行しない"));
    radio(rb_Hourly, "rb_Hourly", QStringLiteral("毎時 (0分)"));
    radio(rb_Daily, "rb_Daily", QStringLiteral("毎日"));
    radio(rb_Weekly, "rb_Weekly", QStringLiteral("毎週"));

    auto* row = new QHBoxLayout;
    cb_Weekday = new QComboBox(this);
    cb_Weekday->setObjectName(QStringLiteral("cb_Weekday"));
    // The item order makes index + 1 the weekday number from Monday 1 to Sunday 7. chosen writes
    // that number, and the fill below reads it back as weekday - 1.
    cb_Weekday->addItems({QStringLiteral("月曜日"), QStringLiteral("火曜日"), QStringLiteral("水曜日"),
                          QStringLiteral("木曜日"), QStringLiteral("金曜日"), QStringLiteral("土曜日"),
                          QStringLiteral("日曜日")});
    te_Time = new QTimeEdit(this);
    te_Time->setObjectName(QStringLiteral("te_Time"));
    te_Time->setDisplayFormat(QStringLiteral("HH:mm"));
    row->addWidget(new QLabel(QStringLiteral("曜日"), this));
    row->addWidget(cb_Weekday);
    row->addWidget(new QLabel(QStringLiteral("時刻"), this));
    row->addWidget(te_Time);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(new QLabel(
        QStringLiteral("コンピューターが止まっていて実行できなかったときは、次に起動したときに実行します"), this));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const std::optional<Schedule> current = Schedules::Find(Schedule::Target::Profile, profile);
    // An hourly schedule keeps no time of its own, so the field then shows the 03:00 default, as
    // it does when nothing is scheduled.
    te_Time->setTime(current && current->every != Schedule::Every::Hour ? current->time : QTime(3, 0));
    cb_Weekday->setCurrentIndex(current ? current->weekday - 1 : 0);
    if (!current)
        rb_None->setChecked(true);
    else if (current->every == Schedule::Every::Hour)
        rb_Hourly->setChecked(true);
    else if (current->every == Schedule::Every::Day)
        rb_Daily->setChecked(true);
    else
        rb_Weekly->setChecked(true);
    // The checks above ran before this connection existed, so the direct call below sets the first
    // enabled state.
    connect(m_every, &QButtonGroup::buttonToggled, this, [this] { updateEnabled(); });
    updateEnabled();
}

// The weekday counts only for weekly, and the time counts for daily and weekly; hourly always runs
// at minute 0.
void ScheduleDialog::updateEnabled() {
    cb_Weekday->setEnabled(rb_Weekly->isChecked());
    te_Time->setEnabled(rb_Daily->isChecked() || rb_Weekly->isChecked());
}

std::optional<Schedule> ScheduleDialog::chosen() const {
    if (rb_None->isChecked())
        return std::nullopt;
    Schedule schedule;
    schedule.name = m_profile;
    schedule.every = rb_Hourly->isChecked()  ? Schedule::Every::Hour
                     : rb_Daily->isChecked() ? Schedule::Every::Day
                                             : Schedule::Every::Week;
    schedule.weekday = cb_Weekday->currentIndex() + 1;
    // Hourly stores 00:00 whatever the field shows. Seconds are then cut, so 07:30:45 becomes
    // 07:30:00, matching the HH:mm:00 that calendar writes.
    schedule.time = schedule.every == Schedule::Every::Hour ? QTime(0, 0) : te_Time->time();
    schedule.time.setHMS(schedule.time.hour(), schedule.time.minute(), 0);
    return schedule;
}

bool ScheduleDialog::apply() {
    const std::optional<Schedule> schedule = chosen();
    Schedules::Outcome outcome;
    if (schedule) {
        // Install rewrites any timer already set for this profile, because the unit file names
        // come only from the target and the name.
        outcome = Schedules::Install(*schedule, Schedules::CommandLineProgram());
    } else {
        // Nothing scheduled and nothing asked for: nothing to say.
        if (!Schedules::Find(Schedule::Target::Profile, m_profile))
            return true;
        outcome = Schedules::Remove(Schedule::Target::Profile, m_profile);
    }
    if (outcome.ok)
        MessageBox::information(this, outcome.message);
    else
        MessageBox::critical(this, outcome.message);
    return outcome.ok;
}

// When apply fails, the dialog stays open, so the user can read the error and change the choice or
// cancel.
void ScheduleDialog::accept() {
    if (apply())
        QDialog::accept();
}

void AddScheduleMenuItem(QMenu* menu, QListWidget* list, QWidget* parent) {
    QAction* item = menu->addAction(QStringLiteral("スケジュール…"));
    item->setObjectName(QStringLiteral("ScheduleItem"));
    // Only with a profile under the cursor or selected.
    QObject::connect(menu, &QMenu::aboutToShow, item, [item, list] { item->setEnabled(list->currentItem()); });
    // The current item is checked again when the action fires, since it can change after the menu
    // opened. The dialog is modal and lives only for exec.
    QObject::connect(item, &QAction::triggered, parent, [list, parent] {
        if (!list->currentItem())
            return;
        ScheduleDialog dialog(list->currentItem()->text(), parent);
        dialog.exec();
    });
}
