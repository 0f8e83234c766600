// The copy loop every run shares, driven by a scripted transfer that settles its files in an order of its own:
// reports come in list order, no more than the window is under way, and a cancel or an error starts nothing new
// while what is under way is still reported.

#include "EngineFixture.h"
#include "support/RecordingHost.h"

#include "engine/CopyLoop.h"
#include "engine/EngineTexts.h"
#include "settings/AppError.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <set>

namespace {

using State = CopyTransfer::Result::State;

// Starts up to `window` files; each wait() settles the second of the files under way (the first when it is
// alone), so the head of the list settles after files behind it whenever more than one is under way.
class ScriptedTransfer final : public CopyTransfer {
public:
    explicit ScriptedTransfer(int window) : m_window(window) {}

    std::map<int, Result> outcomes; // by entry; Copied when not named
    QStringList events;             // "start E" and "settle E", in order
    int mostInFlight = 0;
    std::function<void(int)> onSettle;

    Target target(int, Candidate&) override { return {}; }
    bool canStart() override { return int(m_inFlight.size()) < m_window; }
    void start(int E, const Candidate&) override {
        m_inFlight.insert(E);
        mostInFlight = std::max(mostInFlight, int(m_inFlight.size()));
        events << QStringLiteral("start %1").arg(E);
    }
    Result result(int E) override {
        const auto settled = m_settled.find(E);
        return settled == m_settled.end() ? Result() : settled->second;
    }
    bool failing() override {
        for (const auto& [E, r] : m_settled)
            if (r.error)
                return true;
        return false;
    }
    bool idle() override { return m_inFlight.empty(); }
    void wait(int) override {
        if (m_inFlight.empty())
            return;
        const int E = m_inFlight.size() > 1 ? *std::next(m_inFlight.begin()) : *m_inFlight.begin();
        m_inFlight.erase(E);
        Result r;
        r.state = State::Copied;
        if (const auto o = outcomes.find(E); o != outcomes.end())
            r = o->second;
        m_settled[E] = r;
        events << QStringLiteral("settle %1").arg(E);
        if (onSettle)
            onSettle(E);
    }

private:
    int m_window;
    std::set<int> m_inFlight;
    std::map<int, Result> m_settled;
};

struct Loop {
    QTemporaryDir dir;
    RecordingHost host;
    CandidateRecords candidates;
    QStringList paths, copied, failed;

    explicit Loop(int files) {
        host.ShowProgress(QString(), 0);
        for (int i = 0; i < files; ++i) {
            const QString path = dir.filePath(QStringLiteral("f%1.txt").arg(i));
            fixture::write(path, "data");
            paths << path;
            candidates.push_back(Candidate{path, 4});
        }
    }
    int run(CopyTransfer& transfer) {
        return runCopyLoop(host, transfer, candidates, 4 * paths.size(), copied, failed);
    }
};

CopyTransfer::Result failedWith(const QString& entry, bool error) {
    CopyTransfer::Result r;
    r.state = State::Failed;
    r.failedEntry = entry;
    r.line = entry + QStringLiteral(" failed");
    if (error)
        r.error = std::make_exception_ptr(AppError(QStringLiteral("broken")));
    return r;
}

} // namespace

class TestCopyLoop : public QObject {
    Q_OBJECT

private slots:
    void reportsInListOrder_data() {
        QTest::addColumn<int>("window");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("three at once") << 3;
    }
    void reportsInListOrder() {
        QFETCH(int, window);
        Loop loop(6);
        ScriptedTransfer transfer(window);
        CopyTransfer::Result changing;
        changing.state = State::KeptChanging;
        transfer.outcomes[2] = changing;
        transfer.outcomes[4] = failedWith(QStringLiteral("four"), false);
        QCOMPARE(loop.run(transfer), 4);
        QCOMPARE(transfer.mostInFlight, window);
        QCOMPARE(loop.copied, (QStringList{loop.paths[0], loop.paths[1], loop.paths[3], loop.paths[5]}));
        QCOMPARE(loop.failed, (QStringList{kTextFileMissingPrefix + loop.paths[2] + kTextKeptChangingSuffix,
                                           QStringLiteral("four")}));
        QVERIFY(loop.host.RunIncomplete());
        // Each file is announced before it starts, and the lines of the log keep the list's order.
        QStringList copiedLines;
        for (const QString& line : std::as_const(loop.host.lines))
            if (line.endsWith(QStringLiteral(" failed")) || line.contains(kTextKeptChangingSuffix) ||
                line.contains(QStringLiteral("コピーしました")))
                copiedLines << line;
        QCOMPARE(copiedLines.size(), 6);
        for (int i = 0; i < 6; ++i)
            QVERIFY2(copiedLines[i].contains(i == 4 ? QStringLiteral("four") : loop.paths[i]),
                     qPrintable(copiedLines[i]));
    }

    // A cancel seen while files are under way starts no other; those under way are still reported.
    void aCancelStartsNothingNew() {
        Loop loop(8);
        ScriptedTransfer transfer(3);
        transfer.onSettle = [&](int E) {
            if (E == 1)
                loop.host.clickCancel();
        };
        QCOMPARE(loop.run(transfer), 3);
        QCOMPARE(transfer.events.filter(QStringLiteral("start")).size(), 3);
        QCOMPARE(loop.copied, loop.paths.mid(0, 3));
        QVERIFY(loop.failed.isEmpty());
    }

    // An error ends the run once the files under way have settled and been reported, then it is raised.
    void anErrorEndsTheRunAfterWhatIsUnderWay() {
        Loop loop(8);
        ScriptedTransfer transfer(3);
        transfer.outcomes[1] = failedWith(QStringLiteral("one"), true);
        bool raised = false;
        try {
            loop.run(transfer);
        } catch (const AppError& e) {
            raised = e.text() == QStringLiteral("broken");
        }
        QVERIFY(raised);
        QCOMPARE(transfer.events.filter(QStringLiteral("start")).size(), 3);
        QCOMPARE(loop.copied, (QStringList{loop.paths[0], loop.paths[2]}));
        QCOMPARE(loop.failed, QStringList{QStringLiteral("one")});
    }
};

QTEST_GUILESS_MAIN(TestCopyLoop)
#include "tst_copyloop.moc"
