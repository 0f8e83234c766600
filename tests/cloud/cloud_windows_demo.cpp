// Opens one cloud window in a state worth looking at (scripts/screenshots), or runs the bucket viewer's download
// for bench/download-memory. The program's own settings folder (XDG_CONFIG_HOME) must hold the credentials file.
//   hozamo_cloud_demo seed BUCKET                 a bucket with a few folders, texts and pictures
//   hozamo_cloud_demo put BUCKET KEY FILE         uploads one file (streamed)
//   hozamo_cloud_demo account | picture | viewer BUCKET FOLDER | client BUCKET | wizard PAGE BUCKET SOURCE
//   hozamo_cloud_demo wizard-picture BUCKET       the wizard shown modally, as the main window shows it; a
//                                                 moment later photos/IMG_0002.jpg is opened from its list
//   hozamo_cloud_demo download BUCKET KEY PATH    the viewer's double-click, answered Yes, saved to PATH;
//                                                 prints the peak resident memory
#include "app/GuiMain.h"
#include "cloud/TS3ClientForm.h"
#include "cloud/TdmAws.h"
#include "cloud/TfmAwsAcount.h"
#include "cloud/TfmPicture.h"
#include "cloud/TfmS3data.h"
#include "settings/AppError.h"
#include "settings/SettingsPaths.h"
#include "settings/WindowPlacement.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "wizards/TfmBkSetupS3.h"
#include "wizards/WizardControls.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>

namespace {

QTextStream err(stderr);

// Draws a vertical blue-to-white gradient, a green hill and a yellow sun, then encodes the picture
// as JPEG at quality 85 into memory. The hill's centre sits below the bottom edge so only its top
// shows: for 640x420 the centre is at (213, 560) with radii 320 and 210, so the hill rises to y =
// 350, and the sun is a 42-pixel-radius circle at (480, 105).
QByteArray samplePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(90, 150, 220));
    sky.setColorAt(1, QColor(230, 240, 255));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(70, 120, 60));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(width / 3, height + height / 3), width / 2, height / 2);
    painter.setBrush(QColor(255, 220, 90));
    painter.drawEllipse(QPoint(width * 3 / 4, height / 4), height / 10, height / 10);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// Connects through the credentials file in the settings folder and throws when that fails.
// Otherwise it returns a service built from the connection info the data module filled in, so
// callers only run after a successful connect.
S3StorageService client() {
    TdmAws& dm = *dmAws;
    if (!dm.CONECT_S3Service(true, TdmAws::kCredentialsFileName))
        throw AppError(QStringLiteral("no keys stored"));
    return S3StorageService(dm.AmazonConnectionInfo1);
}

int seed(const QString& bucket) {
    S3StorageService s3(dmAws->AmazonConnectionInfo1);
    S3ResponseInfo info;
    // A 409 (Conflict) answer, as S3 gives for a bucket that already exists, is let through so
    // seeding the same bucket twice goes on to overwrite its objects. Any other failure stops the
    // seed with the server's message.
    if (!s3.CreateBucket(bucket, &info) && info.StatusCode != 409)
        throw AppError(info.StatusMessage);
    const QStringList texts = {QStringLiteral("photos/readme.txt"),   QStringLiteral("docs/報告書_1.txt"),
                               QStringLiteral("docs/報告書_2.txt"),   QStringLiteral("docs/見積書.xlsx"),
                               QStringLiteral("mail/受信_1.eml"),     QStringLiteral("mail/受信_2.eml"),
                               QStringLiteral("old-docs/議事録.txt"), QStringLiteral("backup.log")};
    // Each text object holds its key plus a newline, repeated 40 times. For example "backup.log\n"
    // (11 bytes) becomes 440 bytes. Upload results are not checked.
    for (const QString& key : texts)
        s3.UploadObject(bucket, key, (key + QStringLiteral("\n")).toUtf8().repeated(40), {});
    // The three pictures differ in size and in the case of their extension (.JPG, .jpg, .Jpg).
    s3.UploadObject(bucket, QStringLiteral("photos/IMG_0001.JPG"), samplePicture(640, 420), {});
    s3.UploadObject(bucket, QStringLiteral("photos/IMG_0002.jpg"), samplePicture(320, 240), {});
    s3.UploadObject(bucket, QStringLiteral("photos/IMG_0003.Jpg"), samplePicture(200, 150), {});
    return 0;
}

