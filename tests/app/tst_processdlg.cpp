#include "engine/ClipAnimation.h"
#include "engine/ProcessDlg.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

class TestProcessDlg : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void updateBeforeFirstShowDoesNothing();
    void layoutAndTexts();
    void linesAccumulateAndDetailIsKept();
    void cancelHidesAndNextUpdateShowsAgain();
    void showClearsFlagAndMemos();
    void manyLinesAreAllKept();
    void hideClearsAndKeepsInstance();
    void positionIsSavedAndRestored();

private:
    QTemporaryDir m_config;
};

void TestProcessDlg::initTestCase() {
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    QVERIFY(ResolveSettingsPaths());
    InitDefaultPlacementRect(1920, 1080);
}

void TestProcessDlg::cleanup() {
    TProcessDlg::DestroyInstance();
}

void TestProcessDlg::updateBeforeFirstShowDoesNothing() {
    TProcessDlg::UpdateProgress(50, QStringLiteral("line"), QStringLiteral("detail"));
    QVERIFY(TProcessDlg::Instance() == nullptr);
    TProcessDlg::HideProgress();
    QVERIFY(TProcessDlg::Instance() == nullptr);
}

void TestProcessDlg::layoutAndTexts() {
    TProcessDlg::ShowProgress(QStringLiteral("バックアップ"), 4);
    TProcessDlg* dlg = TProcessDlg::Instance();
    QVERIFY(dlg);
    QCOMPARE(dlg->objectName(), QStringLiteral("ProcessDlg"));
    QCOMPARE(dlg->windowTitle(), QStringLiteral("バックアップ"));
    QCOMPARE(dlg->size(), QSize(633, 528));
    QCOMPARE(dlg->minimumSize(), dlg->maximumSize());
    for (const char* name : {"Memo1", "Splitter1", "memo2", "ProgressBar1", "Animate1", "Panel1", "OKBtn"})
        QVERIFY2(dlg->findChild<QWidget*>(QString::fromLatin1(name)), name);
    QCOMPARE(dlg->OKBtn->text(), QStringLiteral("中止"));
    QCOMPARE(dlg->OKBtn->size(), QSize(173, 39));
    QVERIFY(dlg->OKBtn->isDefault());
    QCOMPARE(dlg->Memo1->height(), 211);
    QCOMPARE(dlg->ProgressBar1->height(), 13);
    QCOMPARE(dlg->Animate1->height(), 60);
    QCOMPARE(dlg->Panel1->height(), 45);
    QCOMPARE(dlg->memo2->palette().color(QPalette::Base), QColor(0xA6, 0xCA, 0xF0));
    QCOMPARE(dlg->Animate1->clip(), 4);
    QVERIFY(dlg->Animate1->isPlaying());
    TProcessDlg::ShowProgress(QString(), 2);
    QCOMPARE(dlg->windowTitle(), QString());
    QCOMPARE(dlg->Animate1->clip(), 2);
}

void TestProcessDlg::linesAccumulateAndDetailIsKept() {
    TProcessDlg::ShowProgress(QStringLiteral("c"), 4);
    TProcessDlg* dlg = TProcessDlg::Instance();
    TProcessDlg::UpdateProgress(10, QStringLiteral("one"), QStringLiteral("detail A"));
    TProcessDlg::UpdateProgress(20, QStringLiteral("two"), QString());
    TProcessDlg::UpdateProgress(37, QString(), QString());
    TProcessDlg::FlushProgress();
    QCOMPARE(dlg->Memo1->toPlainText(), QStringLiteral("one\ntwo"));
    QCOMPARE(dlg->memo2->toPlainText(), QStringLiteral("detail A"));
    QCOMPARE(dlg->ProgressBar1->value(), 37);
    TProcessDlg::UpdateProgress(40, QStringLiteral("three"), QStringLiteral("detail B"));
    TProcessDlg::FlushProgress();
    QCOMPARE(dlg->Memo1->toPlainText(), QStringLiteral("one\ntwo\nthree"));
    QCOMPARE(dlg->memo2->toPlainText(), QStringLiteral("detail B"));
}

