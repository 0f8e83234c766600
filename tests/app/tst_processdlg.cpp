#include "app/GuiMain.h"
#include "app/GuiRunHost.h"
#include "engine/BusyCursor.h"
#include "engine/ClipAnimation.h"
#include "engine/ProcessDlg.h"
#include "engine/ProgressLog.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "ui/MessageBox.h"
#include "ui/SharedDialogs.h"
#include "ui/UiFont.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QWindow>

class TestProcessDlg : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void updateBeforeFirstShowDoesNothing();
    void layoutAndTexts();
    void linesAccumulateAndDetailIsKept();
    void namesAreShownEscaped();
    void cancelHidesAndNextUpdateShowsAgain();
    void showClearsFlagAndMemos();
    void manyLinesAreAllKept();
    void updatesPaintWithoutEventProcessing();
    void logKeepsLinesAcrossItsBlocks();
    void hideClearsAndKeepsInstance();
    void positionIsSavedAndRestored();
    void hostRoutesToDialogAndWindow();
    void hostQuestionsAnswerWithArrowCursor_data();
    void hostQuestionsAnswerWithArrowCursor();
    void applicationSetUp();
    void staysAboveTheMainForm();

private:
    QTemporaryDir m_config;
};

void TestProcessDlg::initTestCase() {
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    QVERIFY(resolveSettingsPaths());
    initDefaultPlacementRect(1920, 1080);
}

void TestProcessDlg::cleanup() {
    TProcessDlg::DestroyInstance();
    // A position stored by one test (the dialog stores its own when destroyed) is not the next one's.
    QFile::remove(SettingsFile);
}

void TestProcessDlg::updateBeforeFirstShowDoesNothing() {
    TProcessDlg::UpdateProgress(50, QStringLiteral("line"), QStringLiteral("detail"));
    QVERIFY(TProcessDlg::Instance() == nullptr);
    TProcessDlg::HideProgress();
    QVERIFY(TProcessDlg::Instance() == nullptr);
}

