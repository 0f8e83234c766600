#include "settings/AppError.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

    QByteArray fileBytes() const {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void setFileBytes(const QByteArray& bytes) {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void init() {
        m_path = m_dir.filePath(QStringLiteral("t.ini"));
        QFile::remove(m_path);
    }

    void newKeysAndSectionsAppend() {
        IniFile ini(m_path);
        ini.writeString("A", "k1", "v1");
        ini.writeString("B", "k1", "b1");
        ini.writeString("a", "K2", "v2");
        ini.writeString("A", "K1", "v1b");
        QCOMPARE(fileBytes(), QByteArray("[A]\nk1=v1b\nK2=v2\n[B]\nk1=b1\n"));
        QCOMPARE(ini.readString("a", "k2"), QString("v2"));
        QCOMPARE(ini.readString("A", "missing", "def"), QString("def"));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
