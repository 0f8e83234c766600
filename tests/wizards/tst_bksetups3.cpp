/*
 * Drives the S3 backup wizard against a loopback S3 server and checks what it shows, what it
 * refuses and what it stores. initTestCase makes one bucket for the whole run. init gives each
 * test a fresh settings file, a temporary data tree, one existing on-premises profile, stored keys
 * and a newly shown wizard. Tests type into the wizard's fields, click its buttons, then read back
 * recorded message-box texts, the profile lists and the settings file. The last test works from
 * the main window instead, runs the stored profiles as a separate program and checks the uploads
 * with the aws command-line client.
 */
#include "WizardFixture.h"
#include "cloud/S3TestServer.h"

#include "app/TfmFileSave.h"
#include "cloud/TdmAws.h"
#include "cloud/TfmAwsAcount.h"
#include "cloud/TfmPicture.h"
#include "cloud/TfmS3data.h"
#include "settings/ProfileDefinition.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "support/ProgramFixture.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/PanelStatusBar.h"
#include "wizards/TfmBkSetupS3.h"
#include "wizards/WizardControls.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

using namespace wizardtest;

namespace {

// Passed as the last argument to CONECT_S3Service_Save each time storeKeys saves keys, so every
// test stores the same value.
const QString kOwnerKey = QStringLiteral("owner1234567");

// Only top-level rows are read, in their order, so an object list compares as its flat keys such
// as "m/a.txt".
QStringList rowCaptions(const QTreeWidget* list) {
    QStringList captions;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        captions << list->topLevelItem(i)->text(0);
    return captions;
}

// The match is exact on column 0. When no row matches, QVERIFY2 fails the test with the caption as
// its text, but it returns only from this helper.
void selectRow(QTreeWidget* list, const QString& caption) {
    const auto found = list->findItems(caption, Qt::MatchExactly, 0);
    QVERIFY2(!found.isEmpty(), qPrintable(caption));
    list->setCurrentItem(found.first());
}

} // namespace

