// Backups onto file systems that keep coarse modification times (FAT: 2 s, exFAT), mounted from images that
// the test makes: a second full scan copies nothing, a changed file is still taken.

#include "EngineFixture.h"
#include "MountedImage.h"
#include "support/RecordingHost.h"

#include "engine/BackupRuns.h"
#include "engine/SourceSelection.h"

#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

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
            candidates << makeCandidateEntry(path, QFileInfo(path).size());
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