void TestProcessDlg::cancelHidesAndNextUpdateShowsAgain() {
    TProcessDlg::ShowProgress(QStringLiteral("c"), 4);
    TProcessDlg* dlg = TProcessDlg::Instance();
    TProcessDlg::UpdateProgress(1, QStringLiteral("before"), QString());
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    QVERIFY(TProcessDlg::CancelRequested());
    QVERIFY(!dlg->isVisible());
    QVERIFY(!dlg->Animate1->isPlaying());

    // An operation that ignores the flag brings the window back, and the flag is gone.
    TProcessDlg::UpdateProgress(2, QStringLiteral("after"), QString());
    QVERIFY(dlg->isVisible());
    QVERIFY(!TProcessDlg::CancelRequested());
    TProcessDlg::FlushProgress();
    QCOMPARE(dlg->Memo1->toPlainText(), QStringLiteral("before\nafter"));

    // Enter presses the default button; closing the window is a cancel as well.
    dlg->OKBtn->setFocus();
    QTest::keyClick(dlg, Qt::Key_Return);
    QVERIFY(TProcessDlg::CancelRequested());
    TProcessDlg::ShowProgress(QStringLiteral("c"), 4);
    dlg->close();
    QVERIFY(TProcessDlg::CancelRequested());
    QVERIFY(!dlg->isVisible());

    // Enter inside a memo does not cancel; Esc neither.
    TProcessDlg::ShowProgress(QStringLiteral("c"), 4);
    QTest::keyClick(dlg->Memo1, Qt::Key_Return);
    QTest::keyClick(dlg, Qt::Key_Escape);
    QVERIFY(!TProcessDlg::CancelRequested());
    QVERIFY(dlg->isVisible());
}

void TestProcessDlg::showClearsFlagAndMemos() {
    TProcessDlg::ShowProgress(QStringLiteral("first"), 4);
    TProcessDlg* dlg = TProcessDlg::Instance();
    TProcessDlg::UpdateProgress(5, QStringLiteral("old line"), QStringLiteral("old detail"));
    // Unflushed lines belong to the old operation as much as the shown ones.
    TProcessDlg::UpdateProgress(6, QStringLiteral("pending"), QString());
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    QVERIFY(TProcessDlg::CancelRequested());
    TProcessDlg::ShowProgress(QStringLiteral("second"), 4);
    QVERIFY(!TProcessDlg::CancelRequested());
    TProcessDlg::FlushProgress();
    QCOMPARE(dlg->Memo1->toPlainText(), QString());
    QCOMPARE(dlg->memo2->toPlainText(), QString());
    QCOMPARE(dlg->windowTitle(), QStringLiteral("second"));

    // Showing a window that is already visible clears the flag too.
    TProcessDlg::ShowProgress(QStringLiteral("third"), 4);
    QVERIFY(dlg->isVisible());
    QVERIFY(!TProcessDlg::CancelRequested());
}

void TestProcessDlg::manyLinesAreAllKept() {
    TProcessDlg::ShowProgress(QStringLiteral("many"), 4);
    TProcessDlg* dlg = TProcessDlg::Instance();
    constexpr int count = 30000;
    for (int i = 0; i < count; ++i) {
        TProcessDlg::UpdateProgress(i * 100 / count, QStringLiteral("line %1").arg(i), QString());
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    TProcessDlg::FlushProgress();
    QCOMPARE(dlg->Memo1->document()->blockCount(), count);
    QCOMPARE(dlg->Memo1->document()->lastBlock().text(), QStringLiteral("line %1").arg(count - 1));
    QCOMPARE(dlg->Memo1->document()->firstBlock().text(), QStringLiteral("line 0"));
}

void TestProcessDlg::hideClearsAndKeepsInstance() {
    TProcessDlg::ShowProgress(QStringLiteral("c"), 4);
    TProcessDlg* dlg = TProcessDlg::Instance();
    TProcessDlg::UpdateProgress(50, QStringLiteral("line"), QStringLiteral("detail"));
    TProcessDlg::HideProgress();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(TProcessDlg::Instance(), dlg);
    QCOMPARE(dlg->Memo1->toPlainText(), QString());
    QCOMPARE(dlg->memo2->toPlainText(), QString());
    // Hiding is not cancelling.
    QVERIFY(!TProcessDlg::CancelRequested());
}

void TestProcessDlg::positionIsSavedAndRestored() {
    // Without a saved entry the dialog is fitted into the half rectangle: top 0.
    WriteIniString(QStringLiteral("LAST_Position"), QStringLiteral("ProcessDlg"), QString());
    TProcessDlg::ShowProgress(QStringLiteral("c"), 4);
    QCOMPARE(TProcessDlg::Instance()->frameGeometry().top(), 0);
    TProcessDlg::DestroyInstance();
    const QStringList saved = ReadIniString(QStringLiteral("LAST_Position"), QStringLiteral("ProcessDlg")).split(u',');
    QCOMPARE(saved.size(), 4);

    WriteIniString(QStringLiteral("LAST_Position"), QStringLiteral("ProcessDlg"), QStringLiteral("40,30,633,528"));
    TProcessDlg::ShowProgress(QStringLiteral("c"), 4);
    QCOMPARE(TProcessDlg::Instance()->frameGeometry().topLeft(), QPoint(40, 30));
}

QTEST_MAIN(TestProcessDlg)
#include "tst_processdlg.moc"