// The cloud wizard against the loopback S3 server, and the main window's commands that open it and the viewer.
class TestBkSetupS3 : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // Recreated in every init, so each test starts from the same files. Replacing it drops the
    // previous temporary directory.
    std::unique_ptr<QTemporaryDir> m_data;
    // Made in init after the settings paths are resolved and reset in cleanup, after the wizard.
    std::unique_ptr<TdmAws> m_dataModule;
    std::unique_ptr<S3StorageService> m_s3;
    std::unique_ptr<TfmBkSetupS3> m_wizard;
    // Created once in initTestCase and shared by all tests, so objects uploaded by one test are
    // still in the bucket for the tests after it.
    QString m_bucket;

    // For example, path("src/a.txt") gives the temporary directory's path followed by
    // "/src/a.txt".
    QString path(const QString& relative) const { return m_data->path() + u'/' + relative; }
    static QString credentialsPath() { return TdmAws::CredentialsFile(TdmAws::kCredentialsFileName); }

    // The credentials file is removed first so that no earlier secret survives. It is then
    // rewritten with only the server's connection section before the keys are saved. Passing
    // "wrongsecret" stores keys that the server rejects with SignatureDoesNotMatch.
    void storeKeys(const QString& secret) {
        QFile::remove(credentialsPath());
        writeFile(credentialsPath(), S3TestServer::connectionSection().toUtf8());
        QVERIFY(m_dataModule->CONECT_S3Service_Save(TdmAws::kCredentialsFileName, QStringLiteral("S3RVER"), secret,
                                                    kOwnerKey));
        m_dataModule->Free_S3Service(true);
    }

    // Walks the pages of a profile up to "完了" enabled: the source as the tab is set, the bucket and folder
    // typed, the name.
    void walkToTheEnd(TfmBkSetupS3* w, const QString& bucket, const QString& folder, const QString& name) {
        // Precondition: the wizard is on page 1 with a source already chosen, otherwise this first
        // click does not reach page 2.
        click(w->Next_Btn);
        QCOMPARE(w->activePage(), 2);
        // The bucket must be one the server lists, or the next click stays on page 2 and the
        // compare below fails.
        w->lbl_BucketName->setText(bucket);
        w->lbl_FolderName->setText(folder);
        click(w->Next_Btn);
        QCOMPARE(w->activePage(), 3);
        w->BkName_Edit->setText(name);
        click(w->Next_Btn);
        // Page 3 takes the name; one more "次へ >" must leave "完了" enabled.
        QVERIFY(w->sbOK->isEnabled());
    }

    // The objects of the bucket, as an S3 client of its own sees them.
    QStringList keysSeenByAnotherClient(const QString& bucket) {
        // Gives the aws client the same key id and secret the server accepts. Its config and
        // credentials files point at paths that init never creates, so only the variables set here
        // configure it.
        QProcess aws;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("AWS_ACCESS_KEY_ID"), QStringLiteral("S3RVER"));
        env.insert(QStringLiteral("AWS_SECRET_ACCESS_KEY"), QStringLiteral("S3RVER"));
        env.insert(QStringLiteral("AWS_DEFAULT_REGION"), QStringLiteral("ap-northeast-1"));
        env.insert(QStringLiteral("AWS_CONFIG_FILE"), path("aws-config"));
        env.insert(QStringLiteral("AWS_SHARED_CREDENTIALS_FILE"), path("aws-credentials"));
        // The CA bundle is set only when the server runs over https, so that the client can check
        // the server's certificate.
        if (S3TestServer::https())
            env.insert(QStringLiteral("AWS_CA_BUNDLE"), S3TestServer::caFile());
        aws.setProcessEnvironment(env);
        const QString scheme = S3TestServer::https() ? QStringLiteral("https") : QStringLiteral("http");
        aws.start(QStringLiteral("aws"),
                  {QStringLiteral("--endpoint-url"), scheme + QStringLiteral("://") + S3TestServer::endpoint(),
                   QStringLiteral("s3api"), QStringLiteral("list-objects-v2"), QStringLiteral("--bucket"), bucket,
                   QStringLiteral("--output"), QStringLiteral("json")});
        // Waits at most 120 seconds. On a timeout or a non-zero exit it returns the one-element
        // list "aws failed", so every contains check fails and the joined list in the failure
        // message shows why.
        if (!aws.waitForFinished(120000) || aws.exitCode() != 0) {
            qWarning("aws: %s", aws.readAllStandardError().constData());
            return {QStringLiteral("aws failed")};
        }
        QStringList keys;
        // When the output has no Contents array, as with an empty bucket or output that is not
        // valid JSON, the result is an empty list.
        const auto contents = QJsonDocument::fromJson(aws.readAllStandardOutput()).object().value("Contents").toArray();
        for (const auto& entry : contents)
            keys << entry.toObject().value(QStringLiteral("Key")).toString();
        return keys;
    }

