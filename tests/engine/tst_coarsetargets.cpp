// Backups onto file systems that keep coarse modification times (FAT: 2 s, exFAT), mounted from images that
// the test makes: a second full scan copies nothing, a changed file is still taken.

#include "EngineFixture.h"
#include "support/RecordingHost.h"

#include "engine/BackupRuns.h"
#include "engine/SourceSelection.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace fixture;

namespace {

enum class Mount { FuseFat, FuseExfat, KernelFat, KernelExfat };

// Runs a tool; the error text when it cannot be run or fails.
QString runTool(const QString& program, const QStringList& args, QString* out = nullptr) {
    const QString path = QStandardPaths::findExecutable(program, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    if (path.isEmpty())
        return program + " is not installed";
    QProcess p;
    p.start(path, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return program + " did not finish";
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    if (p.exitCode() != 0)
        return program + " failed: " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return QString();
}

// An image mounted for the test's lifetime; error() says why not.
class MountedImage {
public:
    MountedImage(Mount kind, const QString& folder) : m_point(folder + "/mnt") {
        QDir().mkpath(m_point);
        const QString image = folder + "/fs.img";
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(32 << 20)) {
            m_error = "the image cannot be made";
            return;
        }
        f.close();
        const bool fat = kind == Mount::FuseFat || kind == Mount::KernelFat;
        m_error = fat ? runTool("mkfs.vfat", {image}) : runTool("mkfs.exfat", {image});
        if (!m_error.isEmpty())
            return;
        switch (kind) {
        case Mount::FuseFat:
            m_error = runTool("fusefat", {"-o", "rw+", image, m_point});
            m_unmount = [this] { runTool("fusermount", {"-u", m_point}); };
            break;
        case Mount::FuseExfat:
            // As root the helper wants a block device: the image goes through a loop device.
            m_error = runTool("losetup", {"-f", "--show", image}, &m_loop);
            if (m_error.isEmpty()) {
                m_error = runTool("mount.exfat-fuse", {m_loop, m_point});
                m_unmount = [this] { runTool("umount", {m_point}); };
            }
            break;
        case Mount::KernelFat:
        case Mount::KernelExfat:
            m_error = runTool("mount", {"-o", "loop", "-t", fat ? "vfat" : "exfat", image, m_point});
            m_unmount = [this] { runTool("umount", {m_point}); };
            break;
        }
    }
    ~MountedImage() {
        if (m_error.isEmpty() && m_unmount)
            m_unmount();
        if (!m_loop.isEmpty())
            runTool("losetup", {"-d", m_loop});
    }
    const QString& error() const { return m_error; }
    const QString& point() const { return m_point; }

private:
    QString m_point, m_error, m_loop;
    std::function<void()> m_unmount;
};

TDirBuckupInfo Profile(const QString& from, const QString& to) {
    TDirBuckupInfo p;
    p.ActionName = QStringLiteral("test");
    p.FromDir = from;
    p.ToDir = to;
    return p;
}

// A full scan (no since-time) of a directory or file-list profile; the source paths copied.
QStringList fullScan(const TDirBuckupInfo& profile, bool fileList, const QStringList& listed = {}) {
    RecordingHost host;
    QStringList candidates, copied, excluded, failed;
    if (fileList) {
        for (const QString& path : listed)
            candidates << MakeCandidateEntry(path, QFileInfo(path).size());
        RunFileListBackup(host, 0, profile, QDateTime(), candidates, copied, excluded, failed);
    } else {
        RunDirectoryBackup(host, 0, profile, QDateTime(), candidates, copied, excluded, failed);
    }
    return copied;
}

} // namespace

class TestCoarseTargets : public QObject {
    Q_OBJECT

private slots:
    void secondFullScanCopiesNothing_data() {
        QTest::addColumn<Mount>("kind");
        QTest::addColumn<bool>("fileList");
        QTest::newRow("FAT through FUSE") << Mount::FuseFat << false;
        QTest::newRow("FAT through FUSE, file list") << Mount::FuseFat << true;
        QTest::newRow("exFAT through FUSE") << Mount::FuseExfat << false;
        QTest::newRow("FAT in the kernel") << Mount::KernelFat << false;
        QTest::newRow("exFAT in the kernel") << Mount::KernelExfat << false;
    }
    void secondFullScanCopiesNothing() {
        QFETCH(Mount, kind);
        QFETCH(bool, fileList);
        QTemporaryDir tmp;
        MountedImage mounted(kind, tmp.path());
        if (!mounted.error().isEmpty())
            QSKIP(qPrintable("the image cannot be mounted here, the coarse-time case is not run: " + mounted.error()));
        const QString src = tmp.path() + "/src", dst = mounted.point() + "/bk";
        // Odd and even seconds, with and without a fraction: each is rounded differently by a coarse target.
        const QList<Stamp> stamps{{1700000001, 0},         {1700000002, 0}, {1700000003, 999999999},
                                  {1700000004, 500000000}, {1700000005, 1}, {1700000010, 10000000}};
        QStringList sources;
        for (int i = 0; i < stamps.size(); ++i) {
            sources << src + QStringLiteral("/f%1.txt").arg(i);
            write(sources.last(), QByteArray::number(i), stamps[i]);
        }
        QCOMPARE(fullScan(Profile(src, dst), fileList, sources), sources);
        QCOMPARE(fullScan(Profile(src, dst), fileList, sources), QStringList());

        // Changed (content and a later time) files are still taken, and only they.
        write(sources[1], "changed", {1700000012, 0});
        write(sources[4], "changed too", {1700000007, 400000000});
        QCOMPARE(fullScan(Profile(src, dst), fileList, sources), (QStringList{sources[1], sources[4]}));
        QCOMPARE(read(dst + "/f4.txt"), QByteArray("changed too"));
        QCOMPARE(fullScan(Profile(src, dst), fileList, sources), QStringList());
        QCOMPARE(leftoverTemps(dst), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCoarseTargets)
#include "tst_coarsetargets.moc"
