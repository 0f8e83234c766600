#pragma once

// Helpers for driving the profile wizards by object name.

#include "settings/IniFile.h"
#include "settings/SettingsPaths.h"
#include "wizards/TfmBkSetup.h"
#include "wizards/WizardControls.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace wizardtest {

inline void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Message boxes record their texts with the "\r\n" breaks as "\n", as the box shows them.
inline QString lf(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

inline void click(QPushButton* button) {
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

inline QString ini(const QString& section, const QString& key) {
    return IniFile(SettingsFile).readString(section, key);
}

inline QStringList nameList(const QString& section) {
    return IniFile(SettingsFile).readNameList(section, 0);
}

// Runs `step` on the modal window of type W once it is up; a window still open afterwards is cancelled.
template <typename W> void whenModal(std::function<void(W*)> step) {
    QTimer::singleShot(0, [step] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!window) {
            whenModal<W>(step);
            return;
        }
        step(window);
        if (window->isVisible())
            window->reject();
    });
}

// Fills the three pages of a directory profile and completes them with "次へ >" up to "完了" enabled.
inline void walkDirectoryProfile(TfmBkSetup* w, const QString& source, const QString& target, const QString& name) {
    w->PageControl_from_mode->setCurrentIndex(0);
    w->FromDir_Edit->setText(source);
    click(w->Next_Btn);
    QCOMPARE(w->activePage(), 2);
    w->ToDir_Edit->setText(target);
    click(w->Next_Btn);
    QCOMPARE(w->activePage(), 3);
    w->BkName_Edit->setText(name);
    click(w->Next_Btn);
    QVERIFY(w->sbOK->isEnabled());
}

} // namespace wizardtest