void TestProcessDlg::layoutAndTexts() {
    // A screen on which the designed size fits into the default rectangle.
    initDefaultPlacementRect(2560, 1440);
    TProcessDlg::ShowProgress(QStringLiteral("バックアップ"), 4);
    initDefaultPlacementRect(1920, 1080);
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

// A name with a line break or a right-to-left override neither splits a row of the log, the caption or a
// question, nor turns the text after it; the program's own CR LF still breaks its lines.
void TestProcessDlg::namesAreShownEscaped() {
    const QString rlo = QString(QChar(0x202E));
    TProcessDlg::ShowProgress(QStringLiteral("/src/見積") + rlo + QStringLiteral("txt.exe　→→→　/dst\n"), 4);
    TProcessDlg* dlg = TProcessDlg::Instance();
    QCOMPARE(dlg->windowTitle(), QStringLiteral("/src/見積\\u202etxt.exe　→→→　/dst\\n"));
    TProcessDlg::UpdateProgress(10, QStringLiteral("/src/改行\nあり.txt をコピー中"), QStringLiteral("x") + rlo);
    TProcessDlg::UpdateProgress(20, QStringLiteral("/src/請求書") + rlo + QStringLiteral("fdp.exe\x1b を検査中"),
                                QString());
    TProcessDlg::UpdateProgress(30, QStringLiteral("データは最新です\r\n更新の必要はありません"), QString());
    TProcessDlg::UpdateProgress(40, QStringLiteral("/src/") + QChar(0xDC82) + QStringLiteral(".txt"), QString());
    TProcessDlg::FlushProgress();
    QCOMPARE(dlg->Memo1->toPlainText().split(u'\n'),
             (QStringList{QStringLiteral("/src/改行\\nあり.txt をコピー中"),
                          QStringLiteral("/src/請求書\\u202efdp.exe\\x1b を検査中"), QStringLiteral("データは最新です"),
                          QStringLiteral("更新の必要はありません"), QStringLiteral("/src/\uFFFD.txt")}));
    QCOMPARE(dlg->memo2->toPlainText(), QStringLiteral("x\\u202e"));

    MessageBox::setTestMode(true);
    MessageBox::clearShownTexts();
    MessageBox::setNextAnswer(QMessageBox::Yes);
    GuiRunHost host;
    host.AskYesCancel(QStringLiteral("続けますか？\r\nファイル名= /src/改行\nあり") + rlo + QStringLiteral(".txt"));
    QCOMPARE(MessageBox::shownTexts(),
             QStringList{QStringLiteral("続けますか？\nファイル名= /src/改行\\nあり\\u202e.txt")});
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
    QCOMPARE(dlg->Memo1->lineCount(), count);
    const QStringList lines = dlg->Memo1->toPlainText().split(u'\n');
    QCOMPARE(lines.first(), QStringLiteral("line 0"));
    QCOMPARE(lines.last(), QStringLiteral("line %1").arg(count - 1));
    // The end of the log is in view.
    const QModelIndex last = dlg->Memo1->model()->index(count - 1, 0);
    QVERIFY(dlg->Memo1->viewport()->rect().intersects(dlg->Memo1->visualRect(last)));
}

namespace {
// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};
} // namespace

void TestProcessDlg::updatesPaintWithoutEventProcessing() {
    TProcessDlg::ShowProgress(QStringLiteral("c"), 4);
    TProcessDlg* dlg = TProcessDlg::Instance();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    QCoreApplication::processEvents();
    PaintCounter log(dlg->Memo1->viewport());
    PaintCounter detail(dlg->memo2->viewport());
    PaintCounter bar(dlg->ProgressBar1);

    // From here on no events are processed, as in an operation that never polls: the updates alone must put
    // progress on screen. The first update of an operation shows at once.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    TProcessDlg::UpdateProgress(10, QStringLiteral("first"), QStringLiteral("detail 1"));
    QCOMPARE(dlg->Memo1->toPlainText(), QStringLiteral("first"));
    QCOMPARE(dlg->memo2->toPlainText(), QStringLiteral("detail 1"));
    QCOMPARE(dlg->ProgressBar1->value(), 10);
    QVERIFY(log.count > 0);
    QVERIFY(detail.count > 0);
    QVERIFY(bar.count > 0);

    // Within the throttle interval an update is only buffered...
    const int logPaints = log.count;
    const int detailPaints = detail.count;
    const int barPaints = bar.count;
    TProcessDlg::UpdateProgress(10, QStringLiteral("second"), QStringLiteral("detail 2"));
    // A machine too busy to make the second update within the interval has shown it, rightly.
    if (sinceFirst.elapsed() < kRedrawIntervalMs) {
        QCOMPARE(dlg->Memo1->toPlainText(), QStringLiteral("first"));
        QCOMPARE(log.count, logPaints);
    }

    // ...and the first update after it shows and paints everything buffered, in order, also when the
    // position (whose bar paints itself) stays the same.
    QThread::msleep(80);
    TProcessDlg::UpdateProgress(10, QStringLiteral("third"), QStringLiteral("detail 3"));
    QCOMPARE(dlg->Memo1->toPlainText(), QStringLiteral("first\nsecond\nthird"));
    QCOMPARE(dlg->memo2->toPlainText(), QStringLiteral("detail 3"));
    QVERIFY(log.count > logPaints);
    QVERIFY(detail.count > detailPaints);
    QThread::msleep(80);
    TProcessDlg::UpdateProgress(30, QString(), QString());
    QCOMPARE(dlg->ProgressBar1->value(), 30);
    QVERIFY(bar.count > barPaints);
}

// The log stores its lines in large blocks: lines on both sides of a block's end, more lines than one index
// block holds and a line longer than a whole block all come back unchanged and in order, also after clear().
void TestProcessDlg::logKeepsLinesAcrossItsBlocks() {
    ProgressLog log;
    const QString giant(1500 * 1000, QChar(u'長'));
    constexpr int count = 140000;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < count; ++i) {
            log.addLine(QStringLiteral("行 %1 /data/フォルダ/file%1.dat").arg(i));
            if (i == 70000)
                log.addLine(giant);
        }
        log.addLine(QString());
        QCOMPARE(log.lineCount(), 0);
        log.commitLines();
        QCOMPARE(log.lineCount(), count + 2);
        for (int i : {0, 1, 40000, 69999, 70000, 131070, 131071, 139999}) {
            const int row = i > 70000 ? i + 1 : i;
            QCOMPARE(log.line(row), QStringLiteral("行 %1 /data/フォルダ/file%1.dat").arg(i));
        }
        QCOMPARE(log.line(70001), giant);
        QCOMPARE(log.line(count + 1), QString());
        const QString text = log.toPlainText();
        QVERIFY(text.startsWith(QStringLiteral("行 0 /data/フォルダ/file0.dat\n行 1 ")));
        QVERIFY(text.endsWith(QStringLiteral("行 139999 /data/フォルダ/file139999.dat\n")));
        QCOMPARE(text.count(u'\n'), count + 1);
        log.clear();
        QCOMPARE(log.lineCount(), 0);
        QCOMPARE(log.toPlainText(), QString());
    }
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
    TProcessDlg* dlg = TProcessDlg::Instance();
    QCOMPARE(dlg->frameGeometry().top(), 0);
    // Higher than the half rectangle (1920 x 1080: 510 pixels): made lower, and still not resizable; the
    // log gives way, the button row does not.
    QCOMPARE(dlg->frameGeometry().height(), 510);
    QCOMPARE(dlg->minimumSize(), dlg->maximumSize());
    QCOMPARE(dlg->Panel1->height(), 45);
    QCOMPARE(dlg->OKBtn->size(), QSize(173, 39));
    QVERIFY(dlg->Panel1->geometry().bottom() < dlg->height());
    TProcessDlg::DestroyInstance();
    const QStringList saved = readIniString(QStringLiteral("LAST_Position"), QStringLiteral("ProcessDlg")).split(u',');
    QCOMPARE(saved.size(), 4);

    WriteIniString(QStringLiteral("LAST_Position"), QStringLiteral("ProcessDlg"), QStringLiteral("40,30,633,528"));
    TProcessDlg::ShowProgress(QStringLiteral("c"), 4);
    QCOMPARE(TProcessDlg::Instance()->frameGeometry().topLeft(), QPoint(40, 30));
}

