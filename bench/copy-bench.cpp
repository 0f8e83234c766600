// Not part of the product. Measures, on the real progress dialog (offscreen), how a directory run behaves
// while one large file is copied: the longest time the window goes without handling events, and how long
// the run takes to end after a click on the cancel button. Also times the copy of a sparse file.
//
//   hozamo_copy_bench WORK [--size BYTES] [--cancel-at MS,MS,...] [--sparse-size BYTES]
//
// WORK holds the data (made once) and the copies; the program uses a settings folder inside it.
#include "app/GuiMain.h"
#include "app/GuiRunHost.h"
#include "engine/BackupRuns.h"
#include "engine/ProcessDlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include <sys/stat.h>

namespace {

struct Outcome {
    int copied = 0;
    double seconds = 0;
    double longestGapMs = 0; // the longest time between two turns of the event loop during the run
    double cancelMs = -1;    // from the click to the end of the run
};

bool makeData(const QString& path, qint64 size) {
    if (QFileInfo(path).size() == size)
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(64 << 20, Qt::Uninitialized);
    quint64 state = 0x9E3779B97F4A7C15ull;
    for (qint64 written = 0; written < size;) {
        auto* words = reinterpret_cast<quint64*>(block.data());
        for (qsizetype i = 0; i < block.size() / 8; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            words[i] = state;
        }
        const qint64 n = qMin<qint64>(block.size(), size - written);
        if (f.write(block.constData(), n) != n)
            return false;
        written += n;
    }
    return f.flush();
}

Outcome runOnce(const QString& from, const QString& to, int cancelAtMs) {
    QDir(to).removeRecursively();
    GuiRunHost host;
    TDirBuckupInfo profile;
    profile.ActionName = QStringLiteral("BENCH_COPY");
    profile.FromDir = from;
    profile.ToDir = to;

    Outcome out;
    QElapsedTimer clock, sinceTurn, sinceClick;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (sinceTurn.isValid())
            out.longestGapMs = qMax(out.longestGapMs, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.start();
    });
    QTimer click;
    click.setSingleShot(true);
    QObject::connect(&click, &QTimer::timeout, [&] {
        if (TProcessDlg* dialog = TProcessDlg::Instance(); dialog && dialog->OKBtn->isVisible()) {
            sinceClick.start();
            dialog->OKBtn->click();
        }
    });
    heartbeat.start();
    if (cancelAtMs >= 0)
        click.start(cancelAtMs);
    QStringList candidates, copied, excluded, failed;
    clock.start();
    out.copied = RunDirectoryBackup(host, 0, profile, QDateTime(), candidates, copied, excluded, failed);
    out.seconds = clock.nsecsElapsed() / 1e9;
    if (sinceClick.isValid())
        out.cancelMs = sinceClick.nsecsElapsed() / 1e6;
    heartbeat.stop();
    click.stop();
    return out;
}

qint64 allocated(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORK [--size BYTES] [--cancel-at MS,...] [--sparse-size BYTES]\n", argv[0]);
        return 2;
    }
    const QString work = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    qint64 size = qint64(2) << 30, sparseSize = qint64(4) << 30;
    QList<int> cancelPoints{300, 1000, 2000, 3000};
    for (int i = 2; i + 1 < argc; i += 2) {
        const QByteArray option = argv[i], value = argv[i + 1];
        if (option == "--size")
            size = value.toLongLong();
        else if (option == "--sparse-size")
            sparseSize = value.toLongLong();
        else if (option == "--cancel-at") {
            cancelPoints.clear();
            for (const QByteArray& ms : value.split(','))
                cancelPoints << ms.toInt();
        }
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work + QStringLiteral("/config")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrepareGuiApplication(app);

    const QString large = work + QStringLiteral("/data/large"), copies = work + QStringLiteral("/out");
    if (!makeData(large + QStringLiteral("/large.bin"), size)) {
        std::fprintf(stderr, "cannot write the data in %s\n", qPrintable(large));
        return 1;
    }
    std::printf("one file of %lld bytes\n", size);
    const Outcome full = runOnce(large, copies, -1);
    std::printf("full copy: %d file, %.2f s, longest time without events %.0f ms\n", full.copied, full.seconds,
                full.longestGapMs);
    double worst = 0;
    for (const int at : cancelPoints) {
        const Outcome cancelled = runOnce(large, copies, at);
        const bool left = QFileInfo::exists(copies + QStringLiteral("/large.bin"));
        std::printf("cancel at %5d ms: run ended %.1f ms after the click, %d copied, copy left: %s, longest time "
                    "without events %.0f ms\n",
                    at, cancelled.cancelMs, cancelled.copied, left ? "yes" : "no", cancelled.longestGapMs);
        worst = qMax(worst, cancelled.cancelMs);
    }
    std::printf("cancel latency, worst: %.1f ms\n", worst);

    // A sparse disk image: 1 MiB of data in the middle of a large hole.
    const QString sparse = work + QStringLiteral("/data/sparse");
    QDir().mkpath(sparse);
    {
        QFile f(sparse + QStringLiteral("/disk.img"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !f.resize(sparseSize) || !f.seek(sparseSize / 2))
            return 1;
        f.write(QByteArray(1 << 20, 'x'));
    }
    const Outcome holes = runOnce(sparse, copies, -1);
    std::printf("sparse file of %lld bytes, %lld allocated: copied in %.3f s, copy allocates %lld bytes\n", sparseSize,
                allocated(sparse + QStringLiteral("/disk.img")), holes.seconds,
                allocated(copies + QStringLiteral("/disk.img")));
    QDir(copies).removeRecursively();
    TProcessDlg::DestroyInstance();
    return 0;
}
