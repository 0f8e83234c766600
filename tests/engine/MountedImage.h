#pragma once

// FAT and exFAT images made, mounted and removed by a test, for behaviour that depends on the file system.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>

namespace fixture {

enum class Mount { FuseFat, FuseExfat, KernelFat, KernelExfat };

// Runs a tool; the error text when it cannot be run or fails.
inline QString runTool(const QString& program, const QStringList& args, QString* out = nullptr) {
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

} // namespace fixture