void TestProcessDlg::hostRoutesToDialogAndWindow() {
    QLabel status;
    QProgressBar bar;
    GuiRunHost host;
    host.setStatusTargets(&status, &bar);
    QVERIFY(!host.ProgressWindowExists());
    host.UpdateProgress(1, QStringLiteral("ignored"), QString());
    QVERIFY(!host.ProgressWindowExists());
    host.ShowProgress(QStringLiteral("run"), 4);
    QVERIFY(host.ProgressWindowExists());
    host.UpdateProgress(30, QStringLiteral("line"), QStringLiteral("detail"));
    host.SetStatusText(QStringLiteral("状態"));
    host.SetProgressBar(42);
    QCOMPARE(status.text(), QStringLiteral("状態"));
    QCOMPARE(bar.value(), 42);

    // Event processing happens at a poll, then not again within the throttle interval.
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    host.ProcessEvents();
    QCOMPARE(fired, 1);
    QTimer::singleShot(0, [&] { ++fired; });
    host.ProcessEvents();
    QCOMPARE(fired, 1);
    QTRY_COMPARE(fired, 2);
    // The poll put the buffered line on screen.
    QCOMPARE(TProcessDlg::Instance()->Memo1->toPlainText(), QStringLiteral("line"));

    QTest::mouseClick(TProcessDlg::Instance()->OKBtn, Qt::LeftButton);
    QVERIFY(host.CancelRequested());
    host.ClearCancelRequested();
    QVERIFY(!host.CancelRequested());
    host.SetBusyCursor(true);
    host.HideProgress();
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestProcessDlg::hostQuestionsAnswerWithArrowCursor_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("answer");
    QTest::newRow("message") << 0 << int(QMessageBox::Ok) << int(RunHost::Answer::Ok);
    QTest::newRow("yes/no: no") << 1 << int(QMessageBox::No) << int(RunHost::Answer::No);
    QTest::newRow("yes/cancel: cancel") << 2 << int(QMessageBox::Cancel) << int(RunHost::Answer::Cancel);
    QTest::newRow("no to all") << 3 << int(QMessageBox::NoToAll) << int(RunHost::Answer::NoToAll);
    QTest::newRow("yes") << 3 << int(QMessageBox::Yes) << int(RunHost::Answer::Yes);
}

void TestProcessDlg::hostQuestionsAnswerWithArrowCursor() {
    QFETCH(int, kind);
    QFETCH(int, button);
    QFETCH(int, answer);
    MessageBox::setTestMode(true);
    MessageBox::clearShownTexts();
    MessageBox::setNextAnswer(QMessageBox::StandardButton(button));
    GuiRunHost host;
    host.SetBusyCursor(true);
    const QString text = QStringLiteral("質問\r\n二行目");
    RunHost::Answer got = RunHost::Answer::Ok;
    switch (kind) {
    case 0:
        host.ShowMessage(text);
        break;
    case 1:
        got = host.AskYesNo(text);
        break;
    case 2:
        got = host.AskYesCancel(text);
        break;
    default:
        got = host.AskYesCancelNoToAll(text);
        break;
    }
    QCOMPARE(int(got), answer);
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("質問\n二行目")});
    // The hourglass of the run comes back after the answer.
    QVERIFY(isBusyCursorShown());
    host.SetBusyCursor(false);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// Last: it sets the placement rectangle from the (offscreen) screen.
void TestProcessDlg::applicationSetUp() {
    PrepareGuiApplication(*qApp);
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("HozamoⅡ"));
    // Qt's Japanese translations: the standard buttons of a message box.
    QVERIFY(QCoreApplication::translate("QPlatformTheme", "&Yes").contains(QStringLiteral("はい")));
    QVERIFY(QCoreApplication::translate("QPlatformTheme", "Cancel").contains(QStringLiteral("キャンセル")));
    QCOMPARE(QApplication::font().family(), uiFontFamily());
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QCOMPARE(DefaultPlacementRect.right, screen.width() - 20);
    QCOMPARE(DefaultPlacementRect.bottom, screen.height() - 60);
}

// Transient for the main form, so the window manager keeps it above the main window, which it neither
// blocks nor belongs to.
void TestProcessDlg::staysAboveTheMainForm() {
    QWidget mainForm;
    mainForm.setObjectName(QStringLiteral("fmTest"));
    setMainForm(&mainForm);
    mainForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainForm));
    TProcessDlg::ShowProgress(QStringLiteral("c"), 4);
    TProcessDlg* dlg = TProcessDlg::Instance();
    QVERIFY(dlg->windowHandle());
    QCOMPARE(dlg->windowHandle()->transientParent(), mainForm.windowHandle());
    QVERIFY(!dlg->isModal());
    QCOMPARE(dlg->parentWidget(), nullptr);
    TProcessDlg::DestroyInstance();
    setMainForm(nullptr);
}

QTEST_MAIN(TestProcessDlg)
#include "tst_processdlg.moc"
