/*
 * These tests run TdmAws's database backup, INI lookup, and cloud and local program updates
 * against the loopback S3 server, using temporary folders. initTestCase points XDG_CONFIG_HOME at
 * a temporary folder and makes an Ed25519 key with openssl. It stores the key's public half,
 * base64 DER, as [UPDATE] PublicKey. For each update test, a release is signed by the
 * HOZAMO_SIGN_UPDATE script and either published to a fresh bucket or left in the source folder.
 * UpdateSetup::attach replaces the hooks that would start the tool or end the program with
 * recorders. A RecordingHost collects the lines, messages and questions that the tests compare
 * word for word.
 */
#include "S3TestServer.h"
#include "cloud/TdmAws.h"
#include "cloud/UpdateManifest.h"
#include "cloud/UpdateSignature.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "support/RecordingHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The data module's services against the loopback S3 server and real folders, with update files signed by
// a key made for the test.
class TestCloudServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // Holds key.pem and public.der for the whole run. signRelease, sign and signatureCheck all
    // read key.pem from here.
    QTemporaryDir m_keys;
    // The base64 of the DER public key. The same text goes into the settings and into the tool's
    // --public-key argument.
    QString m_publicKey;

    // One recorded call to StartUpdateTool.
    struct Started {
        QString program;
        QStringList arguments;
    };

    // Returns true only if openssl finishes within 60 s, ends normally and exits with 0.
    static bool openssl(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("openssl"), arguments);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    // Missing parent folders are made first. The time is set only after the bytes are written and
    // the file is reopened, so the write does not overwrite it. An invalid time leaves the file's
    // current time.
    static void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& time = {}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        if (time.isValid()) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        }
    }

    // An unreadable file gives "<missing>" instead of empty bytes, so comparing it with expected
    // content fails.
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A release file: path.manifest and path.manifest.sig, made by the publisher's script.
    void signRelease(const QString& path, const QString& version) {
        QProcess script;
        script.start(QStringLiteral(HOZAMO_SIGN_UPDATE),
                     {QStringLiteral("sign"), m_keys.filePath(QStringLiteral("key.pem")), version, path});
        QVERIFY(script.waitForFinished(60000));
        QVERIFY2(script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0,
                 script.readAllStandardError().constData());
    }

    // Signs path into path.sig with the test key.
    void sign(const QString& path) {
        // -rawin has the whole file signed as the message. The output goes where
        // UpdateSignatureFile names it.
        QVERIFY(openssl({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"),
                         m_keys.filePath(QStringLiteral("key.pem")), QStringLiteral("-rawin"), QStringLiteral("-in"),
                         path, QStringLiteral("-out"), UpdateSignatureFile(path)}));
    }

    // One byte of the file changed after it was signed.
    static void tamper(const QString& path) {
        QByteArray bytes = readFile(path);
        // Flipping the low bit of the middle byte keeps the size the same, so only a hash or
        // signature check can notice the change.
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
        writeFile(path, bytes);
    }

    static S3StorageService& client() {
        // A function-local static, made on first use. It is shared by all tests and created after
        // initTestCase has set the environment.
        static S3StorageService s3(S3TestServer::connection());
        return s3;
    }

    static void upload(const QString& bucket, const QString& key, const QString& path) {
        // The file is uploaded under the key as given, with empty options.
        QVERIFY(client().UploadFile(bucket, key, path, {}));
    }

    // Always writes the connection section. Only with withKeys are the access values saved through
    // CONECT_S3Service_Save. Without them, uploadAndBackUp gets its no-connection result.
    static void writeCredentials(bool withKeys) {
        QFile file(TdmAws::CredentialsFile(TdmAws::kCredentialsFileName));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(S3TestServer::connectionSection().toUtf8());
        file.close();
        if (withKeys) {
            TdmAws dm;
            QVERIFY(dm.CONECT_S3Service_Save(TdmAws::kCredentialsFileName, QStringLiteral("S3RVER"),
                                             QStringLiteral("S3RVER"), QStringLiteral("owner-key")));
        }
    }

    // An installed program and tool, a source folder, and an update bucket.
    struct UpdateSetup {
        // The temporary root goes away with the setup, together with the install and source
        // folders inside it.
        QTemporaryDir root;
        QString install;
        QString source;
        QString bucket;
        // tgAPP, tgToolAPP and tgNote are bare file names. refusedBeforeAnythingIsFetched replaces
        // them with ones that contain folders. RunningVersion 2.0.0 is what manifest versions are
        // compared with.
        TAppUpdateParams params;
        QList<Started> started;
        // The number of times EndProgram was called.
        int endRequests = 0;

        UpdateSetup() {
            install = root.filePath(QStringLiteral("install"));
            source = root.filePath(QStringLiteral("source"));
            QDir().mkpath(install);
            QDir().mkpath(source);
            bucket = S3TestServer::uniqueBucket(QStringLiteral("update"));
            params.tgAPP = QStringLiteral("hozamo");
            params.tgToolAPP = QStringLiteral("hozamo-update");
            params.tgAPPDir = install;
            params.sorceAPPDir = source;
            params.tgNote = QStringLiteral("note.txt");
            params.RunningExecutable = install + QStringLiteral("/hozamo");
            params.RunningVersion = QStringLiteral("2.0.0");
        }
        QString installed(const QString& name) const { return install + QLatin1Char('/') + name; }
        QString fetched(const QString& name) const { return source + QLatin1Char('/') + name; }
        // The hooks capture this, so the setup must outlive every update call made on dm. The
        // start hook returns true, so starting the tool counts as done.
        void attach(TdmAws& dm) {
            dm.UpdateBucket = bucket;
            dm.StartUpdateTool = [this](const QString& program, const QStringList& arguments) {
                started.append({program, arguments});
                return true;
            };
            dm.EndProgram = [this] { ++endRequests; };
        }
    };

    // m_old is a fixed date that later shows in question texts. m_future is two days ahead, newer
    // than any upload made during the run.
    const QDateTime m_old = QDateTime(QDate(2020, 1, 1), QTime(9, 0));
    const QDateTime m_future = QDateTime::currentDateTime().addDays(2);

    // The tool gets set permission bits, so cloudUpdateAccepted can check they are carried over to
    // the new tool.
    void installOld(UpdateSetup& setup) {
        writeFile(setup.installed(QStringLiteral("hozamo")), "old program", m_old);
        writeFile(setup.installed(QStringLiteral("hozamo-update")), "old tool", m_old);
        QFile::setPermissions(setup.installed(QStringLiteral("hozamo-update")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    }

    // The new program, tool and note, signed, in a folder (the distribution folder of the local update).
    void makeRelease(const QString& folder, const QString& programVersion = QStringLiteral("2.1.0"),
                     const QString& toolVersion = QStringLiteral("2.1.0")) {
        // The program bytes differ from the installed "old program", so a fetched copy can be told
        // apart.
        writeFile(folder + QStringLiteral("/hozamo"), QByteArray(70000, 'p') + "new program");
        writeFile(folder + QStringLiteral("/hozamo-update"), "new tool");
        // The note is dated 2019-05-01 12:30. The local update names its dated copy after this
        // date.
        writeFile(folder + QStringLiteral("/note.txt"), "お知らせ一行目\n二行目\n",
                  QDateTime(QDate(2019, 5, 1), QTime(12, 30)));
        // Program and tool are signed with separate versions, so localUpdate can make only the
        // tool not newer.
        signRelease(folder + QStringLiteral("/hozamo"), programVersion);
        signRelease(folder + QStringLiteral("/hozamo-update"), toolVersion);
    }

    // The release in the update bucket, each file under its bare name.
    void publish(UpdateSetup& setup, const QString& folder) {
        QVERIFY(client().CreateBucket(setup.bucket));
        for (const QString& name :
             {QStringLiteral("hozamo"), QStringLiteral("hozamo-update"), QStringLiteral("note.txt"),
              QStringLiteral("hozamo.manifest"), QStringLiteral("hozamo.manifest.sig"),
              QStringLiteral("hozamo-update.manifest"), QStringLiteral("hozamo-update.manifest.sig")}) {
            // Only files that exist are uploaded, so a manifest or signature removed by
            // refusedUpdates is missing from the bucket too.
            if (QFile::exists(folder + QLatin1Char('/') + name))
                upload(setup.bucket, name, folder + QLatin1Char('/') + name);
        }
    }

    // The Yes/No questions the host was asked (its messages are recorded beside them).
    static QStringList asked(const RecordingHost& host) {
        // Only Yes/No questions are kept. Plain messages are recorded as questions too, and are
        // dropped here.
        QStringList texts;
        for (const auto& question : host.questions) {
            if (question.kind == RecordingHost::QuestionKind::YesNo)
                texts << question.text;
        }
        return texts;
    }

    static QString dateText(const QString& path) {
        // The same pattern as the dates the update routines print, so the texts can be compared
        // whole.
        return QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    }

private slots:
    void initTestCase() {
        REQUIRE_S3_SERVER();
        // Settings go to a temporary folder, so writing [UPDATE] PublicKey leaves the user's own
        // settings alone.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(resolveSettingsPaths());
        const QString key = m_keys.filePath(QStringLiteral("key.pem"));
        const QString der = m_keys.filePath(QStringLiteral("public.der"));
        // Ed25519 keys need an openssl that supports them. The message names this cause when
        // genpkey fails.
        QVERIFY2(openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                          QStringLiteral("-out"), key}),
                 "openssl could not make an Ed25519 key");
        QVERIFY(openssl({QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-pubout"),
                         QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), der}));
        // The public.der bytes, base64-encoded, are the key form the settings and the tool
        // receive.
        m_publicKey = QString::fromLatin1(readFile(der).toBase64());
        WriteIniString(QStringLiteral("UPDATE"), QStringLiteral("PublicKey"), m_publicKey);
    }

    void init() {
        // The credentials are written again with keys before each test, because uploadAndBackUp
        // leaves them without keys. ServiceMessages is cleared, since refusedUpdates expects it to
        // stay empty.
        writeCredentials(true);
        ServiceMessages.clear();
    }

    void signatureCheck() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("program"));
        writeFile(file, "program bytes");
        sign(file);
        QVERIFY(VerifyUpdateSignature(file, UpdateSignatureFile(file), m_publicKey).valid);
        // The same key as 32 raw bytes and as PEM.
        QProcess pem;
        // The same public key as PEM text, read from openssl's standard output.
        pem.start(QStringLiteral("openssl"), {QStringLiteral("pkey"), QStringLiteral("-in"),
                                              m_keys.filePath(QStringLiteral("key.pem")), QStringLiteral("-pubout")});
        QVERIFY(pem.waitForFinished());
        QVERIFY(VerifyUpdateSignature(file, UpdateSignatureFile(file), QString::fromLatin1(pem.readAllStandardOutput()))
                    .valid);
        // The last 32 bytes of the DER form are the raw Ed25519 public key, base64-encoded here as
        // a third accepted form.
        QVERIFY(VerifyUpdateSignature(
                    file, UpdateSignatureFile(file),
                    QString::fromLatin1(QByteArray::fromBase64(m_publicKey.toLatin1()).right(32).toBase64()))
                    .valid);

        // An empty key, a missing signature file and text that is not a key each give invalid.
        QVERIFY(!VerifyUpdateSignature(file, UpdateSignatureFile(file), QString()).valid);
        QVERIFY(!VerifyUpdateSignature(file, file + QStringLiteral(".missing"), m_publicKey).valid);
        QVERIFY(!VerifyUpdateSignature(file, UpdateSignatureFile(file), QStringLiteral("not a key")).valid);
        tamper(file);
        const UpdateSignatureResult tampered = VerifyUpdateSignature(file, UpdateSignatureFile(file), m_publicKey);
        QVERIFY(!tampered.valid);
        QCOMPARE(tampered.reason, QStringLiteral("署名が一致しません"));
    }

    void uploadAndBackUp() {
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("backup"));
        QVERIFY(client().CreateBucket(bucket));
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("db.mdb")), QByteArray(300000, 'd'), m_old);
        TdmAws dm;
        // Zeroed for the runs below that find the object up to date.
        dm.UpToDatePauseMs = 0;

        // Upload_S3Object: streamed from the file; the host's window gets the lines.
        RecordingHost host;
        // The window is set up with 2 steps, so the upload reports positions 50 and then 100.
        host.ShowProgress(QString(), 2);
        QVERIFY2(dm.Upload_S3Object(host, bucket, QStringLiteral("db"), dir.filePath(QStringLiteral("db.mdb")),
                                    QStringLiteral("copy.mdb")),
                 qPrintable(host.lines.join(QLatin1Char('|'))));
        QCOMPARE(host.lines, QStringList({QStringLiteral("現在...データベースをクラウドに保存しています"),
                                          QStringLiteral("現在...データベースのクラウド保存を完了しました")}));
        QCOMPARE(host.positions, QList<int>({50, 100}));
        // The connection is released after the call.
        QVERIFY(!dm.s3Service_1);
        S3ObjectProperties properties;
        QVERIFY(client().HeadObject(bucket, QStringLiteral("db/copy.mdb"), properties));
        // All 300000 bytes were stored, under folder/name as db/copy.mdb.
        QCOMPARE(properties.Size, 300000);

        // Cloud_BackUp: not in the bucket, uploaded (1); then up to date (2); a newer file again (1).
        const auto backUp = [&](RecordingHost& h, const QString& folder, const QString& name) {
            return dm.Cloud_BackUp(h, bucket, folder, dir.path(), name);
        };
        RecordingHost first;
        QCOMPARE(backUp(first, QStringLiteral("data"), QStringLiteral("db.mdb")), 1);
        QCOMPARE(first.captions, QStringList(QStringLiteral("クラウドに接続しています")));
        QCOMPARE(first.clips, QList<int>({2}));
        QCOMPARE(first.lines, QStringList({QStringLiteral("現在...クラウドサーバーに接続中"),
                                           QStringLiteral("現在...データベースのアップデートを確認しています"),
                                           QStringLiteral("現在...データベースをクラウドに保存しています"),
                                           QStringLiteral("現在...データベースのクラウド保存を完了しました")}));
        // The window is hidden again when the backup ends.
        QVERIFY(!first.windowVisible);
        QVERIFY(!dm.s3Service_1);
        QVERIFY(client().HeadObject(bucket, QStringLiteral("data/db.mdb"), properties));

        RecordingHost second;
        // The stored object is now at least as new as the file, so nothing is uploaded and the
        // last line reports it.
        QCOMPARE(backUp(second, QStringLiteral("data"), QStringLiteral("db.mdb")), 2);
        QCOMPARE(second.lines.last(), QStringLiteral("データは最新です\r\n更新の必要はありません"));
        QVERIFY(!second.lines.contains(QStringLiteral("現在...データベースをクラウドに保存しています")));

        // m_future makes the file newer than the stored object, so the third backup uploads
        // "changed".
        writeFile(dir.filePath(QStringLiteral("db.mdb")), "changed", m_future);
        RecordingHost third;
        QCOMPARE(backUp(third, QStringLiteral("data"), QStringLiteral("db.mdb")), 1);
        QByteArray stored;
        QVERIFY(client().GetObject(bucket, QStringLiteral("data/db.mdb"), stored));
        QCOMPARE(stored, QByteArray("changed"));

        // A missing file (3) and no connection (4), with their messages.
        RecordingHost missing;
        // A missing file gives result 3 and a message naming its full path.
        QCOMPARE(backUp(missing, QStringLiteral("data"), QStringLiteral("nothing.mdb")), 3);
        QCOMPARE(missing.messages,
                 QStringList(dir.filePath(QStringLiteral("nothing.mdb")) + QStringLiteral("　はありません")));
        // Without saved keys the listing cannot connect, so the result is 4 and the window stays
        // hidden.
        writeCredentials(false);
        RecordingHost offline;
        QCOMPARE(backUp(offline, QStringLiteral("data"), QStringLiteral("db.mdb")), 4);
        QCOMPARE(offline.messages, QStringList(QStringLiteral("GET_Bucket_FileInfo qConect=False\r\n接続失敗")));
        QVERIFY(!offline.windowVisible);
    }

    void emptyFolderKeyStartsWithSlash() {
        // Such a key travels as "/bucket//name", which S3 stores as "/name".
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("slash"));
        QVERIFY(client().CreateBucket(bucket));
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("db.mdb")), "data", m_old);
        TdmAws dm;
        RecordingHost host;
        host.ShowProgress(QString(), 2);
        QVERIFY2(dm.Upload_S3Object(host, bucket, QString(), dir.filePath(QStringLiteral("db.mdb")),
                                    QStringLiteral("copy.mdb")),
                 qPrintable(host.lines.join(QLatin1Char('|'))));
        RecordingHost backUp;
        QCOMPARE(dm.Cloud_BackUp(backUp, bucket, QString(), dir.path(), QStringLiteral("db.mdb")), 1);
        S3ObjectProperties properties;
        // Both the plain upload and the backup stored their objects under keys that start with
        // "/".
        QVERIFY(client().HeadObject(bucket, QStringLiteral("/copy.mdb"), properties));
        QVERIFY(client().HeadObject(bucket, QStringLiteral("/db.mdb"), properties));
        // The listing names the stored object "/db.mdb", so the next backup finds it up to date.
        dm.UpToDatePauseMs = 0;
        RecordingHost again;
        QCOMPARE(dm.Cloud_BackUp(again, bucket, QString(), dir.path(), QStringLiteral("db.mdb")), 2);
        // No key without the slash was written.
        QVERIFY(!client().HeadObject(bucket, QStringLiteral("db.mdb"), properties));
    }

    void cloudIniValue() {
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("ini"));
        QVERIFY(client().CreateBucket(bucket));
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("up.ini")), "[DB]\nAlias=本社サーバー\n");
        upload(bucket, QStringLiteral("conf/info.ini"), dir.filePath(QStringLiteral("up.ini")));
        const QString local = dir.filePath(QStringLiteral("fetched.ini"));
        TdmAws dm;
        RecordingHost host;
        // The routine fetches conf/info.ini to the local path and reads [DB] Alias from it,
        // keeping the UTF-8 value.
        QCOMPARE(dm.GET_Cloud_INI_Val(host, true, QStringLiteral("info.ini"), bucket, QStringLiteral("conf"), local,
                                      QStringLiteral("DB"), QStringLiteral("Alias")),
                 QStringLiteral("本社サーバー"));
        QVERIFY(!dm.s3Service_1);
        // A key missing from a file that exists gives an empty string and no message.
        QCOMPARE(dm.GET_Cloud_INI_Val(host, true, QStringLiteral("info.ini"), bucket, QStringLiteral("conf"), local,
                                      QStringLiteral("DB"), QStringLiteral("Missing")),
                 QString());
        QVERIFY(host.messages.isEmpty());
        // No such file: a message only when asked for.
        QCOMPARE(dm.GET_Cloud_INI_Val(host, false, QStringLiteral("none.ini"), bucket, QStringLiteral("conf"), local,
                                      QStringLiteral("DB"), QStringLiteral("Alias")),
                 QString());
        QVERIFY(host.messages.isEmpty());
        QCOMPARE(dm.GET_Cloud_INI_Val(host, true, QStringLiteral("none.ini"), bucket, QStringLiteral("conf"), local,
                                      QStringLiteral("DB"), QStringLiteral("Alias")),
                 QString());
        QCOMPARE(host.messages,
                 QStringList(QStringLiteral("情報ファイルがありません\r\n%1>>conf>>none.ini").arg(bucket)));
    }

    void cloudUpdateNotNeeded() {
        UpdateSetup setup;
        installOld(setup);
        QTemporaryDir release;
        makeRelease(release.path());
        publish(setup, release.path());
        // The installed program is newer than the published one; the fetched tool too.
        writeFile(setup.installed(QStringLiteral("hozamo")), "current", m_future);
        writeFile(setup.fetched(QStringLiteral("hozamo-update")), "fetched tool", m_future);
        // With CK_KAKUNIN set, the not-needed result is also shown as a message. The
        // bucket-without-program case below leaves it unset and expects no message.
        setup.params.CK_KAKUNIN = true;
        TdmAws dm;
        setup.attach(dm);
        RecordingHost host;
        QVERIFY(dm.Cloud_APP_UPDATE(host, setup.params));
        QVERIFY(asked(host).isEmpty());
        QVERIFY(setup.started.isEmpty());
        // D1 is the bucket's date, taken from the third line after its prefix.
        const QString D1 = host.lines.at(2).mid(QStringLiteral("当システムの更新日＝").size());
        const QString D2 = dateText(setup.installed(QStringLiteral("hozamo")));
        QCOMPARE(host.captions, QStringList(QStringLiteral("システムのアップデートを確認しています")));
        QCOMPARE(
            host.lines,
            QStringList({QStringLiteral("現在...サーバーに接続中"), QStringLiteral("システムの更新情報を取得中"),
                         QStringLiteral("当システムの更新日＝") + D1, QStringLiteral("当PCのシステム更新日＝") + D2,
                         QStringLiteral("システム更新の必要はありません") + D1}));
        // 19 characters is the length of "yyyy-MM-dd HH-mm-ss".
        QCOMPARE(D1.size(), 19);
        QCOMPARE(host.messages, QStringList(QStringLiteral("hozamo＝更新の必要はありません\r\n最終更新日：") + D1 +
                                            QStringLiteral("\r\n現在の更新日：") + D2));
        QVERIFY(!dm.s3Service_1);

        // A bucket without the program: its date counts as 0, no update.
        UpdateSetup empty;
        installOld(empty);
        QVERIFY(client().CreateBucket(empty.bucket));
        TdmAws other;
        empty.attach(other);
        RecordingHost quiet;
        QVERIFY(other.Cloud_APP_UPDATE(quiet, empty.params));
        // A date of 0 is printed as 1899-12-30 00-00-00.
        QVERIFY(quiet.lines.contains(QStringLiteral("当システムの更新日＝1899-12-30 00-00-00")));
        QVERIFY(quiet.messages.isEmpty() && asked(quiet).isEmpty() && empty.started.isEmpty());
    }

    void cloudUpdateAccepted() {
        UpdateSetup setup;
        installOld(setup);
        QTemporaryDir release;
        makeRelease(release.path());
        publish(setup, release.path());
        TdmAws dm;
        setup.attach(dm);
        RecordingHost host;
        // Two Yes answers, for the tool question and then the program question.
        host.answers = {RunHost::Answer::Yes, RunHost::Answer::Yes};
        QVERIFY(dm.Cloud_APP_UPDATE(host, setup.params));
        QCOMPARE(host.questions.size(), 2);
        // The first question offers the new tool.
        QCOMPARE(host.questions.at(0).text,
                 QStringLiteral("アップデートツールが更新されています。当システムも更新しますか？"));
        // The tool was fetched, checked and put in place with its permission bits.
        QCOMPARE(readFile(setup.installed(QStringLiteral("hozamo-update"))), QByteArray("new tool"));
        QCOMPARE(QFile::permissions(setup.installed(QStringLiteral("hozamo-update"))) & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                     QFileDevice::ExeGroup);
        // The dated note copy is named from the note's date in the bucket (uploaded today).
        const QString noteCopy =
            setup.fetched(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("_note.txt"));
        QCOMPARE(readFile(noteCopy), QByteArray("お知らせ一行目\n二行目\n"));
        const QString question = asked(host).at(1);
        // Versions from the signed manifest and this program; the dates said for what they are.
        QVERIFY2(question.startsWith(QStringLiteral("システムがアップデートされています。更新しますか？\r\n"
                                                    "　配布されたプログラムのバージョン＝2.1.0(配布日時＝")),
                 qPrintable(question));
        // The installed version comes from RunningVersion, and the date from m_old in the same
        // format as dateText.
        QVERIFY(question.contains(
            QStringLiteral("\r\nコンピュータのプログラムのバージョン＝2.0.0(更新日時＝2020-01-01 09-00-00)\r\n\r\n")));
        QVERIFY(question.endsWith(QStringLiteral("システムアップデートのお知らせ\r\nお知らせ一行目\r\n二行目")));
        QCOMPARE(host.lines.last(), QStringLiteral("システムをダウンロードしています"));
        QCOMPARE(host.detail, QStringLiteral("そのままお待ち下さい"));
        // The program was fetched and the installed tool started to put it in place; the program ends.
        QCOMPARE(readFile(setup.fetched(QStringLiteral("hozamo"))),
                 readFile(release.filePath(QStringLiteral("hozamo"))));
        QCOMPARE(setup.started.size(), 1);
        QCOMPARE(setup.started.first().program, setup.installed(QStringLiteral("hozamo-update")));
        // The tool gets this process id, the fetched program and manifest, the installed target,
        // the running version and the same public key.
        QCOMPARE(setup.started.first().arguments,
                 QStringList({QStringLiteral("--wait-pid"), QString::number(QCoreApplication::applicationPid()),
                              QStringLiteral("--source"), setup.fetched(QStringLiteral("hozamo")),
                              QStringLiteral("--target"), setup.installed(QStringLiteral("hozamo")),
                              QStringLiteral("--manifest"), setup.fetched(QStringLiteral("hozamo.manifest")),
                              QStringLiteral("--installed-version"), QStringLiteral("2.0.0"),
                              QStringLiteral("--public-key"), m_publicKey}));
        // The program is asked to end exactly once. The installed program still holds the old
        // bytes, because the tool is what replaces it, and here it is never run.
        QCOMPARE(setup.endRequests, 1);
        QCOMPARE(readFile(setup.installed(QStringLiteral("hozamo"))), QByteArray("old program"));
        QVERIFY(host.messages.isEmpty());
        QVERIFY(!dm.s3Service_1);
    }

    void refusedUpdates_data() {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("programVersion");
        QTest::addColumn<QString>("refused"); // the file named in the message; empty: the version message
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("toolTaken");
        // Each row runs once through the cloud update and once through the local update.
        for (const bool cloud : {true, false}) {
            const QByteArray where = cloud ? "cloud, " : "local, ";
            QTest::newRow(where + "program changed after signing") << cloud << "hozamo"
                                                                   << "2.1.0"
                                                                   << "hozamo"
                                                                   << "SHA-256" << true;
            // A bad tool is refused before anything else, so the old tool stays.
            QTest::newRow(where + "tool changed after signing") << cloud << "hozamo-update"
                                                                << "2.1.0"
                                                                << "hozamo-update"
                                                                << "SHA-256" << false;
            QTest::newRow(where + "manifest changed after signing") << cloud << "hozamo.manifest"
                                                                    << "2.1.0"
                                                                    << "hozamo.manifest"
                                                                    << "署名が一致しません" << true;
            // With no spoiled file, 1.9.9 and 2.0.0 are not newer than RunningVersion 2.0.0, so
            // the version message is expected.
            QTest::newRow(where + "older version") << cloud << ""
                                                   << "1.9.9"
                                                   << ""
                                                   << "" << true;
            QTest::newRow(where + "equal version") << cloud << ""
                                                   << "2.0.0"
                                                   << ""
                                                   << "" << true;
        }
        QTest::newRow("cloud, manifest unsigned") << true << "hozamo.manifest.sig"
                                                  << "2.1.0"
                                                  << "hozamo.manifest"
                                                  << "がありません" << true;
        // The local release has no tool manifest, so the tool is refused and stays old.
        QTest::newRow("local, tool manifest missing") << false << "hozamo-update.manifest"
                                                      << "2.1.0"
                                                      << "hozamo-update.manifest"
                                                      << "がありません" << false;
    }

    void refusedUpdates() {
        QFETCH(bool, cloud);
        QFETCH(QString, spoil);
        QFETCH(QString, programVersion);
        QFETCH(QString, refused);
        QFETCH(QString, reason);
        QFETCH(bool, toolTaken);
        UpdateSetup setup;
        installOld(setup);
        QTemporaryDir release;
        // For cloud, the release sits in its own folder and is published to the bucket. For local,
        // it is made straight in the source folder.
        const QString folder = cloud ? release.path() : setup.source;
        makeRelease(folder, programVersion);
        const QString file = folder + QLatin1Char('/') + spoil;
        // A signature or tool manifest is removed. The program manifest is edited to claim 9.0.0,
        // which breaks its signature. Any other named file has one byte flipped.
        if (spoil.endsWith(QLatin1String(".sig")) || spoil.endsWith(QLatin1String("update.manifest"))) {
            QVERIFY(QFile::remove(file));
        } else if (spoil.endsWith(QLatin1String(".manifest"))) {
            writeFile(file, readFile(file).replace("version=2.1.0", "version=9.0.0"));
        } else if (!spoil.isEmpty()) {
            tamper(file);
        }
        if (cloud)
            publish(setup, folder);
        TdmAws dm;
        setup.attach(dm);
        RecordingHost host;
        host.answers = {RunHost::Answer::Yes, RunHost::Answer::Yes};
        QVERIFY(!(cloud ? dm.Cloud_APP_UPDATE(host, setup.params) : dm.Local_APP_UPDATE(host, setup.params)));
        // Told why; nothing copied over the installed files and nothing started.
        QCOMPARE(host.messages.size(), 1);
        const QString message = host.messages.first();
        if (refused.isEmpty()) {
            QCOMPARE(message, QStringLiteral("配布された hozamo のバージョン %1 は、使用中のバージョン 2.0.0 "
                                             "より新しくないため更新しませんでした")
                                  .arg(programVersion));
            // Refused before the question and before the program was fetched.
            QCOMPARE(asked(host).size(), 1);
            QVERIFY(!cloud || !QFile::exists(setup.fetched(QStringLiteral("hozamo"))));
        } else {
            // The message names the file in the source folder, even for cloud, because fetched
            // files land there before they are checked.
            const QString checked = setup.source + QLatin1Char('/') + refused;
            QVERIFY2(message.startsWith(checked + QStringLiteral("\r\nは署名の確認に失敗したため使用しませんでした")),
                     qPrintable(message));
            QVERIFY2(message.contains(reason), qPrintable(message));
        }
        // A good tool is still taken before the program is refused.
        QCOMPARE(readFile(setup.installed(QStringLiteral("hozamo-update"))),
                 toolTaken ? QByteArray("new tool") : QByteArray("old tool"));
        QCOMPARE(readFile(setup.installed(QStringLiteral("hozamo"))), QByteArray("old program"));
        QVERIFY(setup.started.isEmpty());
        QCOMPARE(setup.endRequests, 0);
        QVERIFY(ServiceMessages.isEmpty());
    }

    // Names from the host and the key are checked before anything is fetched or copied.
    void refusedBeforeAnythingIsFetched_data() {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("key"); // "good": the test key
        QTest::addColumn<QString>("message");
        // Names with folders or ".." are refused with this text after the name.
        const QString named = QStringLiteral("はファイル名として使えません(フォルダを含まない名前を指定して下さい)");
        for (const bool cloud : {true, false}) {
            const QByteArray where = cloud ? "cloud, " : "local, ";
            QTest::newRow(where + "program ../") << cloud << "../install/hozamo"
                                                 << "hozamo-update"
                                                 << "note.txt"
                                                 << "good"
                                                 << "../install/hozamo\r\n" + named;
            QTest::newRow(where + "tool in a folder") << cloud << "hozamo"
                                                      << "bin/hozamo-update"
                                                      << "note.txt"
                                                      << "good"
                                                      << "bin/hozamo-update\r\n" + named;
            QTest::newRow(where + "note ..") << cloud << "hozamo"
                                             << "hozamo-update"
                                             << ".."
                                             << "good"
                                             << "..\r\n" + named;
            QTest::newRow(where + "no key")
                << cloud << "hozamo"
                << "hozamo-update"
                << "note.txt"
                << ""
                << "アップデートは設定されていません\r\n署名を確かめる公開鍵が設定されていません(設定ファイルの "
                   "[UPDATE] PublicKey)";
        }
        // Only the cloud path has an unreadable-key row.
        QTest::newRow("cloud, unreadable key")
            << true << "hozamo"
            << "hozamo-update"
            << "note.txt"
            << "not a key"
            << "アップデートは設定されていません\r\n設定された公開鍵を読めません(設定ファイルの [UPDATE] PublicKey)";
    }

    void refusedBeforeAnythingIsFetched() {
        QFETCH(bool, cloud);
        QFETCH(QString, program);
        QFETCH(QString, tool);
        QFETCH(QString, note);
        QFETCH(QString, key);
        QFETCH(QString, message);
        UpdateSetup setup;
        installOld(setup);
        QTemporaryDir release;
        const QString folder = cloud ? release.path() : setup.source;
        makeRelease(folder);
        if (cloud)
            publish(setup, folder);
        // The source folder's list is taken before the run, to show that nothing was fetched into
        // it.
        const QStringList sourceBefore = QDir(setup.source).entryList(QDir::Files);
        setup.params.tgAPP = program;
        setup.params.tgToolAPP = tool;
        setup.params.tgNote = note;
        // "good" stands for the test key. An empty value leaves no key, and other text is written
        // as it is.
        WriteIniString(QStringLiteral("UPDATE"), QStringLiteral("PublicKey"),
                       key == QLatin1String("good") ? m_publicKey : key);
        TdmAws dm;
        setup.attach(dm);
        RecordingHost host;
        const bool ran = cloud ? dm.Cloud_APP_UPDATE(host, setup.params) : dm.Local_APP_UPDATE(host, setup.params);
        // The test key is restored before any check can fail, so later tests are not left with a
        // bad key.
        WriteIniString(QStringLiteral("UPDATE"), QStringLiteral("PublicKey"), m_publicKey);
        QVERIFY(!ran);
        QCOMPARE(host.messages, QStringList(message));
        QVERIFY(host.lines.isEmpty());
        QVERIFY(host.questions.size() == 1); // the message itself
        QCOMPARE(QDir(setup.source).entryList(QDir::Files), sourceBefore);
        // The install folder still holds only the two old files.
        QCOMPARE(QDir(setup.install).entryList(QDir::Files),
                 QStringList({QStringLiteral("hozamo"), QStringLiteral("hozamo-update")}));
        QCOMPARE(readFile(setup.installed(QStringLiteral("hozamo"))), QByteArray("old program"));
        QCOMPARE(readFile(setup.installed(QStringLiteral("hozamo-update"))), QByteArray("old tool"));
        QVERIFY(setup.started.isEmpty());
        QVERIFY(!dm.s3Service_1);
    }

    void localUpdate() {
        UpdateSetup setup;
        installOld(setup);
        // For the local update, the release is made straight in the source folder.
        makeRelease(setup.source);
        TdmAws dm;
        setup.attach(dm);
        RecordingHost host;
        host.answers = {RunHost::Answer::Yes, RunHost::Answer::Yes};
        QVERIFY(dm.Local_APP_UPDATE(host, setup.params));
        QCOMPARE(host.lines.first(), QStringLiteral("現在...サーバーに接続中(オンプレミス)"));
        QCOMPARE(readFile(setup.installed(QStringLiteral("hozamo-update"))), QByteArray("new tool"));
        // The note dated 1 May 2019 gives its dated copy.
        QCOMPARE(readFile(setup.fetched(QStringLiteral("2019-05-01_note.txt"))),
                 QByteArray("お知らせ一行目\n二行目\n"));
        QCOMPARE(setup.started.size(), 1);
        // Argument 3 is the value after --source, which is the program in the source folder.
        QCOMPARE(setup.started.first().arguments.at(3), setup.fetched(QStringLiteral("hozamo")));
        QCOMPARE(setup.endRequests, 1);
        // For the local update, the printed date is the source program file's own modified time.
        QVERIFY(host.lines.contains(QStringLiteral("当システムの更新日＝") +
                                    dateText(setup.fetched(QStringLiteral("hozamo")))));

        // Declined: nothing started; a missing installed tool is reported.
        UpdateSetup declined;
        makeRelease(declined.source);
        writeFile(declined.installed(QStringLiteral("hozamo")), "old program", m_old);
        TdmAws other;
        declined.attach(other);
        RecordingHost no;
        no.answers = {RunHost::Answer::No, RunHost::Answer::No};
        QVERIFY(other.Local_APP_UPDATE(no, declined.params));
        QCOMPARE(no.messages,
                 QStringList(declined.installed(QStringLiteral("hozamo-update")) + QStringLiteral("\r\nがありません")));
        // Both questions are asked even though the first is declined.
        QCOMPARE(asked(no).size(), 2);
        QVERIFY(declined.started.isEmpty());
        // A declined tool is not copied into place.
        QVERIFY(!QFile::exists(declined.installed(QStringLiteral("hozamo-update"))));

        // A tool not newer than this program is not offered; the program still is.
        UpdateSetup sameTool;
        installOld(sameTool);
        // The tool is signed as 2.0.0, which is not newer than RunningVersion, so only the program
        // is offered.
        makeRelease(sameTool.source, QStringLiteral("2.1.0"), QStringLiteral("2.0.0"));
        TdmAws third;
        sameTool.attach(third);
        RecordingHost once;
        QVERIFY(third.Local_APP_UPDATE(once, sameTool.params));
        QCOMPARE(asked(once).size(), 1);
        QVERIFY(asked(once).first().startsWith(QStringLiteral("システムがアップデートされています。")));
        QVERIFY(once.messages.isEmpty());
        QCOMPARE(readFile(sameTool.installed(QStringLiteral("hozamo-update"))), QByteArray("old tool"));
        // With no answers recorded, the one program question is still taken as accepted, and the
        // tool is started once.
        QCOMPARE(sameTool.started.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCloudServices)
#include "tst_cloudservices.moc"
