// A copy that cannot be written (a full disk, a quota, a file-size limit) names the target it could not
// write, with the system's reason, and leaves the previous copy as it was. The file-size limit of the
// process stands in for a full disk: the write side fails as it does there, for root as for anyone.

#include "EngineFixture.h"
#include "support/RecordingHost.h"

#include "engine/BackupRuns.h"
#include "engine/CopyPrimitives.h"
#include "platform/SystemError.h"
#include "settings/AppError.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>

#include <sys/resource.h>

using namespace fixture;

namespace {

// Writes past limit bytes fail with EFBIG while the returned guard lives.
auto limitFileSize(rlim_t limit) {
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit now = old;
    now.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &now);
    return qScopeGuard([old] {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, SIG_DFL);
    });
}

} // namespace

class TestWriteErrors : public QObject {
    Q_OBJECT

private slots:
    void failedWriteNamesTheTarget_data() {
        QTest::addColumn<bool>("buffered");
        QTest::newRow("whole-file copy") << false;
        QTest::newRow("buffered copy") << true;
    }
    void failedWriteNamesTheTarget() {
        QFETCH(bool, buffered);
        QTemporaryDir tmp;
        const QString r = tmp.path();
        writeSized(r + "/src/big.bin", 12'000'000);
        write(r + "/dst/big.bin", "previous copy");

        QString text;
        {
            const auto limit = limitFileSize(1'000'000);
            RecordingHost host;
            try {
                if (buffered)
                    CopyFileBuffered(host, r + "/src/big.bin", r + "/dst", 12'000'000);
                else
                    copyWholeFile(r + "/src/big.bin", r + "/dst/big.bin");
            } catch (const AppError& error) {
                text = error.text();
            }
        }
        QCOMPARE(text, writeFailureText(r + "/dst/big.bin", EFBIG));
        QCOMPARE(read(r + "/dst/big.bin"), QByteArray("previous copy"));
        QCOMPARE(leftoverTemps(r + "/dst"), QStringList());
    }

    void directoryRunEndsNamingTheTarget() {
        QTemporaryDir tmp;
        const QString r = tmp.path();
        write(r + "/src/a.txt", "small");
        writeSized(r + "/src/b.bin", 4'000'000);
        TDirBuckupInfo p;
        p.FromDir = r + "/src";
        p.ToDir = r + "/dst";
        RecordingHost host;
        QStringList candidates, copied, excluded, failed;
        QString text;
        {
            const auto limit = limitFileSize(1'000'000);
            try {
                RunDirectoryBackup(host, 0, p, QDateTime(), candidates, copied, excluded, failed);
            } catch (const AppError& error) {
                text = error.text();
            }
        }
        QCOMPARE(text, writeFailureText(r + "/dst/b.bin", EFBIG));
        QCOMPARE(copied, QStringList{r + "/src/a.txt"});
        QVERIFY(!host.windowVisible);
    }
};

QTEST_GUILESS_MAIN(TestWriteErrors)
#include "tst_writeerrors.moc"
