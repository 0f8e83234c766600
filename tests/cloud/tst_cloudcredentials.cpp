#include "cloud/CredentialScramble.h"
#include "cloud/File64Utils.h"
#include "cloud/S3Time.h"
#include "cloud/TdmAws.h"
#include "platform/FileLock.h"
#include "settings/AppError.h"
#include "settings/IniFile.h"
#include "settings/SettingsPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

// Scrambling, S3 times, the object-date lookup and the credentials file, without a server.
class TestCloudCredentials : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

    QString credentialsPath() const { return TdmAws::CredentialsFile(TdmAws::kCredentialsFileName); }

    void writeCredentials(const QByteArray& text) {
        QFile f(credentialsPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        QVERIFY(resolveSettingsPaths());
    }

    void init() { QFile::remove(credentialsPath()); }

    void scramblingRoundTrips_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("access key") << QStringLiteral("AKIAIOSFODNN7EXAMPLE") << QStringLiteral("owner");
        QTest::newRow("secret, longer than the table")
            << QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY") << QStringLiteral("k");
        QTest::newRow("key longer than the table")
            << QStringLiteral("secret") << QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
        QTest::newRow("wrapping past 65535") << QString(QChar(0xfff0)) + QStringLiteral("x") << QStringLiteral("~~");
        QTest::newRow("Japanese key") << QStringLiteral("ABC+/=") << QStringLiteral("所有者のキー");
        QTest::newRow("empty text") << QString() << QStringLiteral("key");
    }

    void scramblingRoundTrips() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        const QString scrambled = ScrambleCredential(0, text, key);
        QCOMPARE(scrambled.size(), text.size());
        if (!text.isEmpty())
            QVERIFY(scrambled != text);
        QCOMPARE(ScrambleCredential(1, scrambled, key), text);
    }

    void scramblingTable() {
        const QString text(kScrambleSlots * 2 + 3, QLatin1Char('A'));
        // A text longer than the table starts over at the first slot.
        const QString s = ScrambleCredential(0, text, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        QCOMPARE(s.mid(kScrambleSlots, kScrambleSlots), s.left(kScrambleSlots));
        QCOMPARE(s.at(0).unicode(), ushort('A' + 'a' - kScrambleOffset));
        // A one-character key gives every slot the same value.
        const QString one = ScrambleCredential(0, text, QStringLiteral("k"));
        QCOMPARE(one, QString(text.size(), QChar(ushort('A' + 'k' - kScrambleOffset))));
        // Only as many key characters as the table has slots count.
        const QString stem(kScrambleSlots, QLatin1Char('q'));
        QCOMPARE(ScrambleCredential(0, text, stem + QStringLiteral("XYZ")),
                 ScrambleCredential(0, text, stem + QStringLiteral("123")));
        QVERIFY(ScrambleCredential(0, text, stem.left(kScrambleSlots - 1) + QStringLiteral("X")) !=
                ScrambleCredential(0, text, stem));
        // No key, or an unknown direction: nothing.
        QVERIFY(ScrambleCredential(0, text, QString()).isEmpty());
        QVERIFY(ScrambleCredential(2, text, QStringLiteral("k")).isEmpty());
    }

    void s3TimesBecomeLocalTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("local");
        const auto tokyo = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
        };
        // The tests run with TZ=Asia/Tokyo: UTC plus nine hours.
        QTest::newRow("new year") << QStringLiteral("2019-12-31T20:00:00.000Z") << tokyo(2020, 1, 1, 5, 0, 0);
        QTest::newRow("May") << QStringLiteral("2019-05-01T15:30:00.000Z") << tokyo(2019, 5, 2, 0, 30, 0);
        QTest::newRow("milliseconds kept")
            << QStringLiteral("2021-03-04T05:06:07.891Z") << tokyo(2021, 3, 4, 14, 6, 7, 891);
        QTest::newRow("no fraction, no zone letter")
            << QStringLiteral("2021-03-04T05:06:07") << tokyo(2021, 3, 4, 14, 6, 7);
        QTest::newRow("a blank for the T") << QStringLiteral("2021-03-04 05:06:07Z") << tokyo(2021, 3, 4, 14, 6, 7);
        QTest::newRow("service form without fraction")
            << QStringLiteral("2021-03-04T05:06:07Z") << tokyo(2021, 3, 4, 14, 6, 7);
        QTest::newRow("six-digit fraction")
            << QStringLiteral("2021-03-04T05:06:07.123456Z") << tokyo(2021, 3, 4, 14, 6, 7, 123);
        QTest::newRow("one-digit fraction")
            << QStringLiteral("2021-03-04T05:06:07.5Z") << tokyo(2021, 3, 4, 14, 6, 7, 500);
    }

    void s3TimesBecomeLocalTimes() {
        QFETCH(QString, text);
        QFETCH(QDateTime, local);
        QCOMPARE(qgetenv("TZ"), QByteArray("Asia/Tokyo"));
        QCOMPARE(S3TimeToLocal(text), local);
        // The instant the run compares with is the same.
        QCOMPARE(S3TimeToUtc(text).toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
    }

    void unreadableS3TimesRaiseTheConversionError_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("date only") << QStringLiteral("2019-12-31");
        QTest::newRow("not a date") << QStringLiteral("yesterday");
        QTest::newRow("month 13") << QStringLiteral("2019-13-01T00:00:00.000Z");
        QTest::newRow("letter in the service form") << QStringLiteral("2019-12-31T2x:00:00.000Z");
    }

    void unreadableS3TimesRaiseTheConversionError() {
        QFETCH(QString, text);
        try {
            S3TimeToLocal(text);
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("'%1' は日付または時刻ではありません").arg(text));
        }
    }

    // The scan and the run's index give the same answers: keys are case-sensitive, and a key listed only in
    // another letter case counts only when it is the only one.
    void objectDatesAreLookedUpByExactKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime absent(QDate(1899, 12, 31), QTime(0, 0));
        QTest::newRow("exact") << "backup/Report.TXT" << QDateTime(QDate(2020, 1, 1), QTime(5, 0));
        QTest::newRow("exact twin") << "BACKUP/REPORT.txt" << QDateTime(QDate(2021, 1, 1), QTime(9, 0));
        QTest::newRow("case of twins") << "backup/report.txt" << absent;
        QTest::newRow("the only case variant") << "readme" << QDateTime(QDate(2022, 6, 1), QTime(9, 0));
        QTest::newRow("not listed") << "backup/other.txt" << absent;
    }

    void objectDatesAreLookedUpByExactKey() {
        QFETCH(QString, key);
        QFETCH(QDateTime, expected);
        const QStringList names{QStringLiteral("backup/Report.TXT"), QStringLiteral("a.txt"),
                                QStringLiteral("BACKUP/REPORT.txt"), QStringLiteral("README")};
        const QStringList dates{QStringLiteral("2019-12-31T20:00:00.000Z"), QStringLiteral("bad"),
                                QStringLiteral("2021-01-01T00:00:00.000Z"), QStringLiteral("2022-06-01T00:00:00.000Z")};
        const ObjectDateIndex index(names, dates);
        QCOMPARE(LookupObjectDate(key, names, dates), expected);
        QCOMPARE(index.Lookup(key), expected);
        // An unreadable time is raised when a key meets it, in any case.
        QVERIFY_THROWS_EXCEPTION(AppError, LookupObjectDate(QStringLiteral("A.TXT"), names, dates));
        QVERIFY_THROWS_EXCEPTION(AppError, index.Lookup(QStringLiteral("A.TXT")));
        QVERIFY_THROWS_EXCEPTION(AppError, index.Lookup(QStringLiteral("a.txt")));
        // Where the run has two files of one key but for the case, only the exact key counts.
        QCOMPARE(index.LookupInstant(QStringLiteral("readme"), false), S3AbsentObjectTime());
    }

    void savedKeysConnectAgain() {
        writeCredentials("; kept by hand\n[other]\nName=value\n");
        TdmAws dm;
        QVERIFY(dm.CONECT_S3Service_Save(TdmAws::kCredentialsFileName, QStringLiteral("AKIAIOSFODNN7EXAMPLE"),
                                         QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"),
                                         QStringLiteral("my owner key")));
        // Readable by its owner only (mode 0600).
        const auto perms = QFile::permissions(credentialsPath());
        QCOMPARE(perms & 0x00ff, 0);
        QCOMPARE(perms & 0x0f00, QFileDevice::ReadUser | QFileDevice::WriteUser);

        QFile f(credentialsPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString stored = QString::fromUtf8(f.readAll());
        QVERIFY(!stored.contains(QLatin1String("AKIAIOSFODNN7EXAMPLE")));
        QVERIFY(!stored.contains(QLatin1String("wJalrXUtnFEMI")));
        QVERIFY(stored.contains(QLatin1String("[other]\nName=value")));
        QVERIFY(stored.contains(QLatin1String("; kept by hand")));
        QVERIFY(!QFile::exists(credentialsPath() + QStringLiteral(".saving")));

        QVERIFY(dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
        QVERIFY(dm.s3Service_1);
        QCOMPARE(dm.AmazonConnectionInfo1.AccountName, QStringLiteral("AKIAIOSFODNN7EXAMPLE"));
        QCOMPARE(dm.AmazonConnectionInfo1.AccountKey, QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"));
        QCOMPARE(dm.s3Service_1->StorageEndpoint(), QStringLiteral("s3.ap-northeast-1.amazonaws.com"));
        QCOMPARE(dm.AmazonConnectionInfo1.Region, QStringLiteral("ap-northeast-1"));
        QCOMPARE(dm.AmazonConnectionInfo1.Protocol, QStringLiteral("https"));

        const TCredentialTexts texts = dm.ReadCredentials(true, TdmAws::kCredentialsFileName);
        QCOMPARE(texts.AccessKey, QStringLiteral("AKIAIOSFODNN7EXAMPLE"));
        QCOMPARE(texts.SecretOnerKey, QStringLiteral("my owner key"));
        QCOMPARE(texts.StoredAccessKey,
                 storedCredentialText(ScrambleCredential(0, texts.AccessKey, texts.SecretOnerKey)));
        QVERIFY(dm.ReadCredentials(false, TdmAws::kCredentialsFileName).StoredAccessKey.isEmpty());

        dm.Free_S3Service(true);
        QVERIFY(!dm.s3Service_1);
        QCOMPARE(dm.AmazonConnectionInfo1.AccountName, QStringLiteral("AKIAIOSFODNN7EXAMPLE"));
    }

    void withoutAnOwnerKeyThereIsNoConnection() {
        TdmAws dm;
        QVERIFY(!dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName)); // no file at all
        writeCredentials("[keys]\nAccessKey=abc\nSecretAccessKey=def\n");
        QVERIFY(!dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
        QVERIFY(!dm.s3Service_1);
        // The plain form needs no owner key.
        QVERIFY(dm.CONECT_S3Service(false, TdmAws::kCredentialsFileName));
        QCOMPARE(dm.AmazonConnectionInfo1.AccountName, QStringLiteral("abc"));
        QVERIFY_THROWS_EXCEPTION(AppError, dm.CONECT_S3Service_Save(TdmAws::kCredentialsFileName, QStringLiteral("a"),
                                                                    QStringLiteral("b"), QString()));
    }

    // Key pairs shaped as the service issues them, with owner keys of letters and digits as the dialog asks:
    // their scrambled texts often hold DEL, C1 control codes or a no-break space, and all must come back.
    void anyKeyPairSavesAndReadsBack_data() {
        QTest::addColumn<QString>("accessKey");
        QTest::addColumn<QString>("secretKey");
        QTest::addColumn<QString>("ownerKey");
        const QString upperDigits = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
        const QString secretChars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
        const QString ownerChars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        QRandomGenerator random(22);
        const auto pick = [&](const QString& from, int n) {
            QString out;
            for (int i = 0; i < n; ++i)
                out += from.at(random.bounded(int(from.size())));
            return out;
        };
        for (int row = 0; row < 48; ++row) {
            const QString access = (row % 3 ? QStringLiteral("AKIA") : QStringLiteral("ASIA")) + pick(upperDigits, 16);
            QTest::addRow("generated %d", row)
                << access << pick(secretChars, 40) << pick(ownerChars, 10 + random.bounded(11));
        }
        // Codes at the edges: DEL from 'A' and '_', a wrap past 65535, surrogate halves, blanks at the ends.
        QTest::newRow("DEL") << QStringLiteral("AKIAIOSFODNN7EXAMPLE") << QStringLiteral("wJalrXUtnFEMI/K7MDENG")
                             << QStringLiteral("^^^^^^^^^^");
        QTest::newRow("surrogate halves")
            << QStringLiteral("AKIA") << QStringLiteral("secret") << QString(QChar(0xd7f0));
        QTest::newRow("wrap past 65535") << QStringLiteral("AKIA") << QStringLiteral("secret")
                                         << QString(QChar(0xfff0));
        QTest::newRow("Japanese owner key")
            << QStringLiteral("AKIAIOSFODNN7EXAMPLE") << QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY")
            << QStringLiteral("所有者のキー");
    }

    void anyKeyPairSavesAndReadsBack() {
        QFETCH(QString, accessKey);
        QFETCH(QString, secretKey);
        QFETCH(QString, ownerKey);
        writeCredentials("[other]\nName=value\n");
        TdmAws dm;
        QVERIFY(dm.CONECT_S3Service_Save(TdmAws::kCredentialsFileName, accessKey, secretKey, ownerKey));

        QVERIFY(dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
        QCOMPARE(dm.AmazonConnectionInfo1.AccountName, accessKey);
        QCOMPARE(dm.AmazonConnectionInfo1.AccountKey, secretKey);
        const TCredentialTexts texts = dm.ReadCredentials(true, TdmAws::kCredentialsFileName);
        QCOMPARE(texts.AccessKey, accessKey);
        QCOMPARE(texts.SecretAccessKey, secretKey);
        QCOMPARE(texts.SecretOnerKey, ownerKey);
        QCOMPARE(scrambledCredentialText(texts.StoredSecretAccessKey), ScrambleCredential(0, secretKey, ownerKey));

        // The file stays UTF-8 text (one that is not would be read in the legacy code page), one key a line,
        // the scrambled keys printable, the other section kept.
        QFile f(credentialsPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        QVERIFY(!utf8.hasError());
        QCOMPARE(text.count(QLatin1Char('\n')), 6);
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (!line.startsWith(QLatin1String("AccessKey=")) && !line.startsWith(QLatin1String("SecretAccessKey=")))
                continue;
            for (const QChar c : line)
                QVERIFY2(c.isPrint() && !c.isSpace() && (c.unicode() < 0x7f || c.unicode() > 0xa0),
                         qPrintable(QString::number(c.unicode(), 16)));
        }
        QVERIFY(text.startsWith(QLatin1String("[other]\nName=value\n")));
        // A printable scrambled text is written as it is, as older copies wrote it.
        const QString scrambled = ScrambleCredential(0, accessKey, ownerKey);
        if (storedCredentialText(scrambled) == scrambled)
            QVERIFY(text.contains(QStringLiteral("AccessKey=") + scrambled + QLatin1Char('\n')));
        else
            QVERIFY(text.contains(QStringLiteral("AccessKey=") + kStoredCredentialMarker));
    }

    // Files as older copies and other programs write them: the scrambled text raw.
    void rawStoredKeysAreRead_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("printable") << ScrambleCredential(0, QStringLiteral("AKIAIOSFODNN7EXAMPLE"),
                                                         QStringLiteral("k"));
        QTest::newRow("marker without a valid escape") << QStringLiteral("!esc:ab\\q1");
        QTest::newRow("marker with a short escape") << QStringLiteral("!esc:\\12");
        QTest::newRow("marker with a control code") << QStringLiteral("!esc:a") + QChar(0x85);
    }

    void rawStoredKeysAreRead() {
        QFETCH(QString, stored);
        writeCredentials((QStringLiteral("[keys]\nAccessKey=") + stored + QStringLiteral("\nSecretAccessKey=") +
                          stored + QStringLiteral("\nSecretOnerKey=k\n"))
                             .toUtf8());
        TdmAws dm;
        QVERIFY(dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
        QCOMPARE(dm.AmazonConnectionInfo1.AccountName, ScrambleCredential(1, stored, QStringLiteral("k")));
        QCOMPARE(dm.ReadCredentials(true, TdmAws::kCredentialsFileName).StoredAccessKey, stored);
    }

    // Saving takes the file's own lock, as every settings write does, and reads the file only once it holds
    // it: a change another program copy makes meanwhile is kept, and nothing is left beside the file.
    void savingWaitsForTheFileLockAndKeepsOtherChanges() {
        writeCredentials("[connection]\nRegion=eu-west-1\n");
        auto lock = std::make_unique<platform::FileLock>(credentialsPath() + QStringLiteral(".lock"));
        QVERIFY(lock->lock());
        TdmAws dm;
        std::atomic<bool> saved{false};
        std::unique_ptr<QThread> saver(QThread::create([&] {
            saved = dm.CONECT_S3Service_Save(TdmAws::kCredentialsFileName, QStringLiteral("AKIA"),
                                             QStringLiteral("secret"), QStringLiteral("owner"));
        }));
        saver->start();
        QTest::qWait(300);
        QVERIFY(!saved);
        // Another copy's change, made while it holds the lock.
        writeCredentials("[connection]\nRegion=eu-west-1\nPathStyle=1\n");
        lock.reset();
        QVERIFY(saver->wait(10000));
        QVERIFY(saved);
        QVERIFY(dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
        QCOMPARE(dm.AmazonConnectionInfo1.AccountName, QStringLiteral("AKIA"));
        QCOMPARE(dm.AmazonConnectionInfo1.PathStyle, 1);
        QCOMPARE(dm.AmazonConnectionInfo1.Region, QStringLiteral("eu-west-1"));
        QCOMPARE(QFileInfo(credentialsPath()).dir().entryList({QStringLiteral("amazon_Security.ini*")}, QDir::Files),
                 (QStringList{QStringLiteral("amazon_Security.ini"), QStringLiteral("amazon_Security.ini.lock")}));
    }

    void theConnectionSectionOverridesTheDefaults() {
        TdmAws dm;
        QVERIFY(dm.CONECT_S3Service_Save(TdmAws::kCredentialsFileName, QStringLiteral("id"), QStringLiteral("secret"),
                                         QStringLiteral("owner")));
        IniFile ini(credentialsPath());
        ini.writeString(QStringLiteral("connection"), QStringLiteral("Region"), QStringLiteral("eu-west-1"));
        QVERIFY(dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
        // A region of its own without an endpoint goes to that region's endpoint.
        QCOMPARE(dm.s3Service_1->StorageEndpoint(), QStringLiteral("s3.eu-west-1.amazonaws.com"));

        ini.writeString(QStringLiteral("connection"), QStringLiteral("Endpoint"), QStringLiteral("127.0.0.1:9000"));
        ini.writeString(QStringLiteral("connection"), QStringLiteral("Protocol"), QStringLiteral("http"));
        ini.writeString(QStringLiteral("connection"), QStringLiteral("PathStyle"), QStringLiteral("1"));
        QVERIFY(dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
        QCOMPARE(dm.AmazonConnectionInfo1.Endpoint, QStringLiteral("127.0.0.1:9000"));
        QCOMPARE(dm.AmazonConnectionInfo1.Protocol, QStringLiteral("http"));
        QCOMPARE(dm.AmazonConnectionInfo1.PathStyle, 1);

        ini.writeString(QStringLiteral("connection"), QStringLiteral("Protocol"), QStringLiteral("ftp"));
        QVERIFY_THROWS_EXCEPTION(AppError, dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
        ini.writeString(QStringLiteral("connection"), QStringLiteral("Protocol"), QStringLiteral("https"));
        ini.writeString(QStringLiteral("connection"), QStringLiteral("CaFile"), QStringLiteral("/no/such/ca.pem"));
        QVERIFY_THROWS_EXCEPTION(AppError, dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
    }

    // A connection value that cannot be meant is refused with a message naming the key or the file, never
    // read as something else.
    void badConnectionValuesAreNamed_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");
        // clang-format off
        QTest::newRow("PathStyle yes") << "PathStyle" << "yes" << "PathStyle";
        QTest::newRow("PathStyle 2") << "PathStyle" << "2" << "PathStyle";
        QTest::newRow("PathStyle true") << "PathStyle" << "true" << "PathStyle";
        QTest::newRow("Transfers 0") << "Transfers" << "0" << "Transfers";
        QTest::newRow("Transfers many") << "Transfers" << "eight" << "Transfers";
        QTest::newRow("Transfers 65") << "Transfers" << "65" << "Transfers";
        QTest::newRow("Downloads 0") << "Downloads" << "0" << "Downloads";
        QTest::newRow("Downloads 65") << "Downloads" << "65" << "Downloads";
        QTest::newRow("StallSeconds 0") << "StallSeconds" << "0" << "StallSeconds";
        QTest::newRow("StallSeconds 3601") << "StallSeconds" << "3601" << "StallSeconds";
        QTest::newRow("RetryMilliseconds 0") << "RetryMilliseconds" << "0" << "RetryMilliseconds";
        QTest::newRow("RetryMilliseconds 60001") << "RetryMilliseconds" << "60001" << "RetryMilliseconds";
        QTest::newRow("CaFile that is no certificate") << "CaFile" << "@notcert" << "notcert.pem";
        // clang-format on
    }

    void badConnectionValuesAreNamed() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, named);
        TdmAws dm;
        QVERIFY(dm.CONECT_S3Service_Save(TdmAws::kCredentialsFileName, QStringLiteral("id"), QStringLiteral("secret"),
                                         QStringLiteral("owner")));
        if (value == QLatin1String("@notcert")) {
            value = QFileInfo(credentialsPath()).dir().filePath(QStringLiteral("notcert.pem"));
            QFile f(value);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is not a certificate\n");
        }
        IniFile ini(credentialsPath());
        ini.writeString(QStringLiteral("connection"), key, value);
        try {
            dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName);
            QFAIL("the value was taken");
        } catch (const AppError& error) {
            QVERIFY2(error.text().contains(named), qPrintable(error.text()));
        }
        QVERIFY(!dm.s3Service_1);
        // The two meaningful values are taken.
        if (key == QLatin1String("PathStyle")) {
            for (const int style : {0, 1}) {
                ini.writeString(QStringLiteral("connection"), key, QString::number(style));
                QVERIFY(dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
                QCOMPARE(dm.AmazonConnectionInfo1.PathStyle, style);
            }
        }
        // The ends of a count's range are taken, and an empty value keeps the default.
        const struct {
            const char* key;
            int S3ConnectionInfo::*field;
            int low, high, fallback;
        } counts[] = {
            {"Transfers", &S3ConnectionInfo::Transfers, 1, 64, 8},
            {"StallSeconds", &S3ConnectionInfo::StallSeconds, 1, 3600, 10},
            {"RetryMilliseconds", &S3ConnectionInfo::RetryMilliseconds, 1, 60000, 1000},
        };
        for (const auto& count : counts) {
            if (key != QLatin1String(count.key))
                continue;
            for (const int n : {count.low, count.high, 0}) {
                ini.writeString(QStringLiteral("connection"), key, n ? QString::number(n) : QString());
                QVERIFY(dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
                QCOMPARE(dm.s3Service_1->ConnectionInfo().*count.field, n ? n : count.fallback);
            }
        }
        if (key == QLatin1String("Downloads")) {
            for (const int n : {1, 64}) {
                ini.writeString(QStringLiteral("connection"), key, QString::number(n));
                QVERIFY(dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
                QCOMPARE(dm.s3Service_1->ConnectionInfo().DownloadCount(), n);
            }
            // Unset, a restore follows Transfers: twice as many, within the same limit.
            ini.writeString(QStringLiteral("connection"), key, QString());
            for (const auto& [transfers, downloads] : {std::pair{"", 16}, {"1", 2}, {"40", 64}}) {
                ini.writeString(QStringLiteral("connection"), QStringLiteral("Transfers"),
                                QString::fromLatin1(transfers));
                QVERIFY(dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName));
                QCOMPARE(dm.s3Service_1->ConnectionInfo().DownloadCount(), downloads);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestCloudCredentials)
#include "tst_cloudcredentials.moc"
