// The data module's services for a host program: single uploads, a backup of one file, a value from an
// INI file in a bucket, and the two update checks.

#include "cloud/File64Utils.h"
#include "cloud/S3Time.h"
#include "cloud/TdmAws.h"
#include "cloud/UpdateManifest.h"
#include "cloud/UpdateSignature.h"
#include "engine/CopyPrimitives.h"
#include "engine/FileTime.h"
#include "engine/RunHost.h"
#include "platform/FileStatus.h"
#include "settings/AppError.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "ui/SmallHelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

// Messages for the host; runAppUpdate adds kServiceFailure here when a std::exception ends an
// update.
QStringList ServiceMessages;

namespace {

// Metadata sent with both uploads in this file.
const QStringList kTextMetadata{QStringLiteral("Content-type=text/plain")};
// The display format of ServiceDate; its first ten characters, the date part, also name the dated
// copy of the note.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH-mm-ss");
const QString kSaving = QStringLiteral("現在...データベースをクラウドに保存しています");
const QString kSaved = QStringLiteral("現在...データベースのクラウド保存を完了しました");
const QString kServiceFailure = QStringLiteral("環境設定でエリアス及びディレクトリを再設定して下さい");
const QString kToolQuestion = QStringLiteral("アップデートツールが更新されています。当システムも更新しますか？");

// Drops the shared client when the service ends, also by an error.
class ClientRelease {
public:
    // Frees the shared client on destruction, whether or not it existed before the service began.
    explicit ClientRelease(TdmAws& dm) : m_dm(dm) {}
    ~ClientRelease() { m_dm.Free_S3Service(true); }

private:
    TdmAws& m_dm;
};

// An empty folder gives the name alone, and a folder ending in "/" gets no second slash: "app" and
// "a.exe" give "app/a.exe".
QString joinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// A date as the services compare and show it. The day counts 0, 1.0 and -1.0 stand for "not there".
struct ServiceDate {
    FileTimeNs time = kNoFileTime;
    QDateTime shown;

