// Names that are not valid UTF-8 (Shift-JIS or Latin-1 names from other systems) are backed up under the
// bytes they have, shown with a replacement character, and found up to date by the next run.

#include "EngineFixture.h"
#include "support/RecordingHost.h"

#include "engine/BackupRuns.h"
#include "engine/SourceSelection.h"
#include "platform/FileNameCodec.h"
#include "settings/SettingsPaths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

const QByteArray kShiftJis("\x83\x65\x83\x58\x83\x67.txt"); // テスト.txt in Shift-JIS
const QByteArray kLatin1("caf\xe9.txt");                    // café.txt in Latin-1
const QByteArray kFolder("\x95\xf1\x8d\x90");               // 報告 in Shift-JIS
const QByteArray kUtf8Twin("caf\xc3\xa9.txt");              // café.txt in UTF-8, a different file

// Writes a file under its raw bytes below root (folders included) with the name itself as content.
void writeRaw(const QByteArray& root, const QByteArray& relative) {
    const QByteArray path = root + '/' + relative;
    const qsizetype slash = path.lastIndexOf('/');
    ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, relative.constData(), size_t(relative.size())), ssize_t(relative.size()));
    ::close(fd);
}

// A temporary folder removed by a tool that takes names as bytes (Qt's own removal reads them as text).
class RawDir {
public:
    RawDir() { m_dir.setAutoRemove(false); }
    ~RawDir() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), m_dir.path()}); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

QByteArray readRaw(const QByteArray& path) {
    QByteArray data(256, '\0');
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    const ssize_t n = ::read(fd, data.data(), size_t(data.size()));
    ::close(fd);
    return data.left(n);
}

} // namespace

class TestRawNames : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
    }

    void directoryRunKeepsTheBytes() {
        RawDir tmp;
        const QByteArray r = QFile::encodeName(tmp.path());
        const QList<QByteArray> files{kShiftJis, kLatin1, kUtf8Twin, kFolder + '/' + kShiftJis};
        for (const QByteArray& f : files)
            writeRaw(r + "/src", f);

        TDirBuckupInfo p;
        p.FromDir = tmp.path() + "/src";
        p.ToDir = tmp.path() + "/dst";
        RecordingHost host;
        QStringList candidates, copied, excluded, failed;
        QCOMPARE(RunDirectoryBackup(host, 0, p, QDateTime(), candidates, copied, excluded, failed), 4);
        QVERIFY(failed.isEmpty());
        QVERIFY(host.messages.isEmpty());
        for (const QByteArray& f : files)
            QCOMPARE(readRaw(r + "/dst/" + f), f);
        // The copies carry the source's time: nothing is copied again.
        RecordingHost again;
        QStringList candidates2, copied2;
        QCOMPARE(RunDirectoryBackup(again, 0, p, QDateTime(), candidates2, copied2, excluded, failed), 0);
        // The user sees a replacement character where a byte is not text, never the escape itself.
        const QString shown = platform::displayName(p.FromDir + "/" + platform::decodeFileName(kLatin1));
        QVERIFY(shown.endsWith(QStringLiteral("caf\uFFFD.txt")));
        QVERIFY(host.countLines(shown) > 0);
        for (const QString& line : host.lines + host.statusTexts)
            QVERIFY2(!platform::hasEscapedBytes(line), qPrintable(line));
    }

    void listedFilesKeepTheBytes() {
        RawDir tmp;
        const QByteArray r = QFile::encodeName(tmp.path());
        writeRaw(r + "/src", kShiftJis);
        writeRaw(r + "/src", kLatin1);
        QStringList listed;
        for (const QByteArray& f : {kShiftJis, kLatin1})
            listed << platform::decodeFileName(r + "/src/" + f);

        for (int round = 0; round < 2; ++round) {
            TDirBuckupInfo p;
            p.ActionName = QStringLiteral("L");
            p.FromDir = QStringLiteral("FROM_FILE");
            p.ToDir = tmp.path() + "/dst";
            QStringList candidates, copied, excluded, failed;
            WalkProblems problems;
            CollectListedFiles(listed, candidates, QDateTime(), &problems);
            QVERIFY(problems.empty());
            RecordingHost host;
            // The second round finds both copies up to date.
            QCOMPARE(RunFileListBackup(host, 0, p, QDateTime(), candidates, copied, excluded, failed),
                     round == 0 ? 2 : 0);
            QVERIFY(failed.isEmpty());
            QVERIFY(host.messages.isEmpty());
        }
        QCOMPARE(readRaw(r + "/dst/" + kShiftJis), kShiftJis);
        QCOMPARE(readRaw(r + "/dst/" + kLatin1), kLatin1);
    }
};

QTEST_GUILESS_MAIN(TestRawNames)
#include "tst_rawnames.moc"
