#include "app/GuiRunHost.h"
#include "engine/ProcessDlg.h"
#include "engine/ProgressLog.h"
#include "support/RecordingHost.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

// The progress protocol as the engine sees it, run as one script against the test host the engine tests
// rely on and against the real dialog: if the two part, the engine tests prove nothing.
namespace {

// One progress window under test: the host the engine talks to, the user's click, and what is on screen.
class Window {
public:
    virtual ~Window() = default;
    virtual ProgressHost& host() = 0;
    virtual void clickCancel() = 0;
    virtual bool visible() const = 0;
    virtual QStringList log() const = 0;
    virtual QString detail() const = 0;
    virtual int position() const = 0;
};

class RecordedWindow final : public Window {
public:
    explicit RecordedWindow(int redrawIntervalMs) : m_host(redrawIntervalMs) {}
    ProgressHost& host() override { return m_host; }
    void clickCancel() override { m_host.clickCancel(); }
    bool visible() const override { return m_host.windowVisible; }
    QStringList log() const override { return m_host.log; }
    QString detail() const override { return m_host.detail; }
    int position() const override { return m_host.position; }

private:
    RecordingHost m_host;
};

class DialogWindow final : public Window {
public:
    ProgressHost& host() override { return m_host; }
    void clickCancel() override { QTest::mouseClick(TProcessDlg::Instance()->OKBtn, Qt::LeftButton); }
    bool visible() const override { return TProcessDlg::Instance() && TProcessDlg::Instance()->isVisible(); }
    QStringList log() const override {
        const QString text = TProcessDlg::Instance()->Memo1->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(u'\n');
    }
    QString detail() const override { return TProcessDlg::Instance()->memo2->toPlainText(); }
    int position() const override { return TProcessDlg::Instance()->ProgressBar1->value(); }

private:
    GuiRunHost m_host;
};

} // namespace

class TestProgressCore : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { TProcessDlg::DestroyInstance(); }
    void protocol_data();
    void protocol();
};

void TestProgressCore::protocol_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("recording host") << QStringLiteral("recording");
    QTest::newRow("recording host, throttled") << QStringLiteral("throttled");
    QTest::newRow("progress dialog") << QStringLiteral("dialog");
}

void TestProgressCore::protocol() {
    QFETCH(QString, window);
    std::unique_ptr<Window> w;
    if (window == QStringLiteral("dialog"))
        w = std::make_unique<DialogWindow>();
    else
        w = std::make_unique<RecordedWindow>(window == QStringLiteral("throttled") ? kRedrawIntervalMs : 0);
    ProgressHost& host = w->host();
    // What the throttle held back is put on screen, as the next due update or poll would.
    const auto drawn = [&] { host.progress().drawHeldBack(); };

    // Before the first showing an update does nothing at all, and there is nothing to hide.
    host.UpdateProgress(5, QStringLiteral("early"), QStringLiteral("early detail"));
    host.HideProgress();
    QVERIFY(!host.ProgressWindowExists());
    QVERIFY(!w->visible());

    host.ShowProgress(QStringLiteral("バックアップ"), 4);
    QVERIFY(host.ProgressWindowExists());
    QVERIFY(w->visible());
    QVERIFY(!host.CancelRequested());
    QCOMPARE(w->log(), QStringList());

    // Lines accumulate; an update without a detail keeps the previous one.
    host.UpdateProgress(10, QStringLiteral("one"), QStringLiteral("detail A"));
    host.UpdateProgress(20, QStringLiteral("two"), QString());
    host.UpdateProgress(37, QString(), QString());
    drawn();
    QCOMPARE(w->log(), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
    QCOMPARE(w->detail(), QStringLiteral("detail A"));
    QCOMPARE(w->position(), 37);

    // A cancel hides the window with its log kept; an update that ignores the flag brings it back and clears it.
    w->clickCancel();
    QVERIFY(host.CancelRequested());
    QVERIFY(!w->visible());
    QVERIFY(host.ProgressWindowExists());
    host.UpdateProgress(40, QStringLiteral("three"), QString());
    QVERIFY(w->visible());
    QVERIFY(!host.CancelRequested());
    drawn();
    QCOMPARE(w->log(), QStringList({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    QCOMPARE(w->detail(), QStringLiteral("detail A"));

    // Every showing clears the flag and starts an empty log, lines still held back included.
    host.UpdateProgress(41, QStringLiteral("held back"), QStringLiteral("old detail"));
    w->clickCancel();
    host.ShowProgress(QStringLiteral("次"), 2);
    QVERIFY(w->visible());
    QVERIFY(!host.CancelRequested());
    drawn();
    QCOMPARE(w->log(), QStringList());
    QCOMPARE(w->detail(), QString());

    // Updates far faster than the throttle: every line is kept, in order, with the latest detail and position.
    QStringList expected;
    for (int i = 0; i < 3000; ++i) {
        expected << QStringLiteral("/data/フォルダ/file%1.dat を複写").arg(i);
        host.UpdateProgress(i % 101, expected.last(), i % 7 == 0 ? QStringLiteral("detail %1").arg(i) : QString());
    }
    drawn();
    QCOMPARE(w->log(), expected);
    QCOMPARE(w->detail(), QStringLiteral("detail 2996"));
    QCOMPARE(w->position(), 2999 % 101);

    // Hiding clears log and detail and is not a cancel; the window keeps existing and an update shows it again.
    host.HideProgress();
    QVERIFY(!w->visible());
    QVERIFY(!host.CancelRequested());
    QVERIFY(host.ProgressWindowExists());
    QCOMPARE(w->log(), QStringList());
    QCOMPARE(w->detail(), QString());
    host.UpdateProgress(1, QStringLiteral("again"), QString());
    QVERIFY(w->visible());
    drawn();
    QCOMPARE(w->log(), QStringList{QStringLiteral("again")});

    // A cleared flag stays cleared until the next click.
    w->clickCancel();
    host.ClearCancelRequested();
    QVERIFY(!host.CancelRequested());
}

QTEST_MAIN(TestProgressCore)
#include "tst_progresscore.moc"
