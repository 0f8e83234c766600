/*
 * Drives the account dialog, the bucket viewer, the picture window, the S3 client window and the
 * main window offscreen, through their widgets and slots, against a loopback S3 server and a
 * slower server run by the program named in HOZAMO_NODE. The tests check what each window shows,
 * writes to disk and keeps in use. Each test starts from init(), which gives it a fresh temporary
 * folder, rewrites the credentials file with only the connection section and builds a new TdmAws;
 * cleanup() drops that TdmAws. Message boxes and file dialogs run in test mode, so answers are
 * queued with setNextAnswer or setNextFileName before a click, and shown texts are read back after
 * it. The dialogs are shared instances, so state left by one test can still be there in the next.
 */
#include "S3TestServer.h"
#include "app/TfmFileSave.h"
#include "cloud/CredentialScramble.h"
#include "cloud/DataModuleCloudHook.h"
#include "cloud/ObjectTransfer.h"
#include "cloud/S3ReportList.h"
#include "cloud/TS3ClientForm.h"
#include "cloud/TdmAws.h"
#include "cloud/TfmAwsAcount.h"
#include "cloud/TfmPicture.h"
#include "cloud/TfmS3data.h"
#include "settings/IniFile.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/PanelStatusBar.h"
#include "ui/SharedDialogs.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// Owner key for every save and scramble here: twelve letters and digits, where the dialog's label
// asks for ten or more. Tests search message and status texts for it to check that the key is
// never shown.
const QString kOwnerKey = QStringLiteral("owner1234567");