private slots:
    // XDG_CONFIG_HOME is set here, before init resolves any settings path. Test mode lets
    // message-box texts be read back through shownTexts and file-dialog answers be preset.
    void initTestCase() {
        REQUIRE_S3_SERVER();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        MessageBox::setTestMode(true);
        FileDialog::setTestMode(true);
        initDefaultPlacementRect(1920, 1080);
        m_s3 = std::make_unique<S3StorageService>(S3TestServer::connection());
        // The name is made unique from the prefix "wizard" and created once, so the bucket checks
        // in every test find it in the listing.
        m_bucket = S3TestServer::uniqueBucket(QStringLiteral("wizard"));
        QVERIFY(m_s3->CreateBucket(m_bucket));
    }

    void init() {
        QVERIFY(resolveSettingsPaths());
        // Removing the settings file keeps profiles from an earlier test out; only the one written
        // below is present.
        QFile::remove(SettingsFile);
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(path("src/skip")));
        writeFile(path("src/a.txt"), "alpha");
        writeFile(path("src/skip/b.txt"), "skipped");
        writeFile(path("files/one.txt"), "one");
        writeFile(path("files/two.txt"), "two");
        // a.txt, one.txt and two.txt get a modification time one minute in the past, while
        // skip/b.txt keeps the current time.
        for (const QString& file : {path("src/a.txt"), path("files/one.txt"), path("files/two.txt")}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        }
        // With this one existing profile, the first profile a test stores lands under "ID_02" in
        // File_Action, as directoryProfile and fileListProfile check.
        ProfileNames = {QStringLiteral("既存")};
        ProfileDefinitions = {QStringLiteral("FROM_DIR=") + path("src") + QStringLiteral(">TO_DIR=") + path("dst")};
        WriteIdNameList(QStringLiteral("File_Action"), 200, ProfileDefinitions, ProfileNames);
        m_dataModule = std::make_unique<TdmAws>();
        // Keys with the secret the server accepts, so the wizard connects unless a test stores
        // other keys.
        storeKeys(QStringLiteral("S3RVER"));
        MessageBox::clearAnswers();
        MessageBox::clearShownTexts();
        FileDialog::clearAnswers();
        // Built after the keys are stored and the recorded answers are cleared, so it starts from
        // this test's state.
        m_wizard = std::make_unique<TfmBkSetupS3>();
        m_wizard->show();
    }

    // The wizard goes before the data module it was created alongside.
    void cleanup() {
        m_wizard.reset();
        m_dataModule.reset();
    }

    // A new wizard has Now_Pro -1 and starts on page 1, with a grey panel saying it is not
    // connected.
    void controlsAndTexts() {
        TfmBkSetupS3* w = m_wizard.get();
        QCOMPARE(w->objectName(), QStringLiteral("fmBkSetupS3"));
        QCOMPARE(w->windowTitle(), QStringLiteral("バックアップウイザード-AWS"));
        QCOMPARE(w->Now_Pro, -1);
        QCOMPARE(w->activePage(), 1);
        QCOMPARE(w->statusText(), QStringLiteral("コピー元のディレクトリを指定してください"));
        QCOMPARE(w->lbl_BucketName->EditLabel->text(), QStringLiteral("2.保存先バケット名"));
        QCOMPARE(w->lbl_FolderName->EditLabel->text(), QStringLiteral("*保存先フォルダ(任意)"));
        QCOMPARE(w->lbl_FolderName->toolTip(), QStringLiteral("*保存先フォルダ(任意)"));
        QCOMPARE(w->lbl_source_File->EditLabel->text(), QStringLiteral("選択中のファイル"));
        QCOMPARE(w->pnl_AWS_Conected->text(), QStringLiteral("AWS未接続"));
        QCOMPARE(w->pnl_AWS_Conected->palette().color(QPalette::Window), QColor(192, 192, 192));
        QCOMPARE(w->lbl_aws->text(), QStringLiteral("----------"));
        const std::pair<const char*, const char*> buttons[] = {{"sb_bucket", "参照"},
                                                               {"sb_AWS_Conect", "aws"},
                                                               {"sb_AcountSetup", "接続情報設定"},
                                                               {"sb_upload", "アップロード"},
                                                               {"Prior_Btn", "< 戻る"},
                                                               {"Next_Btn", "次へ >"},
                                                               {"sbOK", "完了"},
                                                               {"Cancel_Btn", "キャンセル"}};
        // Each listed button must exist under its object name and carry its text; the object name
        // is the failure message.
        for (const auto& [name, text] : buttons) {
            auto* button = w->findChild<QPushButton*>(QLatin1String(name));
            QVERIFY2(button && button->text() == QString::fromUtf8(text), name);
        }
        for (const char* name :
             {"PageControl1", "PageControl_from_mode", "FromDir_Edit", "Ext_Edit", "OutDir_Memo", "FromFiles_Memo",
              "lvBuckets", "lvObjects", "FileListBox1", "BkName_Edit", "StatusBar1"})
            QVERIFY2(w->findChild<QWidget*>(QLatin1String(name)), name);
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("ObjectListTitle"))->text(),
                 QStringLiteral("バックアップ先バケットのファイル"));
    }

    // A successful test shows the server endpoint in lbl_aws. A refused one sets it to seven
    // dashes, unlike the initial ten, and shows no message box.
    void connectionPanelFollowsTheTest() {
        TfmBkSetupS3* w = m_wizard.get();
        click(w->sb_AWS_Conect);
        QCOMPARE(w->pnl_AWS_Conected->text(), QStringLiteral("AWS接続中"));
        QCOMPARE(w->pnl_AWS_Conected->palette().color(QPalette::Window), QColor(0, 255, 255));
        QCOMPARE(w->lbl_aws->text(), S3TestServer::endpoint());

        storeKeys(QStringLiteral("wrongsecret"));
        click(w->sb_AWS_Conect);
        QCOMPARE(w->pnl_AWS_Conected->text(), QStringLiteral("AWS未接続"));
        QCOMPARE(w->pnl_AWS_Conected->palette().color(QPalette::Window), QColor(192, 192, 192));
        QCOMPARE(w->lbl_aws->text(), QStringLiteral("-------"));
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    // A newcomer without keys is led to them; a refused listing says what failed before the service's reason.
    // Either way the page stays, without the bucket checks' messages on top.
    void targetPageWithoutUsableKeys_data() {
        // The empty-secret row saves no keys; only the connection section is written to the
        // credentials file.
        QTest::addColumn<QString>("secret"); // empty: no keys stored
        QTest::addColumn<QString>("message");
        QTest::newRow("no keys") << QString()
                                 << QStringLiteral("AWS S3 に接続できません。\nアカウント情報が保存されていません。\n"
                                                   "「接続情報設定」でアカウント情報を登録してください");
        QTest::newRow("refused keys") << QStringLiteral("wrongsecret")
                                      << QStringLiteral("バケットの一覧を取得できません\nSignatureDoesNotMatch");
    }

    void targetPageWithoutUsableKeys() {
        QFETCH(QString, secret);
        QFETCH(QString, message);
        if (secret.isEmpty())
            writeFile(credentialsPath(), S3TestServer::connectionSection().toUtf8());
        else
            storeKeys(secret);
        TfmBkSetupS3* w = m_wizard.get();
        w->FromDir_Edit->setText(path("src"));
        click(w->Next_Btn);
        QCOMPARE(w->activePage(), 2);
        w->lbl_BucketName->setText(m_bucket);
        click(w->Next_Btn);
        // Exactly one message is expected, so no bucket-existence message may follow the failed
        // listing. startsWith allows the service's reason to come after the expected text.
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY2(MessageBox::shownTexts().first().startsWith(message), qPrintable(MessageBox::shownTexts().first()));
        QCOMPARE(w->activePage(), 2);
        QCOMPARE(w->pnl_AWS_Conected->text(), QStringLiteral("AWS未接続"));

        // The connection button says the same about missing keys; a refused test shows only in the panel.
        MessageBox::clearShownTexts();
        click(w->sb_AWS_Conect);
        // One message for missing keys, none for refused keys.
        QCOMPARE(MessageBox::shownTexts().size(), secret.isEmpty() ? 1 : 0);

        // Keys stored through the account dialog: the same page goes on.
        storeKeys(QStringLiteral("S3RVER"));
        MessageBox::clearShownTexts();
        // The same "次へ >" on page 2 now moves on to page 3 silently, with no new text recorded.
        click(w->Next_Btn);
        QVERIFY(MessageBox::shownTexts().isEmpty());
        QCOMPARE(w->activePage(), 3);
    }

    // A directory profile through all pages: the bucket list filled by "次へ >", a typed bucket that is not
    // listed refused, a one-character folder not stored.
    void directoryProfile() {
        TfmBkSetupS3* w = m_wizard.get();
        w->FromDir_Edit->setText(path("src"));
        w->Ext_Edit->setText(QStringLiteral(".tmp"));
        w->BkName_Edit->setText(QStringLiteral("クラウド文書"));
        // The next directory chosen through sb_OutDir is src/skip, which is stored as the
        // exclusion list "クラウド文書_OUTDIR".
        FileDialog::setNextDirectory(path("src/skip"));
        click(w->sb_OutDir);
        click(w->Next_Btn);
        QCOMPARE(w->activePage(), 2);
        QCOMPARE(w->statusText(), QStringLiteral("コピー先のディレクトリを指定してください"));

        // Nothing listed yet: "次へ >" lists the buckets first; the typed name exists but is not listed.
        QVERIFY(m_s3->CreateBucket(m_bucket + QStringLiteral("-late")));
        w->lbl_BucketName->setText(m_bucket + QStringLiteral("-unlisted"));
        click(w->Next_Btn);
        // The bucket list was empty before this click; it is filled by the click itself, which is
        // checked before the refused name.
        QVERIFY(rowCaptions(w->lvBuckets).contains(m_bucket));
        QCOMPARE(w->pnl_AWS_Conected->text(), QStringLiteral("AWS接続中"));
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("コピー先のバケット名が存在しません")});
        QCOMPARE(w->activePage(), 2);
        // Letter case counts.
        MessageBox::clearShownTexts();
        // The upper-cased name of a listed bucket is refused, so the comparison with listed names
        // is exact.
        w->lbl_BucketName->setText(m_bucket.toUpper());
        click(w->Next_Btn);
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("コピー先のバケット名が存在しません")});
        MessageBox::clearShownTexts();
        // Typing the source directory as the bucket gives the same-directory message instead of
        // the existence message.
        w->lbl_BucketName->setText(path("src"));
        click(w->Next_Btn);
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("コピー先とコピー元ディレクトリが同じです")});
        MessageBox::clearShownTexts();
        w->lbl_BucketName->clear();
        click(w->Next_Btn);
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("コピー先のディレクトリが未入力です")});

        // Double-clicking a bucket lists its objects and takes its name.
        selectRow(w->lvBuckets, m_bucket);
        // The selected row's name is copied into lbl_BucketName.
        w->lvBucketsDblClick();
        QCOMPARE(w->lbl_BucketName->text(), m_bucket);
        // A one-character folder: the stored definition below has no ">BT_DIR=" part, whereas "bk"
        // in fileListProfile gives ">BT_DIR=bk".
        w->lbl_FolderName->setText(QStringLiteral("f"));
        MessageBox::clearShownTexts();
        click(w->Next_Btn);
        QCOMPARE(w->activePage(), 3);
        click(w->Next_Btn);
        QVERIFY(w->sbOK->isEnabled());
        click(w->sbOK);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QVERIFY(MessageBox::shownTexts().isEmpty());
        QCOMPARE(ProfileNames.last(), QStringLiteral("クラウド文書"));
        // Worked example: source src, bucket m_bucket and extension ".tmp" give
        // "FROM_DIR=<src>>BUCKET=<bucket>>EXT=.tmp", with no folder part.
        QCOMPARE(ini(QStringLiteral("File_Action"), QStringLiteral("ID_02")),
                 QStringLiteral("FROM_DIR=") + path("src") + QStringLiteral(">BUCKET=") + m_bucket +
                     QStringLiteral(">EXT=.tmp"));
        QCOMPARE(nameList(QStringLiteral("クラウド文書_OUTDIR")), QStringList{path("src/skip")});
    }

    void fileListProfile() {
        TfmBkSetupS3* w = m_wizard.get();
        // Tab index 1 is the file-list source; each sb_FromFiles click below adds the preset file.
        w->PageControl_from_mode->setCurrentIndex(1);
        FileDialog::setNextFileName(path("files/one.txt"));
        click(w->sb_FromFiles);
        FileDialog::setNextFileName(path("files/two.txt"));
        click(w->sb_FromFiles);
        walkToTheEnd(w, m_bucket, QStringLiteral("bk"), QStringLiteral("クラウド一覧"));
        // A file-list profile with a bucket that is not listed is not stored.
        w->lbl_BucketName->setText(m_bucket + QStringLiteral("-unlisted"));
        click(w->sbOK);
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("コピー先のバケット名が存在しません")});
        QCOMPARE(ProfileNames.size(), 1);
        w->lbl_BucketName->setText(m_bucket);
        click(w->sbOK);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // A file-list profile stores FROM_FILE in place of a directory; its files go to the
        // "_FILESDIR" list under the profile name.
        QCOMPARE(ini(QStringLiteral("File_Action"), QStringLiteral("ID_02")),
                 QStringLiteral("FROM_DIR=FROM_FILE>BUCKET=") + m_bucket + QStringLiteral(">BT_DIR=bk"));
        QCOMPARE(nameList(QStringLiteral("クラウド一覧_FILESDIR")),
                 (QStringList{path("files/one.txt"), path("files/two.txt")}));
    }

    // The manual upload uses a one-character folder as its key prefix; pictures of the bucket open in the
    // picture window.
    void manualUploadAndPictures() {
        TfmBkSetupS3* w = m_wizard.get();
        // With no file selected, the upload stops at a message.
        click(w->sb_upload);
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("アップロードするファイルが選択されていません")});
        MessageBox::clearShownTexts();

        w->FromDir_Edit->setText(path("src"));
        // QTRY_VERIFY keeps processing events until a.txt appears in the file list or its timeout
        // passes.
        QTRY_VERIFY(w->FileListBox1->entries().contains(QStringLiteral("a.txt")));
        w->FileListBox1Click(path("src/a.txt"));
        QCOMPARE(w->lbl_source_File->text(), path("src/a.txt"));
        click(w->sb_bucket);
        selectRow(w->lvBuckets, m_bucket);
        w->lbl_FolderName->setText(QStringLiteral("m"));
        // The key is the folder, a slash and the file name, giving "m/a.txt", even though a
        // one-character folder is not stored in a profile. The .txt name gives the text/plain
        // content type checked below.
        click(w->sb_upload);
        QVERIFY(MessageBox::shownTexts().isEmpty());
        QVERIFY(rowCaptions(w->lvObjects).contains(QStringLiteral("m/a.txt")));
        S3ObjectProperties properties;
        QVERIFY(m_s3->HeadObject(m_bucket, QStringLiteral("m/a.txt"), properties));
        QCOMPARE(properties.ContentType, QStringLiteral("text/plain"));

        // A 24 by 16 JPEG is uploaded twice under names that differ only in the letter case of the
        // extension.
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::green);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        QVERIFY(m_s3->UploadObject(m_bucket, QStringLiteral("m/p.jpg"), jpeg, {}));
        QVERIFY(m_s3->UploadObject(m_bucket, QStringLiteral("m/p.Jpg"), jpeg, {}));
        // Listing the bucket again brings the two new objects into lvObjects.
        w->lvBucketsDblClick();
        selectRow(w->lvObjects, QStringLiteral("m/p.jpg"));
        w->lvObjectsDblClick();
        QCOMPARE(TfmPicture::instance()->StatusBar1->panelText(1), QStringLiteral("m/p.jpg"));
        QCOMPARE(TfmPicture::instance()->Image1->pixmap().size(), QSize(24, 16));
        // .Jpg is no picture: nothing is shown.
        selectRow(w->lvObjects, QStringLiteral("m/p.Jpg"));
        // The picture window keeps the earlier key in its status panel, so the .Jpg object was not
        // opened.
        w->lvObjectsDblClick();
        QCOMPARE(TfmPicture::instance()->StatusBar1->panelText(1), QStringLiteral("m/p.jpg"));
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }

    void accountButtonOpensTheAccountDialog() {
        // The handler is registered before the click, because the dialog is modal and the click
        // only returns once it closes.
        whenModal<TfmAwsAcount>([](TfmAwsAcount* dialog) {
            QCOMPARE(dialog->objectName(), QStringLiteral("fmAwsAcount"));
            click(dialog->Cancel_Btn);
        });
        click(m_wizard->sb_AcountSetup);
        QVERIFY(!TfmAwsAcount::instance()->isVisible());
    }

    // New and edit from the main window; the double-click opens the viewer on the profile's bucket and folder;
    // profiles made in the wizard run from the command line and their objects are there for another client.
    void mainWindowCommandsAndTheCommandLine() {
        // The test's own wizard is dropped and the settings file removed, so the window starts
        // with no profiles and the two made here take indexes 0 and 1.
        m_wizard.reset();
        QFile::remove(SettingsFile);
        auto window = std::make_unique<TfmFileSave>();

        // A new directory profile and a new file-list profile through the wizard of "クラウド".
        whenModal<TfmBkSetupS3>([this](TfmBkSetupS3* w) {
            QCOMPARE(w->Now_Pro, -1);
            w->PageControl_from_mode->setCurrentIndex(0);
            w->FromDir_Edit->setText(path("src"));
            w->BkName_Edit->setText(QStringLiteral("S3ツリー"));
            FileDialog::setNextDirectory(path("src/skip"));
            click(w->sb_OutDir);
            walkToTheEnd(w, m_bucket, QStringLiteral("tree"), QStringLiteral("S3ツリー"));
            click(w->sbOK);
        });
        // Both the action trigger and N7Click open a new wizard, which Now_Pro -1 confirms.
        window->N7->trigger();
        whenModal<TfmBkSetupS3>([this](TfmBkSetupS3* w) {
            QCOMPARE(w->Now_Pro, -1);
            QCOMPARE(w->activePage(), 1);
            w->PageControl_from_mode->setCurrentIndex(1);
            w->FromFiles_Memo->setLines({path("files/one.txt"), path("files/two.txt")});
            walkToTheEnd(w, m_bucket, QStringLiteral("list"), QStringLiteral("S3一覧"));
            click(w->sbOK);
        });
        window->N7Click();
        QCOMPARE(ProfileNames, (QStringList{QStringLiteral("S3ツリー"), QStringLiteral("S3一覧")}));
        QCOMPARE(window->ckl_ActionName->count(), 2);

        // Edit: the directory profile's fields, then the file-list profile's on its tab.
        window->SetSelectedIndex(0);
        whenModal<TfmBkSetupS3>([this](TfmBkSetupS3* w) {
            QCOMPARE(w->Now_Pro, 0);
            QCOMPARE(w->FromDir_Edit->text(), path("src"));
            QCOMPARE(w->lbl_BucketName->text(), m_bucket);
            QCOMPARE(w->lbl_FolderName->text(), QStringLiteral("tree"));
            QCOMPARE(w->BkName_Edit->text(), QStringLiteral("S3ツリー"));
            QCOMPARE(w->OutDir_Memo->lines(), QStringList{path("src/skip")});
            QCOMPARE(w->PageControl_from_mode->currentIndex(), 0);
            click(w->Cancel_Btn);
        });
        window->Edit1->trigger();
        window->SetSelectedIndex(1);
        whenModal<TfmBkSetupS3>([this](TfmBkSetupS3* w) {
            QCOMPARE(w->Now_Pro, 1);
            QCOMPARE(w->PageControl_from_mode->currentIndex(), 1);
            QCOMPARE(w->FromFiles_Memo->lines(), (QStringList{path("files/one.txt"), path("files/two.txt")}));
            QCOMPARE(w->FromDir_Edit->text(), QString());
            QCOMPARE(w->Ext_Edit->text(), QString());
            // The file-list profile leaves the directory source, extension and exclusion fields
            // empty.
            QVERIFY(w->OutDir_Memo->lines().isEmpty());
            QCOMPARE(w->lbl_BucketName->text(), m_bucket);
            QCOMPARE(w->lbl_FolderName->text(), QStringLiteral("list"));
            // Stored again under a new folder; its own name is no duplicate.
            w->lbl_FolderName->setText(QStringLiteral("list2"));
            // Puts the wizard back on page 1 so that walkToTheEnd's first "次へ >" lands on page 2.
            w->RE_ActiveSheet(1);
            // Saving under the profile's own name "S3一覧" is accepted while editing it.
            walkToTheEnd(w, m_bucket, QStringLiteral("list2"), QStringLiteral("S3一覧"));
            click(w->sbOK);
        });
        window->Edit1Click();
        QCOMPARE(ProfileDefinitions.value(1),
                 QStringLiteral("FROM_DIR=FROM_FILE>BUCKET=") + m_bucket + QStringLiteral(">BT_DIR=list2"));

        // The profiles run from the command line; another S3 client finds their objects.
        const QString folder = m_config.path() + QStringLiteral("/Mirudo/hozamo");
        QVERIFY(QDir().mkpath(folder));
        const std::pair<QString, QString> copies[] = {{SettingsFile, QStringLiteral("/hozamo.ini")},
                                                      {credentialsPath(), QStringLiteral("/amazon_Security.ini")}};
        for (const auto& [from, to] : copies) {
            QFile::remove(folder + to);
            QVERIFY(QFile::copy(from, folder + to));
        }
        // Each profile runs by name with "--run" and must exit with 0; its error output is the
        // failure text.
        for (const QString& name : {QStringLiteral("S3ツリー"), QStringLiteral("S3一覧")}) {
            const ProgramResult run = runProgram(m_config.path(), {QStringLiteral("--run"), name});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        }
        // The directory profile uploads under "tree/" but leaves out src/skip, and the edited
        // file-list profile uploads under "list2/".
        const QStringList keys = keysSeenByAnotherClient(m_bucket);
        for (const char* key : {"tree/a.txt", "list2/one.txt", "list2/two.txt"})
            QVERIFY2(keys.contains(QLatin1String(key)), qPrintable(keys.join(u',')));
        QVERIFY(!keys.contains(QStringLiteral("tree/skip/b.txt")));

        // The double-click: the viewer on the profile's bucket and folder, the folders of the bucket to choose.
        window->SetSelectedIndex(0);
        // The listing runs after the double-click returns, so the checks wait until isListing is
        // false.
        window->ckl_ActionNameDblClick();
        QTRY_VERIFY(!TfmS3data::instance()->isListing());
        TfmS3data* viewer = TfmS3data::instance();
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->lbl_BucketName->text(), m_bucket);
        QCOMPARE(viewer->Combo_FolderName->currentText(), QStringLiteral("tree"));
        QVERIFY(viewer->dir_CheckBox->isChecked());
        // The folder combo is expected to hold two entries, with "list2" at index 1, while the
        // viewer opens on the profile's folder "tree".
        QCOMPARE(viewer->Combo_FolderName->count(), 2);
        QCOMPARE(viewer->Combo_FolderName->itemText(1), QStringLiteral("list2"));
        QCOMPARE(rowCaptions(viewer->lvObjects), QStringList{QStringLiteral("tree/a.txt")});
        viewer->hide();

        // An on-premises profile: nothing happens.
        ProfileNames.append(QStringLiteral("ローカル"));
        ProfileDefinitions.append(QStringLiteral("FROM_DIR=") + path("src") + QStringLiteral(">TO_DIR=") + path("d"));
        WriteIdNameList(QStringLiteral("File_Action"), 200, ProfileDefinitions, ProfileNames);
        window->LoadProfileList();
        window->SetSelectedIndex(2);
        window->ckl_ActionNameDblClick();
        QTRY_VERIFY(!TfmS3data::instance()->isListing());
        // Double-clicking a profile without a bucket neither shows the viewer nor records a
        // message.
        QVERIFY(!viewer->isVisible());
        QVERIFY(MessageBox::shownTexts().isEmpty());
    }
};

// Runs the private slots in declaration order, so tests after manualUploadAndPictures see the
// objects it left in the shared bucket. The moc include is needed because Q_OBJECT is declared in
// this .cpp.
QTEST_MAIN(TestBkSetupS3)
#include "tst_bksetups3.moc"
