// The profile list menu's check and restore, in the real main window.

#include "app/TfmFileSave.h"
#include "cloud/TdmAws.h"
#include "engine/ProcessDlg.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "support/RawTree.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/TErrListDlg.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// Seconds written in nanoseconds plus 5 ns, so the times carry a sub-second part.
constexpr qint64 kTime = 1700000000LL * 1000000000 + 5;
}

class TestBackupTools : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // Declared before m_window, so it is built before the window and destroyed after it.
    TdmAws m_dataModule;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<TfmFileSave> m_window;

    QString path(const QString& relative) const { return m_data->path() + u'/' + relative; }
    QByteArray raw(const QString& relative) const { return QFile::encodeName(path(relative)); }
    // Looks the menu action up by object name; a missing one fails the check with that name.
    void trigger(const char* name) {
        QAction* action = m_window->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY2(action, name);
        action->trigger();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        // Set before resolveSettingsPaths runs in init, together with the test modes that answer
        // dialogs without showing them.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        MessageBox::setTestMode(true);
        FileDialog::setTestMode(true);
        initDefaultPlacementRect(1920, 1080);
    }

    // Profile D backs src up into bk, where x.txt has its copy and y.txt has none.
    void init() {
        QVERIFY(resolveSettingsPaths());
        // Each test starts without a settings file, then writes profile D alone.
        QFile::remove(SettingsFile);
        m_data = std::make_unique<QTemporaryDir>();
        MessageBox::clearAnswers();
        MessageBox::clearShownTexts();
        QVERIFY(rawtree::writeFile(raw("src/x.txt"), "x", kTime));
        QVERIFY(rawtree::writeFile(raw("src/sub/y.txt"), "y", kTime));
        QVERIFY(rawtree::writeFile(raw("bk/x.txt"), "x", kTime));
        WriteIdNameList(QStringLiteral("File_Action"), 200,
                        {QStringLiteral("FROM_DIR=%1>TO_DIR=%2").arg(path("src"), path("bk"))}, {QStringLiteral("D")});
        m_window = std::make_unique<TfmFileSave>();
        // Row 0 is profile D, the one the menu actions work on.
        m_window->ckl_ActionName->setCurrentRow(0);
    }

    void cleanup() {
        m_window.reset();
        // The window goes before the process dialog's single instance is destroyed.
        TProcessDlg::DestroyInstance();
    }

    void menuOffersTheTools() {
        for (const char* name : {"Preview1", "CheckBackup1", "Restore1"})
            QVERIFY(m_window->findChild<QAction*>(QString::fromLatin1(name)));
    }

    void previewListsWithoutCopying() {
        const auto before = rawtree::snapshot(raw("bk"));
        trigger("Preview1");
        // Only y.txt is listed, because x.txt already has an equal copy in bk.
        QCOMPARE(MessageListDialog()->lines(), QStringList{path("src/sub/y.txt")});
        QCOMPARE(rawtree::snapshot(raw("bk")), before);
        QVERIFY(!QFileInfo::exists(path("bk/sub")));
        MessageListDialog()->hide();
    }

    void checkListsTheDifferences() {
        trigger("CheckBackup1");
        QCOMPARE(MessageListDialog()->lines(), QStringList{QStringLiteral("バックアップにありません　%1　→　%2")
                                                               .arg(path("src/sub/y.txt"), path("bk/sub/y.txt"))});
        MessageListDialog()->hide();
        // Once y.txt has its copy, the check counts both files and finds nothing missing.
        QVERIFY(rawtree::writeFile(raw("bk/sub/y.txt"), "y", kTime));
        trigger("CheckBackup1");
        QCOMPARE(MessageBox::shownTexts().last(),
                 QStringLiteral("2 個のファイルを確認しました。バックアップは最新です"));
    }

    void restoreRefusesAUsedFolderAndFillsAnEmptyOne() {
        QVERIFY(rawtree::writeFile(raw("used/mine.txt"), "mine", kTime));
        // Answers the next folder dialog with this folder.
        FileDialog::setNextDirectory(path("used"));
        trigger("Restore1");
        QVERIFY2(MessageBox::shownTexts().last().contains(QStringLiteral("空ではありません")),
                 qPrintable(MessageBox::shownTexts().last()));
        // The refused folder keeps just its own file.
        QCOMPARE(rawtree::snapshot(raw("used")).keys(), QList<QByteArray>{"mine.txt"});

        FileDialog::setNextDirectory(path("fresh"));
        trigger("Restore1");
        QCOMPARE(MessageBox::shownTexts().last(),
                 QStringLiteral("1 個のファイルを %1 に復元しました").arg(path("fresh")));
        QCOMPARE(rawtree::snapshot(raw("fresh")), rawtree::snapshot(raw("bk")));

        // Cancelled at the folder dialog: nothing happens.
        const qsizetype shown = MessageBox::shownTexts().size();
        // An empty answer is taken as the dialog being cancelled, so no new message may appear.
        FileDialog::setNextDirectory(QString());
        trigger("Restore1");
        QCOMPARE(MessageBox::shownTexts().size(), shown);
    }
};

QTEST_MAIN(TestBackupTools)
#include "tst_backuptools.moc"