    QString text() const { return shown.toString(kDateFormat); }
    // Only time orders dates; shown is for the messages.
    bool operator<(const ServiceDate& other) const { return time < other.time; }
};

// days -1, 0 and 1 give the times kNoFileTime + 1, + 2 and + 3, so a missing date ranked as -1 is
// below one ranked as 0, and that one below 1.
ServiceDate dayCount(int days) {
    const QDateTime t(QDate(1899, 12, 30).addDays(days), QTime(0, 0));
    // Kept below every real time, whatever the time zone made of the old date.
    return {kNoFileTime + 1 + days + 1, t};
}

// The file's modification time at full precision, or none when it does not exist.
std::optional<ServiceDate> fileDate(const QString& path) {
    platform::FileStatus status;
    if (platform::readStatus(path, status, platform::StatusField::Type | platform::StatusField::Modified) != 0 ||
        status.type != platform::FileType::Regular)
        return std::nullopt;
    const FileTimeNs time = status.modified;
    return ServiceDate{time, dateTimeFromFileTime(time)};
}

// An object the service gives no valid date for ranks as day count 0.
ServiceDate objectDate(S3StorageService* service, const QString& bucket, const QString& name) {
    const QDateTime t = GetObjectDate(service, bucket, name);
    if (!t.isValid())
        return dayCount(0);
    return {fileTimeFromDateTime(t), t};
}

// A key in the settings file, after trimming, replaces the built-in one; a blank one falls back to
// it.
QString updatePublicKey() {
    const QString configured = readIniString(Ini::UPDATE::Section, Ini::UPDATE::PublicKey).trimmed();
    return configured.isEmpty() ? BuiltInUpdatePublicKey() : configured;
}

// A release's signed manifest, checked against the version in use. Refused: reported, and the update ends.
enum class Offer { Refused, NotNewer, Newer };

// Defaults to Refused, so a bare {} return reports a refusal.
struct ReleaseCheck {
    Offer offer = Offer::Refused;
    UpdateManifest manifest;
};

// Reads and verifies the signed manifest beside file against the name; Newer needs the manifest's
// version to compare above runningVersion, so an equal version is NotNewer.
ReleaseCheck checkRelease(RunHost& host, const QString& file, const QString& name, const QString& publicKey,
                          const QString& runningVersion) {
    const QString manifestFile = UpdateManifestFile(file);
    const ManifestCheck check = ReadSignedManifest(manifestFile, publicKey, name);
    if (!check.valid) {
        host.ShowMessage(SignatureRefusedText(manifestFile, {false, check.reason}));
        return {};
    }
    const Offer offer = CompareVersions(check.manifest.version, runningVersion) > 0 ? Offer::Newer : Offer::NotNewer;
    return {offer, check.manifest};
}

// The file itself against its manifest; a file that differs is reported and left unused.
bool matchesManifest(RunHost& host, const QString& file, const UpdateManifest& manifest) {
    const QString mismatch = ManifestMismatchOfFile(file, manifest);
    if (!mismatch.isEmpty())
        host.ShowMessage(SignatureRefusedText(file, {false, mismatch}));
    return mismatch.isEmpty();
}

// The manifest of name and its signature from the bucket into folder; stale copies go first, so a missing
// object is never mistaken for the one fetched last time.
void fetchManifest(S3StorageService* service, const QString& bucket, const QString& name, const QString& folder) {
    const QString local = UpdateManifestFile(joinPath(folder, name));
    QFile::remove(local);
    QFile::remove(UpdateSignatureFile(local));
    DownloadObjectToFile(service, bucket, UpdateManifestFile(name), local);
    DownloadObjectToFile(service, bucket, UpdateSignatureFile(UpdateManifestFile(name)), UpdateSignatureFile(local));
}

// Decodes UTF-8, turns CRLF into LF and drops the empty piece after a final newline: "a\r\nb\r\n"
// gives "a" and "b". Throws AppError when the file cannot be opened.
QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("%1 を開けません\r\n%2").arg(path, file.errorString()));
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// QSaveFile replaces the file only on commit, so a failed write leaves the old one; every line
// ends in LF.
void writeLines(const QString& path, const QStringList& lines) {
    QSaveFile file(path);
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("%1 に書き込めません\r\n%2").arg(path, file.errorString()));
}

} // namespace

// Connects only when there is no client, yet drops the client on every exit. A refused upload is
// shown through the progress text and gives false; no connection throws.
bool TdmAws::Upload_S3Object(RunHost& host, const QString& S3BucketName, const QString& S3BucketDir,
                             const QString& qFromfile, const QString& qBKName) {
    ClientRelease release(*this);
    if (!s3Service_1)
        CONECT_S3Service(true, kCredentialsFileName);
    if (!s3Service_1)
        throw AppError(QStringLiteral("サーバーに接続できませんでした(dmAws.CONECT_S3Service=False)"));
    // The slash stays when the folder is empty: such a key starts with "/".
    const QString key = S3BucketDir + QLatin1Char('/') + qBKName;
    host.UpdateProgress(50, kSaving, QString());
    S3ResponseInfo refusal;
    if (!s3Service_1->UploadFile(S3BucketName, key, qFromfile, kTextMetadata, &refusal)) {
        host.UpdateProgress(100, qFromfile + QStringLiteral(" をアップロードできません: ") + refusal.StatusMessage,
                            QString());
        return false;
    }
    host.UpdateProgress(100, kSaved, QString());
    return true;
}