// The viewer lists in the background: its rows are there once the listing is done.
void waitForListing(TfmS3data* viewer) {
    // The check comes before the loop: a loop started after listingDone had already been sent
    // would never quit. Since the signal arrives through this thread's events, connecting right
    // before exec loses nothing.
    if (!viewer->isListing())
        return;
    QEventLoop loop;
    QObject::connect(viewer, &TfmS3data::listingDone, &loop, &QEventLoop::quit);
    loop.exec();
}

// Reads the Linux process status file and returns the VmHWM figure, which is in kB. For example
// "VmHWM:\t  123456 kB" is cut after the 6-character tag, trimmed, and split on spaces, giving
// 123456. Returns -1 when the file cannot be opened or has no such line.
qint64 peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

// Exit codes: 2 for a missing settings folder or an unknown mode, 1 for an AppError or a download
// that left no file, and 0 otherwise. Window modes return whatever the event loop returns.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PrepareGuiApplication(app);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    // Settings paths must be resolved before the data module is made, since the credentials file
    // is looked up in that folder.
    if (!resolveSettingsPaths()) {
        err << "settings folder missing" << Qt::endl;
        return 2;
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        initDefaultPlacementRect(screen->geometry().width(), screen->geometry().height());
    // The data module lives for all of main, and every mode below goes through dmAws.
    TdmAws dataModule;
    try {
        if (mode == QLatin1String("seed")) {
            // Called only to connect and fill AmazonConnectionInfo1, which seed reads; its
            // returned service is dropped.
            client();
            return seed(args.value(2));
        }
        if (mode == QLatin1String("put")) {
            S3StorageService s3 = client();
            S3ResponseInfo info;
            s3.CreateBucket(args.value(2), &info);
            if (!s3.UploadFile(args.value(2), args.value(3), args.value(4), {}, &info))
                throw AppError(info.StatusMessage);
            return 0;
        }
        if (mode == QLatin1String("download")) {
            // In test mode the question is answered without a window, and the save dialog returns
            // PATH (argument 4) as the chosen file.
            MessageBox::setTestMode(true); // the question answered Yes
            FileDialog::setTestMode(true);
            FileDialog::setNextFileName(args.value(4));
            TfmS3data* viewer = TfmS3data::instance();
            viewer->VIEW_PUCKET_DATA(args.value(2), QString(), false);
            waitForListing(viewer);
            // KEY must match the text of column 0 exactly. Otherwise the run fails with "no
            // object".
            const auto rows = viewer->lvObjects->findItems(args.value(3), Qt::MatchExactly, 0);
            if (rows.isEmpty())
                throw AppError(QStringLiteral("no object ") + args.value(3));
            viewer->lvObjects->setCurrentItem(rows.first());
            QElapsedTimer timer;
            timer.start();
            // The timer spans only the double-click handler, so the reported time is the download
            // and save alone. For example 2500 ms prints as "seconds 2.5".
            viewer->lvObjectsDblClick();
            const qint64 ms = timer.elapsed();
            QTextStream(stdout) << "bytes " << QFile(args.value(4)).size() << " seconds " << ms / 1000.0
                                << " peak_rss_kib " << peakResidentKiB() << Qt::endl;
            // Newlines in each shown message are turned into spaces so every message stays on one
            // output line.
            for (const QString& text : MessageBox::shownTexts())
                QTextStream(stdout) << "shown: " << QString(text).replace(u'\n', u' ') << Qt::endl;
            // The exit status depends only on whether the file exists.
            return QFile::exists(args.value(4)) ? 0 : 1;
        }

        // Window modes: the window stays up until the screenshot script ends the program.
        QTimer::singleShot(60000, &app, &QCoreApplication::quit);
        if (mode == QLatin1String("account")) {
            TfmAwsAcount* dialog = TfmAwsAcount::instance();
            dialog->sb_ReadIniClick();
            dialog->show();
        } else if (mode == QLatin1String("picture")) {
            TfmPicture::instance()->ShowPicture(QStringLiteral("photos/IMG_0001.JPG"), samplePicture(640, 420));
        } else if (mode == QLatin1String("viewer")) {
            TfmS3data* viewer = TfmS3data::instance();
            viewer->show();
            viewer->Combo_FolderName->addItems({QStringLiteral("docs"), QStringLiteral("photos")});
            // The folder filter is on only when a FOLDER argument was given.
            viewer->VIEW_PUCKET_DATA(args.value(2), args.value(3), !args.value(3).isEmpty());
            waitForListing(viewer);
            // Selects the second row, when there are at least two, so the shot shows a selection.
            if (viewer->lvObjects->topLevelItemCount() > 1)
                viewer->lvObjects->setCurrentItem(viewer->lvObjects->topLevelItem(1));
        } else if (mode == QLatin1String("client")) {
            TS3ClientForm* form = TS3ClientForm::instance();
            form->show();
            // The chain is: list the buckets, open the named one, then open photos/IMG_0002.jpg
            // from it. Each step is skipped when its row is missing.
            form->btnListBucketsClick();
            const auto rows = form->lvBuckets->findItems(args.value(2), Qt::MatchExactly, 0);
            if (!rows.isEmpty()) {
                form->lvBuckets->setCurrentItem(rows.first());
                form->lvBucketsDblClick();
                const auto pictures =
                    form->lvObjects->findItems(QStringLiteral("photos/IMG_0002.jpg"), Qt::MatchExactly, 0);
                if (!pictures.isEmpty()) {
                    form->lvObjects->setCurrentItem(pictures.first());
                    form->lvObjectsDblClick();
                }
            }
        } else if (mode == QLatin1String("wizard")) {
            // The fields are filled before show. RE_ActiveSheet then opens the page given as PAGE;
            // text that is not a number converts to 0.
            auto* wizard = new TfmBkSetupS3;
            wizard->FromDir_Edit->setText(args.value(4));
            wizard->Ext_Edit->setText(QStringLiteral(".tmp,~$"));
            wizard->BkName_Edit->setText(QStringLiteral("写真_S3"));
            wizard->lbl_BucketName->setText(args.value(3));
            wizard->lbl_FolderName->setText(QStringLiteral("photos"));
            wizard->show();
            wizard->sb_bucketClick();
            const auto rows = wizard->lvBuckets->findItems(args.value(3), Qt::MatchExactly, 0);
            if (!rows.isEmpty()) {
                wizard->lvBuckets->setCurrentItem(rows.first());
                wizard->lvBucketsDblClick();
            }
            wizard->RE_ActiveSheet(args.value(2).toInt());
        } else if (mode == QLatin1String("wizard-picture")) {
            auto* wizard = new TfmBkSetupS3;
            // Unlike the "wizard" mode, a missing bucket here ends the run with an error.
            wizard->RE_ActiveSheet(2);
            wizard->sb_bucketClick();
            const auto rows = wizard->lvBuckets->findItems(args.value(2), Qt::MatchExactly, 0);
            if (rows.isEmpty())
                throw AppError(QStringLiteral("no bucket ") + args.value(2));
            wizard->lvBuckets->setCurrentItem(rows.first());
            wizard->lvBucketsDblClick();
            // The delay lets the object list fill before the picture row is looked up. With the
            // wizard as the timer's context, the call is dropped if the wizard is gone first.
            QTimer::singleShot(1500, wizard, [wizard] {
                const auto pictures =
                    wizard->lvObjects->findItems(QStringLiteral("photos/IMG_0002.jpg"), Qt::MatchExactly, 0);
                if (pictures.isEmpty())
                    return;
                wizard->lvObjects->setCurrentItem(pictures.first());
                wizard->lvObjectsDblClick();
            });
            // Rejecting after a minute ends the modal exec, and main then returns 0.
            QTimer::singleShot(60000, wizard, &QDialog::reject);
            wizard->exec();
            return 0;
        } else {
            err << "unknown mode " << mode << Qt::endl;
            return 2;
        }
        // Only the non-modal window modes reach the application's event loop.
        return app.exec();
    } catch (const AppError& error) {
        err << error.text() << Qt::endl;
        return 1;
    }
}
