/*
 * Checks that RestoreWindowPosition sets a named window's outer geometry from the
 * "x,y,width,height" value stored under its object name, and that saveWindowPosition writes that
 * geometry back. The settings live in a temporary configuration home, and the file is deleted
 * before every test, so no stored position carries over between rows. A window with no name is
 * neither placed nor saved.
 */
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPosition.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// Restoring and saving real windows' outer geometry under their object names.
class TestWindowPosition : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_config;
    const PlacementRect m_rect{5, 0, 1900, 1020}; // a 1920 x 1080 screen

    static std::unique_ptr<QWidget> window(const QString& name, const QRect& geometry) {
        auto w = std::make_unique<QWidget>();
        w->setObjectName(name);
        w->setGeometry(geometry);
        return w;
    }

private slots:
    void initTestCase() {
        // Set before the paths are resolved, so SettingsFile lies in the temporary folder and the
        // user's own settings are never touched.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
    }
    void init() { QFile::remove(SettingsFile); }

    void restore_data() {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QRect>("before");
        QTest::addColumn<QRect>("after");
        const QRect small(300, 200, 640, 480);
        QTest::newRow("saved") << "10,20,800,600" << small << QRect(10, 20, 800, 600);
        QTest::newRow("letter before width") << "10,20,x800,600" << small << QRect(10, 20, 800, 600);
        QTest::newRow("negative top") << "10,-20,800,600" << small << small;
        // With nothing stored, this row expects the left edge and size kept but the top moved to
        // 0. A window too large ends at 5,0 with 1895 x 1020, and "1,2,3" is treated the same way,
        // keeping the height of 480.
        QTest::newRow("none, fits") << "" << small << QRect(300, 0, 640, 480);
        QTest::newRow("none, too large") << "" << QRect(300, 200, 2000, 1100) << QRect(5, 0, 1895, 1020);
        QTest::newRow("three parts") << "1,2,3" << QRect(300, 200, 2000, 480) << QRect(5, 0, 1895, 480);
        // Kept within the screen (1920 x 1080): moved in, or cut down to the screen, top-left first.
        QTest::newRow("saved below the screen") << "1800,900,800,600" << small << QRect(1120, 480, 800, 600);
        // 2500 x 1500 exceeds both sides, so it becomes the whole screen at 0,0. The row above is
        // moved in to 1120,480, which is 1920 − 800 and 1080 − 600.
        QTest::newRow("saved larger than the screen") << "30,40,2500,1500" << small << QRect(0, 0, 1920, 1080);
    }
    void restore() {
        QFETCH(QString, saved);
        QFETCH(QRect, before);
        if (!saved.isEmpty())
            WriteIniString("LAST_Position", "fmTest", saved);
        auto w = window("fmTest", before);
        // Frameless, so the placement is the same whatever frame a window shown earlier in this process had.
        w->setWindowFlag(Qt::FramelessWindowHint);
        RestoreWindowPosition(w.get(), m_rect);
        QTEST(w->frameGeometry(), "after");
    }

    void saveThenRestoreShownWindow() {
        {
            auto w = window("ErrListDlg", QRect(40, 50, 700, 500));
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            w->move(60, 70);
            saveWindowPosition(w.get());
            const QRect outer = w->frameGeometry();
            // The window is named "ErrListDlg" but is read back under "errlistdlg", so this passes
            // only if the lookup ignores letter case.
            QCOMPARE(
                readIniString("LAST_POSITION", "errlistdlg"),
                QStringLiteral("%1,%2,%3,%4").arg(outer.x()).arg(outer.y()).arg(outer.width()).arg(outer.height()));
        }
        WriteIniString("LAST_Position", "ErrListDlg", "60,70,720,510");
        auto again = window("ErrListDlg", QRect(0, 0, 100, 100));
        RestoreWindowPosition(again.get(), m_rect);
        again->show();
        QVERIFY(QTest::qWaitForWindowExposed(again.get()));
        QCOMPARE(again->frameGeometry(), QRect(60, 70, 720, 510));
    }

    void windowWithoutNameIsLeftAlone() {
        auto w = window("", QRect(300, 200, 640, 480));
        RestoreWindowPosition(w.get(), m_rect);
        saveWindowPosition(w.get());
        // Both calls must leave the window as it was, and because init deleted the file, the save
        // must not create one.
        QCOMPARE(w->geometry(), QRect(300, 200, 640, 480));
        QVERIFY(!QFile::exists(SettingsFile));
    }
};

QTEST_MAIN(TestWindowPosition)
#include "tst_windowposition.moc"