// Encodes a one-colour image as JPEG in memory, so a test can upload real picture bytes and later
// compare the decoded pixmap size. For example, 64x48 uploaded must show as 64x48. Only sizes are
// checked, never colours.
QByteArray jpegBytes(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A file that cannot be opened reads as an empty array, so a snapshot comparison also covers a
// file that is still absent.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. A failed open is recorded as a failure, but QVERIFY only returns
// from this helper, so the caller keeps running.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Column-0 texts of the top-level rows in display order, so a test can compare sorting and
// filtering as one list.
QStringList rowCaptions(const QTreeWidget* list) {
    QStringList captions;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        captions.append(list->topLevelItem(i)->text(0));
    return captions;
}

// Makes the row whose column 0 equals the caption exactly the current item, which the tests then
// act on through the windows' handlers. A missing caption fails with the caption as its message.
void selectRow(QTreeWidget* list, const QString& caption) {
    const auto found = list->findItems(caption, Qt::MatchExactly, 0);
    QVERIFY2(!found.isEmpty(), qPrintable(caption));
    list->setCurrentItem(found.first());
}

// Expected message texts are built with CRLF as the windows build them, and the recorded texts are
// compared after normalising to LF. For example, "A\r\nB" becomes "A\nB".
QString boxText(const QString& text) {
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// The account dialog, the bucket viewer, the picture window and the S3 client window, driven offscreen against
// the loopback S3 server.
class TestCloudWindows : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    std::unique_ptr<QTemporaryDir> m_files; // a fresh one for each test
    // Rebuilt in init and dropped in cleanup, so no connection or loaded keys carry over from one
    // test to the next.
    std::unique_ptr<TdmAws> m_dataModule;
    // Direct client on the test server's own connection, made once. Tests use it to create and
    // inspect buckets and objects without going through the windows under test.
    std::unique_ptr<S3StorageService> m_s3;

    // Full path of the credentials file that init rewrites and the dialogs and data module save
    // to.
    static QString credentialsPath() { return TdmAws::CredentialsFile(TdmAws::kCredentialsFileName); }

    // flaky-server.js in mode slowBucket, with the credentials file pointing the shared connection at it.
    struct SlowServer : QProcess {
        // Kills the process and waits for it, so no server or open request outlives the test that
        // made it. This also happens when a QVERIFY returns early, because the object is a local.
        ~SlowServer() override {
            kill();
            waitForFinished();
        }
    };
    void startSlowServer(QProcess& server) {
        server.start(qEnvironmentVariable("HOZAMO_NODE"),
                     {QStringLiteral(HOZAMO_TEST_SOURCE_DIR "/flaky-server.js"), QStringLiteral("slowBucket")});
        // Waits up to ten seconds for the first output, since the port is only known once the
        // server prints it.
        QVERIFY(server.waitForStarted() && server.waitForReadyRead(10000));
        const QString first = QString::fromUtf8(server.readLine()).trimmed();
        QVERIFY2(first.startsWith(QLatin1String("port ")), qPrintable(first));
        // mid(5) drops "port ", so "port 41234" gives "41234".
        writeFile(credentialsPath(), QStringLiteral("[connection]\nEndpoint=127.0.0.1:%1\nProtocol=http\nPathStyle=1\n")
                                         .arg(first.mid(5))
                                         .toUtf8());
        // The keys are saved after the connection section is written, so the save goes into the
        // file that now names the slow server.
        storeGoodKeys();
    }

    // Saves the server's account name and secret with kOwnerKey through the data module rather
    // than the dialog, so tests that only need a working connection meet none of the dialog's
    // questions.
    void storeGoodKeys() {
        QVERIFY(m_dataModule->CONECT_S3Service_Save(TdmAws::kCredentialsFileName, QStringLiteral("S3RVER"),
                                                    QStringLiteral("S3RVER"), kOwnerKey));
    }

private slots:
    // Runs once before all tests. XDG_CONFIG_HOME is set to a private temporary folder before
    // resolveSettingsPaths is called, so the credentials file and window placement stay out of the
    // user's own configuration.
    void initTestCase() {
        REQUIRE_S3_SERVER();
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        QVERIFY(resolveSettingsPaths());
        // A fixed 1920x1080 size for default placement, so window geometry does not depend on the
        // machine.
        initDefaultPlacementRect(1920, 1080);
        // In test mode the boxes and file dialogs do not block. Their answers come from queues,
        // and what they show is recorded.
        MessageBox::setTestMode(true);
        FileDialog::setTestMode(true);
        m_s3 = std::make_unique<S3StorageService>(S3TestServer::connection());
    }

    // Per-test setup. The credentials file is rewritten with the server's connection section only,
    // so each test begins with no stored keys. A new TdmAws then starts from that file, and the
    // queued answers and recorded texts are emptied.
    void init() {
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        // Removed first, so the file is created anew rather than truncated in place with its old
        // mode.
        QFile::remove(credentialsPath());
        writeFile(credentialsPath(), S3TestServer::connectionSection().toUtf8());
        m_dataModule = std::make_unique<TdmAws>();
        MessageBox::clearAnswers();
        MessageBox::clearShownTexts();
        FileDialog::clearAnswers();
    }

    // Only the data module goes; the shared windows stay alive across tests.
    void cleanup() { m_dataModule.reset(); }

    // instance() must hand back the same dialog twice. The names, captions, on-top flag and
    // masking checked here are what the later account tests rely on.
    void accountDialogControls() {
        TfmAwsAcount* dialog = TfmAwsAcount::instance();
        QCOMPARE(dialog, TfmAwsAcount::instance());
        QCOMPARE(dialog->objectName(), QStringLiteral("fmAwsAcount"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("アカウント設定"));
        QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        const std::pair<const char*, const char*> labels[] = {
            {"lbl_AccountName", "AccountName(AccessKey)"},
            {"lbl_AccountKey", "AccountKey(SecretAccessKey)"},
            {"lbl_SecretOwnerKey",
             "SecretOwnerKey(暗号化するためのキーです半角英文字＋数字の組み合わせで10文字以上にして下さい)"},
            {"lbl_AccountName_encord", "EncordedAccountName"},
            {"lbl_AccountKey_encord", "EncodedSecretKey"}};
        // Each line edit has a label named after it with "_EditLabel" appended. Both are looked up
        // by name, so a missing widget fails with its name.
        for (const auto& [name, text] : labels) {
            QVERIFY2(dialog->findChild<QLineEdit*>(QLatin1String(name)), name);
            auto* label = dialog->findChild<QLabel*>(QLatin1String(name) + QStringLiteral("_EditLabel"));
            QVERIFY2(label && label->text() == QString::fromUtf8(text), name);
        }
        QCOMPARE(dialog->lbl_SecretOwnerKey->toolTip(), QStringLiteral("ここにはオーナーIDを入力して下さい"));
        const std::pair<const char*, const char*> buttons[] = {{"sb_ReadIni", "接続情報読込"},
                                                               {"sb_SaveIni", "接続情報保存"},
                                                               {"Cancel_Btn", "閉じる"},
                                                               {"Button1", "暗号化"},
                                                               {"Button2", "復号化"}};
        for (const auto& [name, text] : buttons) {
            auto* button = dialog->findChild<QPushButton*>(QLatin1String(name));
            QVERIFY2(button && button->text() == QString::fromUtf8(text), name);
        }
        // The three key fields are masked until "文字表示" is checked.
        for (QLineEdit* edit : {dialog->lbl_AccountName, dialog->lbl_AccountKey, dialog->lbl_SecretOwnerKey})
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
        // The encoded key field stays readable while the three key fields are masked.
        QCOMPARE(dialog->lbl_AccountKey_encord->echoMode(), QLineEdit::Normal);
        // click(), not a mouse click: the shared dialog may have been shown and hidden by an earlier test, and a
        // hidden window gets no mouse events.
        dialog->charView_CheckBox->click();
        // One click unmasks and a second masks again, so the shared dialog is left as it was
        // found.
        QCOMPARE(dialog->lbl_AccountKey->echoMode(), QLineEdit::Normal);
        dialog->charView_CheckBox->click();
        QCOMPARE(dialog->lbl_AccountKey->echoMode(), QLineEdit::Password);
    }

    void accountDialogSavesOnlyAcceptedKeys() {
        TfmAwsAcount* dialog = TfmAwsAcount::instance();
        // Snapshot used to prove that each refused or declined save leaves the file byte for byte
        // unchanged.
        const QByteArray before = readAll(credentialsPath());

        // Refused keys: the service's reason after the four spaces, nothing written.
        dialog->lbl_AccountName->setText(QStringLiteral("S3RVER"));
        // The right name with a wrong secret: the service refuses the signature, and the box
        // quotes that reason, never the typed secret.
        dialog->lbl_AccountKey->setText(QStringLiteral("not the secret"));
        dialog->lbl_SecretOwnerKey->setText(kOwnerKey);
        dialog->sb_SaveIni->click();
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        const QString refusal = MessageBox::shownTexts().first();
        QVERIFY2(refusal.startsWith(QStringLiteral("このアカウント情報では接続できません    SignatureDoesNotMatch")),
                 qPrintable(refusal));
        QVERIFY(!refusal.contains(QLatin1String("not the secret")));
        QCOMPARE(readAll(credentialsPath()), before);
        // The status panel that reports a save stays empty after a refusal.
        QCOMPARE(dialog->StatusBar1->panelText(1), QString());

        // Empty fields are refused before any request; so is an empty owner key.
        const QList<std::array<QString, 3>> incomplete = {{QString(), QStringLiteral("S3RVER"), kOwnerKey},
                                                          {QStringLiteral("S3RVER"), QString(), kOwnerKey},
                                                          {QStringLiteral("S3RVER"), QStringLiteral("S3RVER"), {}}};
        // Each row blanks one of name, key and owner key. Each row must give exactly one box, and
        // none may carry the connection failure text "接続できません", which shows that no request was
        // made.
        for (const auto& fields : incomplete) {
            MessageBox::clearShownTexts();
            dialog->lbl_AccountName->setText(fields[0]);
            dialog->lbl_AccountKey->setText(fields[1]);
            dialog->lbl_SecretOwnerKey->setText(fields[2]);
            dialog->sb_SaveIni->click();
            QCOMPARE(MessageBox::shownTexts().size(), 1);
            QVERIFY(!MessageBox::shownTexts().first().contains(QLatin1String("接続できません")));
            QCOMPARE(readAll(credentialsPath()), before);
        }

        // Good keys, "No" to the question: nothing written.
        dialog->lbl_AccountName->setText(QStringLiteral("S3RVER"));
        dialog->lbl_AccountKey->setText(QStringLiteral("S3RVER"));
        dialog->lbl_SecretOwnerKey->setText(kOwnerKey);
        MessageBox::clearShownTexts();
        // No is queued, so the question is shown and recorded and the file is kept.
        MessageBox::setNextAnswer(QMessageBox::No);
        dialog->sb_SaveIni->click();
        // The question holds the endpoint and the account name, never the secret, for example
        // "登録しますか？ \n<endpoint>\nS3RVER" after normalising.
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList{boxText(QStringLiteral("登録しますか？ \r\n") + S3TestServer::endpoint() +
                                     QStringLiteral("\r\nS3RVER"))});
        QCOMPARE(readAll(credentialsPath()), before);

        // "Yes": written, owner-only, and the connection section kept. The outcome fits its panel, the dialog
        // widened as far as needed.
        dialog->show();
        dialog->resize(420, dialog->height());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // No answer is queued, so the question takes its default, and the checks below show the
        // save then went ahead.
        dialog->sb_SaveIni->click();
        QCOMPARE(dialog->StatusBar1->panelText(1),
                 credentialsPath() + QStringLiteral("    アカウント情報を登録しました "));
        auto* panel = dialog->findChild<QLabel*>(QStringLiteral("StatusBar1_Panel1"));
        // QTRY because the widening happens on later events, after the click returns. The failure
        // message gives both widths.
        QTRY_VERIFY2(panel->width() >= panel->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 < %2").arg(panel->width()).arg(panel->sizeHint().width())));
        QVERIFY(dialog->width() > 420);
        dialog->hide();
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(credentialsPath()).constData(), &st), 0);
        // Mode 0600: read and write for the owner only.
        QCOMPARE(int(st.st_mode & 0777), 0600);
        // Read straight from the file: the owner key sits under [keys] as SecretOnerKey, and the
        // endpoint that init wrote is still in [connection].
        const IniFile ini(credentialsPath());
        QCOMPARE(ini.readString(QStringLiteral("keys"), QStringLiteral("SecretOnerKey")), kOwnerKey);
        QCOMPARE(ini.readString(QStringLiteral("connection"), QStringLiteral("Endpoint")), S3TestServer::endpoint());
        // Connecting from the file gives back the plain secret, so what was written can be read
        // again.
        QVERIFY(m_dataModule->CONECT_S3Service(true, TdmAws::kCredentialsFileName));
        QCOMPARE(m_dataModule->AmazonConnectionInfo1.AccountKey, QStringLiteral("S3RVER"));
        // No key in a message or the status.
        for (const QString& text : MessageBox::shownTexts())
            QVERIFY(!text.contains(kOwnerKey));
        QVERIFY(!dialog->StatusBar1->panelText(1).contains(kOwnerKey));
    }

    // Keys typed into the dialog and not saved do not stay in use: the viewer and the next run connect with the
    // stored keys (or find none), whatever the test of the typed keys said.
    void unsavedKeysAreNotKeptInUse_data() {
        QTest::addColumn<QString>("storedSecret"); // empty: no keys stored
        QTest::addColumn<QString>("typedSecret");
        QTest::addColumn<bool>("answerNo");
        // A wrong secret typed over stored good keys; the viewer must still use the stored keys.
        QTest::newRow("refused test, good keys stored") << "S3RVER"
                                                        << "mistyped" << false;
        // Nothing stored and a wrong secret typed: nothing connects at all.
        QTest::newRow("refused test, no keys stored") << ""
                                                      << "mistyped" << false;
        // The right secret typed and tested, then declined, over a stored wrong one. The stored
        // one stays in use, so the listing fails.
        QTest::newRow("good test answered No, other keys stored") << "stored but stale"
                                                                  << "S3RVER" << true;
    }

    void unsavedKeysAreNotKeptInUse() {
        QFETCH(QString, storedSecret);
        QFETCH(QString, typedSecret);
        QFETCH(bool, answerNo);
        // Stores and connects first, so a live client exists before the dialog's test of the typed
        // keys runs.
        if (!storedSecret.isEmpty()) {
            QVERIFY(m_dataModule->CONECT_S3Service_Save(TdmAws::kCredentialsFileName, QStringLiteral("S3RVER"),
                                                        storedSecret, kOwnerKey));
            QVERIFY(m_dataModule->CONECT_S3Service(true, TdmAws::kCredentialsFileName));
        }
        const QByteArray before = readAll(credentialsPath());
        // Created with the direct client, so the bucket and its one object exist whatever keys the
        // windows hold.
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("unsaved"));
        QVERIFY(m_s3->CreateBucket(bucket));
        QVERIFY(m_s3->UploadObject(bucket, QStringLiteral("kept.txt"), "kept", {}));

        TfmAwsAcount* dialog = TfmAwsAcount::instance();
        dialog->lbl_AccountName->setText(QStringLiteral("S3RVER"));
        dialog->lbl_AccountKey->setText(typedSecret);
        dialog->lbl_SecretOwnerKey->setText(kOwnerKey);
        if (answerNo)
            MessageBox::setNextAnswer(QMessageBox::No);
        dialog->sb_SaveIni->click();
        // Exactly one box in every row: either the refusal or the question answered No.
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QCOMPARE(readAll(credentialsPath()), before);

        // The next run connects as runs do: only when there is no client.
        const bool connected =
            m_dataModule->s3Service_1 || m_dataModule->CONECT_S3Service(true, TdmAws::kCredentialsFileName);
        QCOMPARE(connected, !storedSecret.isEmpty());
        // The data module still holds the stored secret, which is empty when none was stored,
        // never the typed one.
        QCOMPARE(m_dataModule->AmazonConnectionInfo1.AccountKey, storedSecret);
        if (connected)
            QCOMPARE(m_dataModule->s3Service_1->ConnectionInfo().AccountKey, storedSecret);

        // The viewer lists with the stored keys, or says that none are saved.
        MessageBox::clearShownTexts();
        TfmS3data* viewer = TfmS3data::instance();
        // Listing runs in the background. isListing turns false when it ends, either with rows or
        // with a box.
        viewer->VIEW_PUCKET_DATA(bucket, QString(), false);
        QTRY_VERIFY(!viewer->isListing());
        // Only the server's real secret lists the object. A stale secret or no secret leaves the
        // list empty with one box.
        if (storedSecret == QLatin1String("S3RVER")) {
            QCOMPARE(rowCaptions(viewer->lvObjects), QStringList{QStringLiteral("kept.txt")});
            QVERIFY(MessageBox::shownTexts().isEmpty());
        } else {
            QCOMPARE(viewer->lvObjects->topLevelItemCount(), 0);
            QCOMPARE(MessageBox::shownTexts().size(), 1);
        }
    }

    void accountDialogReadsAndScrambles() {
        storeGoodKeys();
        TfmAwsAcount* dialog = TfmAwsAcount::instance();
        // All five fields are cleared, so what shows after reading comes from the file alone.
        for (QLineEdit* edit : {dialog->lbl_AccountName, dialog->lbl_AccountKey, dialog->lbl_SecretOwnerKey,
                                dialog->lbl_AccountName_encord, dialog->lbl_AccountKey_encord})
            edit->clear();
        dialog->sb_ReadIni->click();
        QCOMPARE(dialog->lbl_AccountName->text(), QStringLiteral("S3RVER"));
        QCOMPARE(dialog->lbl_AccountKey->text(), QStringLiteral("S3RVER"));
        QCOMPARE(dialog->lbl_SecretOwnerKey->text(), kOwnerKey);
        // Kept to compare the buttons' output with what the file holds.
        const QString storedName = dialog->lbl_AccountName_encord->text();
        const QString storedKey = dialog->lbl_AccountKey_encord->text();
        // As the file stores them: this owner key gives control codes, which are shown escaped.
        QCOMPARE(storedName, storedCredentialText(ScrambleCredential(0, QStringLiteral("S3RVER"), kOwnerKey)));
        QVERIFY(storedName.startsWith(kStoredCredentialMarker));

        // "暗号化" gives what is stored; "復号化" gives the plain texts back, and a second press goes on.
        dialog->lbl_AccountName_encord->clear();
        dialog->lbl_AccountKey_encord->clear();
        // Button1 scrambles the plain fields with the owner key and gives exactly the stored
        // texts, so the file and the button agree.
        dialog->Button1->click();
        QCOMPARE(dialog->lbl_AccountName_encord->text(), storedName);
        QCOMPARE(dialog->lbl_AccountKey_encord->text(), storedKey);
        // The first Button2 press gives back the plain name and key.
        dialog->Button2->click();
        QCOMPARE(dialog->lbl_AccountName_encord->text(), QStringLiteral("S3RVER"));
        QCOMPARE(dialog->lbl_AccountKey_encord->text(), QStringLiteral("S3RVER"));
        // A second press does not return to the stored text. It matches ScrambleCredential with 1
        // as its first argument, where the stored text used 0.
        dialog->Button2->click();
        QCOMPARE(dialog->lbl_AccountName_encord->text(),
                 storedCredentialText(ScrambleCredential(1, QStringLiteral("S3RVER"), kOwnerKey)));

        // Without an owner key neither button changes anything.
        MessageBox::clearShownTexts();
        // With the owner key cleared, each press gives one box and leaves the field alone: two
        // presses, two boxes.
        dialog->lbl_SecretOwnerKey->clear();
        const QString shown = dialog->lbl_AccountName_encord->text();
        dialog->Button1->click();
        dialog->Button2->click();
        QCOMPARE(dialog->lbl_AccountName_encord->text(), shown);
        QCOMPARE(MessageBox::shownTexts().size(), 2);
    }

    // The match is case-sensitive, on ".jpg" or ".JPG" anywhere in the key. So "a.jpg.txt" counts,
    // while "photo.Jpg" and "photo.jpeg" do not.
    void pictureKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("picture");
        QTest::newRow("upper") << "photo.JPG" << true;
        QTest::newRow("lower") << "dir/photo.jpg" << true;
        QTest::newRow("inside") << "a.jpg.txt" << true;
        QTest::newRow("mixed") << "photo.Jpg" << false;
        QTest::newRow("jpeg") << "photo.jpeg" << false;
        QTest::newRow("other") << "notes.txt" << false;
    }

    void pictureKeys() {
        QFETCH(QString, key);
        QFETCH(bool, picture);
        QCOMPARE(isPictureKey(key), picture);
    }

    void viewerListsFiltersAndCounts() {
        storeGoodKeys();
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("viewer"));
        QVERIFY(m_s3->CreateBucket(bucket));
        // Ten keys chosen so that "a/" occurs at the start, inside ("b/a/", "xa/") and not at all
        // ("ab/"), and so that "top7.txt" has no slash.
        const QStringList keys = {QStringLiteral("a/1.txt"),  QStringLiteral("a/2.txt"),   QStringLiteral("xa/3.txt"),
                                  QStringLiteral("b/4.txt"),  QStringLiteral("b/a/5.txt"), QStringLiteral("ab/6.txt"),
                                  QStringLiteral("top7.txt"), QStringLiteral("c/8.txt"),   QStringLiteral("c/9.txt"),
                                  QStringLiteral("d/10.txt")};
        for (const QString& key : keys)
            QVERIFY(m_s3->UploadObject(bucket, key, key.toUtf8(), {}));

        TfmS3data* viewer = TfmS3data::instance();
        QCOMPARE(viewer->objectName(), QStringLiteral("fmS3data"));
        QCOMPARE(viewer->windowTitle(), QStringLiteral("パケットデータ"));
        QCOMPARE(viewer->dir_CheckBox->text(), QStringLiteral("フォルダー名で名寄せ"));
        QCOMPARE(viewer->findChild<QLabel*>(QStringLiteral("lbl_BucketName_EditLabel"))->text(),
                 QStringLiteral("保存先バケット名"));
        // Folder choices are put in by the test; the viewer filters by the chosen one only while
        // the box is checked.
        viewer->Combo_FolderName->addItems({QStringLiteral("a"), QStringLiteral("b")});
        viewer->show();

        // Folder a: every key holding "a/", not only those starting with it.
        viewer->VIEW_PUCKET_DATA(bucket, QStringLiteral("a"), true);
        QTRY_VERIFY(!viewer->isListing());
        QCOMPARE(viewer->lbl_BucketName->text(), bucket);
        QVERIFY(viewer->dir_CheckBox->isChecked());
        // Four rows, sorted by key, so "b/a/5.txt" comes before "xa/3.txt".
        QCOMPARE(rowCaptions(viewer->lvObjects),
                 (QStringList{QStringLiteral("a/1.txt"), QStringLiteral("a/2.txt"), QStringLiteral("b/a/5.txt"),
                              QStringLiteral("xa/3.txt")}));
        // Column 1 is the size. "a/1.txt" holds its own key, which is seven bytes.
        QCOMPARE(viewer->lvObjects->topLevelItem(0)->text(1), QStringLiteral("7"));
        // Column 2 is the time, ending in "Z" as a UTC stamp.
        QVERIFY(viewer->lvObjects->topLevelItem(0)->text(2).endsWith(QLatin1Char('Z')));

        // The box unchecked by the user: every object; the status follows the selection.
        viewer->dir_CheckBox->click();
        QTRY_VERIFY(!viewer->isListing());
        QCOMPARE(viewer->lvObjects->topLevelItemCount(), 10);
        QCOMPARE(viewer->StatusBar1->panelText(0), QStringLiteral("0/10"));
        // The count reads "0/10" while no row is current; making the third row current gives
        // "3/10".
        viewer->lvObjects->setCurrentItem(viewer->lvObjects->topLevelItem(2));
        QCOMPARE(viewer->StatusBar1->panelText(0), QStringLiteral("3/10"));

        // A folder chosen while unchecked lists nothing anew; checked, it filters. An empty folder keeps keys with "/".
        viewer->Combo_FolderName->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the signal is sent by hand, as a user's
        // choice would send it.
        emit viewer->Combo_FolderName->activated(1);
        // While the box is unchecked, choosing b changes nothing: still ten rows.
        QCOMPARE(viewer->lvObjects->topLevelItemCount(), 10);
        viewer->dir_CheckBox->click();
        QTRY_VERIFY(!viewer->isListing());
        // Checked with b: "ab/6.txt" also contains "b/", and sorting puts it first.
        QCOMPARE(rowCaptions(viewer->lvObjects),
                 (QStringList{QStringLiteral("ab/6.txt"), QStringLiteral("b/4.txt"), QStringLiteral("b/a/5.txt")}));
        // An empty folder with the box checked keeps only keys that contain "/", so top7.txt drops
        // out and nine remain.
        viewer->VIEW_PUCKET_DATA(bucket, QString(), true);
        QTRY_VERIFY(!viewer->isListing());
        QCOMPARE(viewer->lvObjects->topLevelItemCount(), 9);

        // A bucket that is not there is an error, not an empty list that looks like success.
        MessageBox::clearShownTexts();
        // The "-gone" suffix names a bucket that was never created.
        viewer->VIEW_PUCKET_DATA(bucket + QStringLiteral("-gone"), QString(), false);
        QTRY_VERIFY(!viewer->isListing());
        QCOMPARE(viewer->lvObjects->topLevelItemCount(), 0);
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY(MessageBox::shownTexts().first().contains(QLatin1String("NoSuchBucket")));
    }

    // A key is shown on one line and in its own order, while its row keeps the key the viewer asks for.
    void objectListsShowKeysEscaped() {
        // No server is needed: the list is built on its own by makeObjectList and filled directly.
        QWidget parent;
        QTreeWidget* list = makeObjectList(&parent, "lvObjects");
        S3ObjectEntry entry;
        // The key holds a line feed and U+202E, a right-to-left override; both must appear escaped
        // on screen.
        entry.Name = QStringLiteral("d/改行\nあり") + QChar(0x202E) + QStringLiteral("fdp.exe");
        fillObjectRows(list, {entry});
        list->setCurrentItem(list->topLevelItem(0));
        // selectedCaption returns the raw key, so requests use the real name.
        QCOMPARE(selectedCaption(list), entry.Name);
        const QModelIndex index = list->model()->index(0, 0);
        const auto* delegate = qobject_cast<QStyledItemDelegate*>(list->itemDelegateForIndex(index));
        QVERIFY(delegate);
        QCOMPARE(delegate->displayText(index.data(), QLocale()), QStringLiteral("d/改行\\nあり\\u202efdp.exe"));
    }

    // A second profile's bucket while the first is still listed: the first listing is stopped and dropped, so
    // the window shows the second bucket's objects only, under its name.
    void viewerShowsOneBucketAtATime() {
        SlowServer server;
        startSlowServer(server);
        TfmS3data* viewer = TfmS3data::instance();
        viewer->show();
        // The listing is still running when the call returns. The 200 ms wait lets its request
        // reach the server before a second listing replaces it.
        viewer->VIEW_PUCKET_DATA(QStringLiteral("stalled"), QString(), false);
        QVERIFY(viewer->isListing());
        QTest::qWait(200);
        // A second call while the first listing runs: the first is stopped and its result dropped.
        viewer->VIEW_PUCKET_DATA(QStringLiteral("second"), QString(), false);
        QTRY_VERIFY(!viewer->isListing());
        QCOMPARE(viewer->lbl_BucketName->text(), QStringLiteral("second"));
        QCOMPARE(rowCaptions(viewer->lvObjects),
                 (QStringList{QStringLiteral("big.bin"), QStringLiteral("huge.bin"), QStringLiteral("endless.bin"),
                              QStringLiteral("second.txt")}));
        // The stopped request has ended too, and nothing was said about it.
        QTRY_COMPARE_WITH_TIMEOUT(viewer->listingsInFlight(), 0, 5000);
        // Still four rows after the stopped request ended, so its late end added nothing.
        QCOMPARE(viewer->lvObjects->topLevelItemCount(), 4);
        QVERIFY(MessageBox::shownTexts().isEmpty());
        viewer->close();
    }

    // A listing that takes long shows a busy line after a moment, with "中止"; the window can be closed meanwhile.
    void slowListingShowsBusyAndStops() {
        SlowServer server;
        startSlowServer(server);
        TfmS3data* viewer = TfmS3data::instance();
        viewer->show();
        // The same run twice: first stopped with the button, then by closing the window.
        for (const bool byClosing : {false, true}) {
            viewer->show();
            viewer->VIEW_PUCKET_DATA(QStringLiteral("stalled"), QString(), false);
            // Right after the call the busy line is hidden and the window is usable. The line
            // appears only after a delay, hence QTRY.
            QVERIFY(!viewer->BusyPanel->isVisible());
            QVERIFY(viewer->isEnabled());
            QTRY_VERIFY(viewer->BusyPanel->isVisible());
            QCOMPARE(viewer->BusyText->text(), QStringLiteral("バケット stalled の一覧を取得しています…"));
            QCOMPARE(viewer->BusyCancel->text(), QStringLiteral("中止"));
            if (byClosing) {
                // close() returns true, so a running listing does not hold the window open.
                QVERIFY(viewer->close());
                QVERIFY(!viewer->isVisible());
            } else {
                QTest::mouseClick(viewer->BusyCancel, Qt::LeftButton);
                QVERIFY(!viewer->BusyPanel->isVisible());
                QCOMPARE(viewer->StatusBar1->panelText(1), QStringLiteral("一覧の取得を中止しました"));
                // "0/0": no rows and none selected.
                QCOMPARE(viewer->StatusBar1->panelText(0), QStringLiteral("0/0"));
            }
            QVERIFY(!viewer->isListing());
            // listingsInFlight reaching 0 within five seconds shows that the stopped request
            // really ended.
            QTRY_COMPARE_WITH_TIMEOUT(viewer->listingsInFlight(), 0, 5000);
            QCOMPARE(viewer->lvObjects->topLevelItemCount(), 0);
            QVERIFY(MessageBox::shownTexts().isEmpty());
        }
    }

    // A download that cannot fit says so as a run does: before anything is fetched when the folder has too
    // little room, and when the disk fills up on the way (a small file system, mounted by the test as root).
    void downloadToAFullDisk_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("smallFileSystem");
        // huge.bin must be refused by the room check before any byte is fetched.
        QTest::newRow("no room before") << "huge.bin" << false;
        // endless.bin must fill the 512k tmpfs during the download.
        QTest::newRow("full on the way") << "endless.bin" << true;
    }

    void downloadToAFullDisk() {
        QFETCH(QString, key);
        QFETCH(bool, smallFileSystem);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Mounting needs root; without it the row is skipped rather than failed.
        if (smallFileSystem &&
            ::mount("hozamo-test", QFile::encodeName(folder.path()).constData(), "tmpfs", 0, "size=512k") != 0)
            QSKIP("a small tmpfs cannot be mounted here (mounting needs root)");
        // Declared after the folder, so the lazy MNT_DETACH unmount runs before the folder is
        // removed, even when a check fails.
        const auto unmount = qScopeGuard([&] {
            if (smallFileSystem)
                ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
        });
        SlowServer server;
        startSlowServer(server);
        TfmS3data* viewer = TfmS3data::instance();
        viewer->VIEW_PUCKET_DATA(QStringLiteral("bucket"), QString(), false);
        QTRY_VERIFY(!viewer->isListing());
        selectRow(viewer->lvObjects, key);
        const QString target = QDir(folder.path()).filePath(key);
        // The save dialog is answered in advance with a path inside the folder under test.
        FileDialog::setNextFileName(target);
        viewer->lvObjectsDblClick();
        // Two boxes: the download question, let through by default, and then the failure, which is
        // the last one.
        QCOMPARE(MessageBox::shownTexts().size(), 2);
        const QString shown = MessageBox::shownTexts().last();
        QVERIFY2(shown.startsWith(target + QStringLiteral("に書き込めません\nディスクの空き容量が不足しています")),
                 qPrintable(shown));
        // No partial or temporary file is left, hidden ones included.
        QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // Closing the main window while the viewer downloads asks first. "いいえ" keeps both going; "はい" stops the
    // download, leaving no file behind, and then closes the window, which ends the program.
    void closingTheMainWindowDuringADownload_data() {
        QTest::addColumn<bool>("stop");
        QTest::newRow("keep downloading") << false;
        QTest::newRow("stop and end") << true;
    }

    void closingTheMainWindowDuringADownload() {
        QFETCH(bool, stop);
        SlowServer server;
        startSlowServer(server);
        // A real main window on the stack, for its Close_Btn and its closed signal.
        TfmFileSave window;
        window.show();
        QSignalSpy closed(&window, &TfmFileSave::closed);
        // As at program end: the shared windows go once the main window has closed.
        QPointer<TfmS3data> viewer = TfmS3data::instance();
        // destroySharedDialogs is tied to closed, so the viewer is deleted only once the main
        // window has actually closed.
        connect(&window, &TfmFileSave::closed, this, [] { destroySharedDialogs(); });
        viewer->show();
        viewer->VIEW_PUCKET_DATA(QStringLiteral("bucket"), QString(), false);
        QTRY_VERIFY(!viewer->isListing());
        selectRow(viewer->lvObjects, QStringLiteral("big.bin"));
        QTemporaryDir folder;
        const QString target = QDir(folder.path()).filePath(QStringLiteral("big.bin"));
        FileDialog::setNextFileName(target);

        // Start values that the timer overwrites, so the checks also show that it ran.
        int underWay = -1;
        bool stillOpen = false;
        // Fires while the blocking download below runs. It counts downloads, queues No when
        // downloading should go on, presses Close and records whether the window stayed open. In
        // the keep case it then presses the progress dialog's button, so the download ends and the
        // call below returns.
        QTimer::singleShot(500, &window, [&] {
            underWay = downloadsInFlight();
            if (!stop)
                MessageBox::setNextAnswer(QMessageBox::No);
            window.Close_Btn->click();
            stillOpen = window.isVisible();
            if (!stop)
                viewer->findChild<QProgressDialog*>(QStringLiteral("DownloadProgress"))
                    ->findChild<QPushButton*>()
                    ->click();
        });
        viewer->lvObjectsDblClick(); // returns when the download has ended
        // Exactly one download was running when Close was pressed.
        QCOMPARE(underWay, 1);
        // Two boxes: the download question and then the close question, which the next check
        // reads.
        QVERIFY2(MessageBox::shownTexts().size() == 2, qPrintable(MessageBox::shownTexts().join(u'|')));
        QCOMPARE(MessageBox::shownTexts().last(),
                 QStringLiteral("ダウンロード中のファイルがあります。\nダウンロードを中止して終了しますか？"));
        // The window waits for the download to let go before it closes.
        QVERIFY(stillOpen);
        if (stop) {
            QTRY_COMPARE(closed.count(), 1);
            QVERIFY(!window.isVisible());
            // The pointer is null: destroySharedDialogs ran after closed, and the viewer went with
            // it.
            QVERIFY(!viewer);
        } else {
            // A short wait, so that a late close would have time to show.
            QTest::qWait(100);
            QCOMPARE(closed.count(), 0);
            QVERIFY(window.isVisible());
        }
        // In both cases no download remains, and no file was left in the folder.
        QCOMPARE(downloadsInFlight(), 0);
        QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        if (viewer)
            viewer->close();
    }

    void viewerShowsPicturesAndDownloadsOthers() {
        storeGoodKeys();
        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("pictures"));
        QVERIFY(m_s3->CreateBucket(bucket));
        const QByteArray picture = jpegBytes(64, 48, Qt::red);
        // Three objects: a picture under ".JPG", the same bytes under ".Jpg", which isPictureKey
        // rejects, and text under ".jpg".
        QVERIFY(m_s3->UploadObject(bucket, QStringLiteral("photo.JPG"), picture, {}));
        QVERIFY(m_s3->UploadObject(bucket, QStringLiteral("photo.Jpg"), picture, {}));
        QVERIFY(m_s3->UploadObject(bucket, QStringLiteral("broken.jpg"), "not a picture", {}));

        TfmS3data* viewer = TfmS3data::instance();
        viewer->VIEW_PUCKET_DATA(bucket, QString(), false);
        QTRY_VERIFY(!viewer->isListing());
        QCOMPARE(viewer->lvObjects->topLevelItemCount(), 3);

        selectRow(viewer->lvObjects, QStringLiteral("photo.JPG"));
        // A picture key opens the shared picture window with the decoded image at its own size, on
        // black, with the key in the status.
        viewer->lvObjectsDblClick();
        TfmPicture* window = TfmPicture::instance();
        QCOMPARE(window->objectName(), QStringLiteral("fmPicture"));
        QCOMPARE(window->windowTitle(), QStringLiteral("fmPicture"));
        QVERIFY(window->isVisible());
        QCOMPARE(window->StatusBar1->panelText(1), QStringLiteral("photo.JPG"));
        QCOMPARE(window->Image1->pixmap().size(), QSize(64, 48));
        QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::black));
        QVERIFY(MessageBox::shownTexts().isEmpty());

        // Bytes that are not a picture: the decoder's error, the previous picture stays.
        selectRow(viewer->lvObjects, QStringLiteral("broken.jpg"));
        // The decode error gives one box; the window keeps photo.JPG and its 64x48 image.
        viewer->lvObjectsDblClick();
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QCOMPARE(window->StatusBar1->panelText(1), QStringLiteral("photo.JPG"));
        QCOMPARE(window->Image1->pixmap().size(), QSize(64, 48));

        // photo.Jpg is no picture here: the download question with its size in bytes.
        const QString target = m_files->filePath(QStringLiteral("saved.jpg"));
        // An older file at the target. Its inode is kept in before, to show later that the save
        // replaced the file rather than writing into it.
        writeFile(target, "the user's older file");
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
        // The question gives the size in bytes of the JPEG made above, taken from picture.size().
        const QString question = boxText(QStringLiteral("photo.Jpg\r\nファイルサイズ=") +
                                         QString::number(picture.size()) + QStringLiteral("をダウンロードしますか？ "));

        MessageBox::clearShownTexts();
        selectRow(viewer->lvObjects, QStringLiteral("photo.Jpg"));
        MessageBox::setNextAnswer(QMessageBox::No);
        viewer->lvObjectsDblClick();
        QCOMPARE(MessageBox::shownTexts(), QStringList{question});
        QCOMPARE(readAll(target), QByteArray("the user's older file"));

        // Yes, but the save dialog cancelled: nothing written either. The dialog opened in the user's download
        // folder with the object's name.
        const QString downloads = m_config.filePath(QStringLiteral("ダウンロード"));
        QVERIFY(QDir().mkpath(downloads));
        writeFile(m_config.filePath(QStringLiteral("user-dirs.dirs")),
                  QStringLiteral("XDG_DOWNLOAD_DIR=\"%1\"\n").arg(downloads).toUtf8());
        MessageBox::clearShownTexts();
        // With an empty next file name the save dialog yields no path, and nothing is written.
        FileDialog::setNextFileName(QString());
        viewer->lvObjectsDblClick();
        QCOMPARE(readAll(target), QByteArray("the user's older file"));
        // The dialog opened in the download folder, with the object's key as the file name.
        QCOMPARE(viewer->SaveDialog1->directory().absolutePath(), downloads);
        QCOMPARE(viewer->SaveDialog1->selectedFiles().value(0), QDir(downloads).filePath(QStringLiteral("photo.Jpg")));

        // Saved: the whole object under the chosen name, put there by a rename of a finished temporary file.
        MessageBox::clearShownTexts();
        FileDialog::setNextFileName(target);
        viewer->lvObjectsDblClick();
        QCOMPARE(MessageBox::shownTexts(),
                 (QStringList{question, boxText(target + QStringLiteral("\r\nファイルを保存しました"))}));
        QCOMPARE(readAll(target), picture);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
        // A new inode: the old file was replaced by a rename, not overwritten.
        QVERIFY(after.st_ino != before.st_ino);
        // Only saved.jpg is in the folder, so no temporary file remains.
        QCOMPARE(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saved.jpg")});
        // The next download starts in the folder of this one.
        MessageBox::setNextAnswer(QMessageBox::No);
        viewer->lvObjectsDblClick();
        FileDialog::setNextFileName(QString());
        // The question goes through by default and the dialog gets no name. Its folder is now that
        // of the last save.
        viewer->lvObjectsDblClick();
        QCOMPARE(viewer->SaveDialog1->directory().absolutePath(), m_files->path());

        // An object gone since the listing: the service's reason, the file as it was.
        QVERIFY(m_s3->DeleteObject(bucket, QStringLiteral("photo.Jpg")));
        MessageBox::clearShownTexts();
        viewer->lvObjectsDblClick();
        // One box only, the fetch failure with the service's reason after the line feed. The file
        // keeps the earlier download.
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY(
            MessageBox::shownTexts().first().startsWith(QStringLiteral("オブジェクト photo.Jpg を取得できません\n")));
        QCOMPARE(readAll(target), picture);
    }

    void clientWindowManagesBucketsAndObjects() {
        // Without stored keys the window says so instead of passing on the service's refusal of an empty key;
        // keys saved while it is open are taken up.
        TS3ClientForm* form = TS3ClientForm::instance();
        // The title is the endpoint from the credentials file that init wrote.
        QCOMPARE(form->windowTitle(), S3TestServer::endpoint());
        // init left no keys, so listing gives the not-connected text instead of the service's
        // refusal.
        form->btnListBuckets->click();
        QCOMPARE(MessageBox::shownTexts(), QStringList{boxText(DataModuleCloudHook::kNotConnectedText)});
        MessageBox::clearShownTexts();
        storeGoodKeys();
        form->btnListBuckets->click();
        QVERIFY(MessageBox::shownTexts().isEmpty());
        // The form's own connection info now holds the stored account name.
        QCOMPARE(form->AmazonConnectionInfo1.AccountName, QStringLiteral("S3RVER"));
        // Bucket name, file name and content kind 1 are the form's starting values.
        QCOMPARE(form->edBucketName->text(), QStringLiteral("new_bucket999"));
        QCOMPARE(form->edFileName->text(), QStringLiteral("Sample.jpg"));
        QCOMPARE(form->contentKinds->checkedId(), 1);
        QCOMPARE(form->lvObjects->headerItem()->text(5), QStringLiteral("ETag"));
        for (const char* name : {"lvBuckets", "btnListBuckets", "edBucketName", "btnNewBucket", "btnDelete",
                                 "lvObjects", "content_Radio", "edFileName", "btnUpload", "btnDelObj", "Image1"})
            QVERIFY2(form->findChild<QWidget*>(QLatin1String(name)), name);

        const QString bucket = S3TestServer::uniqueBucket(QStringLiteral("client"));
        form->edBucketName->setText(bucket);
        form->btnNewBucket->click();
        QVERIFY(rowCaptions(form->lvBuckets).contains(bucket));
        selectRow(form->lvBuckets, bucket);
        QCOMPARE(form->CurrentBucketName(), bucket);
        // Opening the new bucket lists its objects: none yet.
        form->lvBucketsDblClick();
        QCOMPARE(form->lvObjects->topLevelItemCount(), 0);

        // Upload as text and as a picture; the service keeps the content types.
        const QString text = m_files->filePath(QStringLiteral("note.txt"));
        writeFile(text, "some text");
        const QString picturePath = m_files->filePath(QStringLiteral("pic.jpg"));
        writeFile(picturePath, jpegBytes(30, 20, Qt::blue));
        // Kind 0 uploads as text/plain and kind 1 as image/jpeg, as HeadObject confirms below.
        form->contentKinds->button(0)->click();
        FileDialog::setNextFileName(text);
        form->btnUpload->click();
        // edFileName takes the uploaded file's name without its folder.
        QCOMPARE(form->edFileName->text(), QStringLiteral("note.txt"));
        form->contentKinds->button(1)->click();
        FileDialog::setNextFileName(picturePath);
        form->btnUpload->click();
        QCOMPARE(rowCaptions(form->lvObjects), (QStringList{QStringLiteral("note.txt"), QStringLiteral("pic.jpg")}));
        S3ObjectProperties properties;
        QVERIFY(m_s3->HeadObject(bucket, QStringLiteral("note.txt"), properties));
        QCOMPARE(properties.ContentType, QStringLiteral("text/plain"));
        QVERIFY(m_s3->HeadObject(bucket, QStringLiteral("pic.jpg"), properties));
        QCOMPARE(properties.ContentType, QStringLiteral("image/jpeg"));

        // "その他" uploads nothing and asks for no file.
        form->contentKinds->button(2)->click();
        FileDialog::clearShownTitles();
        form->btnUpload->click();
        // No file dialog title was recorded, so no dialog was opened.
        QVERIFY(FileDialog::shownTitles().isEmpty());

        // Any object shows as a picture.
        selectRow(form->lvObjects, QStringLiteral("pic.jpg"));
        // A double-click shows any object in Image1, here at its own size of 30x20.
        form->lvObjectsDblClick();
        QCOMPARE(form->Image1->pixmap().size(), QSize(30, 20));

        // A bucket that still holds objects: what failed, then the service's reason; the bucket stays selected,
        // so that its objects can be deleted at once.
        QVERIFY(MessageBox::shownTexts().isEmpty());
        selectRow(form->lvBuckets, bucket);
        form->btnDelete->click();
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        const QString refusal = MessageBox::shownTexts().first();
        QVERIFY2(refusal.startsWith(QStringLiteral("バケット %1 を削除できません\n").arg(bucket)), qPrintable(refusal));
        QVERIFY(refusal.contains(QLatin1String("BucketNotEmpty")));
        // The bucket stays listed and current, so btnDelObj can act on its objects next.
        QVERIFY(rowCaptions(form->lvBuckets).contains(bucket));
        QCOMPARE(form->CurrentBucketName(), bucket);
        MessageBox::clearShownTexts();

        // Delete the objects, then the bucket, each listed again.
        selectRow(form->lvObjects, QStringLiteral("pic.jpg"));
        form->btnDelObj->click();
        QCOMPARE(rowCaptions(form->lvObjects), QStringList{QStringLiteral("note.txt")});
        selectRow(form->lvObjects, QStringLiteral("note.txt"));
        form->btnDelObj->click();
        QCOMPARE(form->lvObjects->topLevelItemCount(), 0);
        selectRow(form->lvBuckets, bucket);
        // Once empty, the bucket is deleted and the list refreshed without a box.
        form->btnDelete->click();
        QVERIFY(!rowCaptions(form->lvBuckets).contains(bucket));
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }
};

// Creates the application and runs the private slots: initTestCase first, then each test wrapped
// in init and cleanup, with the _data slots feeding their rows.
QTEST_MAIN(TestCloudWindows)
#include "tst_cloudwindows.moc"