// Uploads one file when it is newer than its object and returns a code: 4 no connection, 3 no
// local file, 2 up to date, 1 uploaded. A refused upload throws.
int TdmAws::Cloud_BackUp(RunHost& host, const QString& S3BucketName, const QString& S3BucketDir,
                         const QString& qfromDir, const QString& qBKName) {
    host.ShowProgress(QStringLiteral("クラウドに接続しています"), int(RunHost::ProgressClip::FindFile));
    host.UpdateProgress(10, QStringLiteral("現在...クラウドサーバーに接続中"), QString());
    QStringList names;
    QStringList dates;
    // Declared before the connection, so the busy cursor, the progress and the client are undone
    // on every return and on a throw.
    struct CleanUp {
        TdmAws& dm;
        RunHost& host;
        ~CleanUp() {
            host.SetBusyCursor(false);
            host.HideProgress();
            dm.Free_S3Service(true);
        }
    } cleanUp{*this, host};

    // An existing client is reused; only without one is a connection made.
    const bool connected = s3Service_1 || CONECT_S3Service(true, kCredentialsFileName);
    host.SetBusyCursor(true);
    if (!connected) {
        host.ShowMessage(QStringLiteral("GET_Bucket_FileInfo qConect=False\r\n接続失敗"));
        return 4;
    }
    host.UpdateProgress(20, QStringLiteral("現在...データベースのアップデートを確認しています"), QString());
    // One listing of the whole bucket into names and dates; LookupObjectDate then finds the key in
    // it.
    GET_Bucket_FileInfo(host, s3Service_1.get(), S3BucketName, names, dates);

    const QString file = joinPath(qfromDir, qBKName);
    const QString key = S3BucketDir + QLatin1Char('/') + qBKName;
    const std::optional<ServiceDate> local = fileDate(file);
    if (!local) {
        host.ShowMessage(file + QStringLiteral("　はありません"));
        return 3;
    }
    const QDateTime stored = LookupObjectDate(key, names, dates);
    // An object as new as the file, or newer, counts as up to date.
    if (fileTimeFromDateTime(stored) >= local->time) {
        host.UpdateProgress(100, QStringLiteral("データは最新です\r\n更新の必要はありません"), QString());
        // Keeps the up-to-date message on screen for UpToDatePauseMs while events are still
        // handled, in 20 ms sleeps.
        const QDeadlineTimer pause(UpToDatePauseMs);
        while (!pause.hasExpired()) {
            host.ProcessEvents();
            QThread::msleep(20);
        }
        return 2;
    }
    host.UpdateProgress(50, kSaving, QString());
    S3ResponseInfo refusal;
    // Unlike Upload_S3Object, a refusal here throws.
    if (!s3Service_1->UploadFile(S3BucketName, key, file, kTextMetadata, &refusal))
        throw AppError(file + QStringLiteral(" をアップロードできません: ") + refusal.StatusMessage);
    host.UpdateProgress(100, kSaved, QString());
    return 1;
}

// Downloads the INI object to Local_INI_Path and reads one value from that copy; when the download
// fails it returns an empty string, showing a message only with CK_MESSE.
QString TdmAws::GET_Cloud_INI_Val(RunHost& host, bool CK_MESSE, const QString& tgINI, const QString& tgBucketName,
                                  const QString& tgBucketDir, const QString& Local_INI_Path, const QString& tgSection,
                                  const QString& tgItem) {
    ClientRelease release(*this);
    CONECT_S3Service(true, kCredentialsFileName);
    // The key always has the slash, so an empty tgBucketDir gives a key starting with "/".
    const QString key = tgBucketDir + QLatin1Char('/') + tgINI;
    if (DownloadObjectToFile(s3Service_1.get(), tgBucketName, key, Local_INI_Path))
        return ReadIniFileString(Local_INI_Path, tgSection, tgItem);
    if (CK_MESSE)
        host.ShowMessage(QStringLiteral("情報ファイルがありません\r\n") + tgBucketName + QStringLiteral(">>") +
                         tgBucketDir + QStringLiteral(">>") + tgINI);
    return QString();
}

// The same update as Local_APP_UPDATE, with dates and files taken from the bucket.
bool TdmAws::Cloud_APP_UPDATE(RunHost& host, const TAppUpdateParams& params) {
    return runAppUpdate(host, params, true);
}

// Takes everything from sorceAPPDir instead of the bucket.
bool TdmAws::Local_APP_UPDATE(RunHost& host, const TAppUpdateParams& params) {
    return runAppUpdate(host, params, false);
}

