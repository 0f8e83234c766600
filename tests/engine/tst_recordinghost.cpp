/*
 * Checks that RecordingHost, the RunHost used by the engine tests, behaves like the progress
 * dialog. Updates before a show are ignored. A cancel hides the window, and the next update shows
 * it again and clears the cancel flag. Cancel triggers act only during ProcessEvents. Answers come
 * first from a queue and then from defaults.
 */
#include "support/RecordingHost.h"

#include <QTest>

// The test host must behave like the progress dialog, or every engine test built on it proves nothing.
class TestRecordingHost : public QObject {
    Q_OBJECT
private slots:
    // An update with no window is only counted in ignoredUpdates; it neither records a line nor
    // creates a window.
    void updateBeforeShowDoesNothing() {
        RecordingHost h;
        h.UpdateProgress(5, QStringLiteral("line"), QStringLiteral("detail"));
        QVERIFY(!h.windowCreated);
        QVERIFY(!h.ProgressWindowExists());
        QCOMPARE(h.ignoredUpdates, 1);
        QVERIFY(h.lines.isEmpty());
        h.HideProgress();
        QVERIFY(h.cursor.isEmpty()); // nothing to hide, cursor untouched
    }

    // showCount 3 is the first ShowProgress, the reshow caused by the update after the cancel, and
    // the second ShowProgress, which also empties log and detail.
    void cancelHidesAndNextUpdateShowsAgainClearingFlag() {
        RecordingHost h;
        h.ShowProgress(QStringLiteral("cap"), 4);
        h.UpdateProgress(1, QStringLiteral("a"), QStringLiteral("d1"));
        h.cancelAtProcessEvents = 1;
        h.ProcessEvents();
        QVERIFY(h.CancelRequested());
        QVERIFY(!h.windowVisible);
        h.UpdateProgress(2, QStringLiteral("b"), QString());
        QVERIFY(h.windowVisible);
        QVERIFY(!h.CancelRequested());
        QCOMPARE(h.log, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(h.detail, QStringLiteral("d1")); // an update without detail keeps the previous one
        h.ShowProgress(QString(), 4);
        QVERIFY(h.log.isEmpty());
        QVERIFY(h.detail.isEmpty());
        QCOMPARE(h.showCount, 3);
    }

    // Matching the line during UpdateProgress only arms the trigger; the click counts at the next
    // ProcessEvents.
    void lineTriggerClicksAtNextProcessEvents() {
        RecordingHost h;
        h.ShowProgress(QString(), 4);
        h.cancelWhenLineContains = QStringLiteral("x.txt");
        h.UpdateProgress(1, QStringLiteral("/a/x.txtを検査中"), QString());
        QVERIFY(!h.CancelRequested()); // the click is handled only while events are processed
        h.ProcessEvents();
        QVERIFY(h.CancelRequested());
        QCOMPARE(h.cancelClicks, 1);
    }

    // q1 takes the queued Cancel. With the queue empty, AskYesCancel defaults to Yes and
    // AskYesCancelNoToAll to defaultYesCancelNoToAll. Messages go to messages, not to the asked
    // texts.
    void answersComeFromQueueThenDefaults() {
        RecordingHost h;
        h.answers << RunHost::Answer::Cancel;
        h.defaultYesCancelNoToAll = RunHost::Answer::NoToAll;
        QCOMPARE(h.AskYesCancel(QStringLiteral("q1")), RunHost::Answer::Cancel);
        QCOMPARE(h.AskYesCancel(QStringLiteral("q2")), RunHost::Answer::Yes);
        QCOMPARE(h.AskYesCancelNoToAll(QStringLiteral("q3")), RunHost::Answer::NoToAll);
        h.ShowMessage(QStringLiteral("m"));
        QCOMPARE(h.messages, QStringList{QStringLiteral("m")});
        QCOMPARE(h.askedTexts(), QStringList({QStringLiteral("q1"), QStringLiteral("q2"), QStringLiteral("q3")}));
    }
};

QTEST_GUILESS_MAIN(TestRecordingHost)
#include "tst_recordinghost.moc"