// Checks the names and the key, then the update tool, then the program: each step compares dates
// first and lets the signed manifest decide. Returns false on a refusal, a failed start or an
// exception; a declined offer or a failed download still returns true.
bool TdmAws::runAppUpdate(RunHost& host, const TAppUpdateParams& params, bool fromCloud) {
    host.ShowProgress(QStringLiteral("システムのアップデートを確認しています"), int(RunHost::ProgressClip::FindFile));
    // Names from the host are names in the two folders and keys in the bucket, never paths.
    for (const QString& name : {params.tgAPP, params.tgToolAPP, params.tgNote}) {
        // IsBareFileName must accept each of the three before anything else happens.
        if (!IsBareFileName(name)) {
            host.ShowMessage(
                QStringLiteral("%1\r\nはファイル名として使えません(フォルダを含まない名前を指定して下さい)").arg(name));
            return false;
        }
    }
    // Without a key nothing could be checked: said before anything is fetched.
    const QString publicKey = updatePublicKey();
    const QString keyProblem = UpdatePublicKeyProblem(publicKey);
    if (!keyProblem.isEmpty()) {
        host.ShowMessage(QStringLiteral("アップデートは設定されていません\r\n") + keyProblem +
                         QStringLiteral("(設定ファイルの [UPDATE] PublicKey)"));
        return false;
    }
    // A host may give its own version; otherwise the build's HOZAMO_VERSION is compared.
    const QString runningVersion =
        params.RunningVersion.isEmpty() ? QStringLiteral(HOZAMO_VERSION) : params.RunningVersion;

    const QString sourceTool = joinPath(params.sorceAPPDir, params.tgToolAPP);
    const QString installedTool = joinPath(params.tgAPPDir, params.tgToolAPP);
    const QString sourceProgram = joinPath(params.sorceAPPDir, params.tgAPP);
    const QString installedProgram = joinPath(params.tgAPPDir, params.tgAPP);
    const QString sourceNote = joinPath(params.sorceAPPDir, params.tgNote);

    // The cloud check connects anew and drops the client when it ends; the local one leaves it alone.
    std::optional<ClientRelease> release;
    S3StorageService* service = nullptr;
    if (fromCloud) {
        host.UpdateProgress(20, QStringLiteral("現在...サーバーに接続中"), QString());
        release.emplace(*this);
        if (!CONECT_S3Service(true, kCredentialsFileName))
            host.ShowMessage(QStringLiteral("サーバーに接続できませんでした(dmAws.CONECT_S3Service=False)"));
        service = s3Service_1.get();
    } else {
        host.UpdateProgress(20, QStringLiteral("現在...サーバーに接続中(オンプレミス)"), QString());
    }

    // The update tool. A tool not newer than this program is the one it came with, or an older one: it is
    // not offered.
    bool toolNewer = false;
    // Cloud: the tool is newer when its object is later than the copy in sorceAPPDir. A missing
    // copy ranks as day count 1, above an object with no date (0), so when neither is there the
    // result is false, and any dated object beats a missing copy.
    if (fromCloud) {
        const ServiceDate published = objectDate(service, UpdateBucket, params.tgToolAPP);
        const ServiceDate fetched = fileDate(sourceTool).value_or(dayCount(1));
        toolNewer = fetched < published;
    } else {
        // Local: an installed tool that is missing is reported and ranks as day count 1, so any
        // existing source tool counts as newer; without a source tool nothing is offered.
        const std::optional<ServiceDate> source = fileDate(sourceTool);
        std::optional<ServiceDate> installed = fileDate(installedTool);
        if (!installed)
            host.ShowMessage(installedTool + QStringLiteral("\r\n") + QStringLiteral("がありません"));
        toolNewer = source.has_value() && installed.value_or(dayCount(1)) < *source;
    }
    if (toolNewer) {
        // Only the cloud update fetches the manifest; the local one expects it already beside the
        // tool in sorceAPPDir.
        if (fromCloud)
            fetchManifest(service, UpdateBucket, params.tgToolAPP, params.sorceAPPDir);
        const ReleaseCheck tool = checkRelease(host, sourceTool, params.tgToolAPP, publicKey, runningVersion);
        if (tool.offer == Offer::Refused)
            return false;
        // A tool whose manifest version is not newer is passed over without a message, and the
        // program step goes on.
        if (tool.offer == Offer::Newer && host.AskYesNo(kToolQuestion) == RunHost::Answer::Yes) {
            // Locally the tool is already in sorceAPPDir; in the cloud a failed download skips the
            // tool without a message.
            const bool fetched =
                !fromCloud || DownloadObjectToFile(service, UpdateBucket, params.tgToolAPP, sourceTool);
            if (fetched) {
                if (!matchesManifest(host, sourceTool, tool.manifest))
                    return false;
                // The installed tool keeps its permission bits; a new one becomes executable.
                const QFileDevice::Permissions permissions = QFileInfo::exists(installedTool)
                                                                 ? QFile::permissions(installedTool)
                                                                 : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                                       QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                                       QFileDevice::ExeOther;
                // The tool is copied into tgAPPDir; a false result shows a failure message, an
                // AppError asks for the copy by hand, and in neither case does the program step
                // stop.
                try {
                    if (!CopyFileBuffered(host, sourceTool, params.tgAPPDir, FileSizeOf(sourceTool)))
                        host.ShowMessage(QStringLiteral("アップデートに失敗しました"));
                    else
                        QFile::setPermissions(installedTool, permissions);
                } catch (const AppError&) {
                    host.ShowMessage(
                        QStringLiteral("管理者権限で許可されていませんので、手作業で\r\nダウンロード済の　") +
                        sourceTool + QStringLiteral("　を ") + QStringLiteral("\r\n") + installedTool +
                        QStringLiteral("に上書きして下さい"));
                }
            }
        }
    }

    host.UpdateProgress(60, QStringLiteral("システムの更新情報を取得中"), QString());
    // A missing source program ranks as day count -1, below a missing running file's 0, so locally
    // no update is offered without a source; a missing object in the cloud ranks as 0.
    const ServiceDate published =
        fromCloud ? objectDate(service, UpdateBucket, params.tgAPP) : fileDate(sourceProgram).value_or(dayCount(-1));
    const QString D1 = published.text();
    host.UpdateProgress(70, QStringLiteral("当システムの更新日＝") + D1, QString());
    // RunningExecutable lets a host name the file whose date stands for the installed program.
    const QString running =
        params.RunningExecutable.isEmpty() ? QCoreApplication::applicationFilePath() : params.RunningExecutable;
    const ServiceDate current = fileDate(running).value_or(dayCount(0));
    const QString D2 = current.text();
    host.UpdateProgress(80, QStringLiteral("当PCのシステム更新日＝") + D2, QString());
    // Needed only when the running file is strictly older than what was published.
    const bool needed = current < published;
    if (!needed)
        host.UpdateProgress(90, QStringLiteral("システム更新の必要はありません") + D1, QString());
    const ServiceDate noteDate =
        fromCloud ? objectDate(service, UpdateBucket, params.tgNote) : fileDate(sourceNote).value_or(dayCount(-1));
    // The note's copy is named by the date part of noteDate, as "yyyy-MM-dd_" plus the note's
    // name, in sorceAPPDir.
    const QString datedNote = joinPath(params.sorceAPPDir, noteDate.text().left(10) + QLatin1Char('_') + params.tgNote);

    // Any std::exception below ends the update with false and adds kServiceFailure to
    // ServiceMessages.
    try {
        if (needed) {
            // The dates only say that something was published; its signed version decides.
            if (fromCloud)
                fetchManifest(service, UpdateBucket, params.tgAPP, params.sorceAPPDir);
            const ReleaseCheck program = checkRelease(host, sourceProgram, params.tgAPP, publicKey, runningVersion);
            if (program.offer == Offer::Refused)
                return false;
            // A newer file date with a manifest version not above the running one is reported and
            // ends the update.
            if (program.offer == Offer::NotNewer) {
                host.ShowMessage(VersionNotNewerText(params.tgAPP, program.manifest.version, runningVersion));
                return false;
            }
            QStringList note;
            // The note is optional: without it the question has no notice lines; with it, a dated
            // copy is written before asking.
            const bool haveNote = fromCloud ? DownloadObjectToFile(service, UpdateBucket, params.tgNote, sourceNote)
                                            : QFileInfo(sourceNote).isFile();
            if (haveNote) {
                note = readLines(sourceNote);
                writeLines(datedNote, note);
            }
            // Versions, with the dates for what they are: when the file was published and when this
            // program was put in place.
            const QString question = QStringLiteral("システムがアップデートされています。更新しますか？\r\n"
                                                    "　配布されたプログラムのバージョン＝") +
                                     program.manifest.version + QStringLiteral("(配布日時＝") + D1 +
                                     QStringLiteral(")\r\n") +
                                     QStringLiteral("コンピュータのプログラムのバージョン＝") + runningVersion +
                                     QStringLiteral("(更新日時＝") + D2 + QStringLiteral(")\r\n") +
                                     QStringLiteral("\r\n") + QStringLiteral("システムアップデートのお知らせ") +
                                     QStringLiteral("\r\n") + note.join(QStringLiteral("\r\n"));
            if (host.AskYesNo(question) == RunHost::Answer::Yes) {
                host.UpdateProgress(30, QStringLiteral("システムをダウンロードしています"),
                                    QStringLiteral("そのままお待ち下さい"));
                // Locally the program is already in sorceAPPDir, so nothing is fetched.
                bool fetched = true;
                if (fromCloud) {
                    fetched = DownloadObjectToFile(service, UpdateBucket, params.tgAPP, sourceProgram);
                    if (!fetched)
                        host.ShowMessage(QStringLiteral("プログラムをダウンロードできませんでした\r\n") +
                                         sourceProgram);
                }
                if (fetched) {
                    // The downloaded or local file must match its manifest before the tool is
                    // started.
                    if (!matchesManifest(host, sourceProgram, program.manifest))
                        return false;
                    // The tool checks the manifest again, against the bytes it puts in place.
                    const QStringList arguments{QStringLiteral("--wait-pid"),
                                                QString::number(QCoreApplication::applicationPid()),
                                                QStringLiteral("--source"),
                                                sourceProgram,
                                                QStringLiteral("--target"),
                                                installedProgram,
                                                QStringLiteral("--manifest"),
                                                UpdateManifestFile(sourceProgram),
                                                QStringLiteral("--installed-version"),
                                                runningVersion,
                                                QStringLiteral("--public-key"),
                                                publicKey};
                    // StartUpdateTool, when set, replaces the detached start.
                    const bool started = StartUpdateTool ? StartUpdateTool(installedTool, arguments)
                                                         : QProcess::startDetached(installedTool, arguments);
                    // If the tool does not start, this program keeps running and the update
                    // returns false.
                    if (!started) {
                        host.ShowMessage(QStringLiteral("アップデートツールを起動できませんでした\r\n") +
                                         installedTool);
                        return false;
                    }
                    // After the tool is started this program ends, through EndProgram when set,
                    // else by quitting the event loop.
                    if (EndProgram)
                        EndProgram();
                    else
                        QCoreApplication::quit();
                }
            }
        } else if (params.CK_KAKUNIN) {
            host.ShowMessage(params.tgAPP + QStringLiteral("＝更新の必要はありません") + QStringLiteral("\r\n") +
                             QStringLiteral("最終更新日：") + D1 + QStringLiteral("\r\n") +
                             QStringLiteral("現在の更新日：") + D2);
        }
    } catch (const std::exception&) {
        ServiceMessages.append(kServiceFailure);
        return false;
    }
    return true;
}
