#pragma once

#include "cloud/S3ConnectionInfo.h"
#include "cloud/S3StorageService.h"
#include "settings/SettingsKeys.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class RunHost;

// The five texts the account dialog shows: the keys in plain, the owner key, and the two keys as stored.
struct TCredentialTexts {
    QString AccessKey;
    QString SecretAccessKey;
    QString SecretOnerKey;
    QString StoredAccessKey;
    QString StoredSecretAccessKey;
};

// The parameters of the two update services. Paths are joined with "/"; the three file names must be bare
// names (no folder).
struct TAppUpdateParams {
    qintptr tgHandle = 0;    // the window that owns the started tool (unused on this platform)
    QString tgAPP;           // file name of the program
    QString tgToolAPP;       // file name of the update tool
    QString tgAPPDir;        // the installed directory
    QString sorceAPPDir;     // where fetched files are placed; the distribution directory of the local update
    QString tgNote;          // file name of the release note
    bool CK_KAKUNIN = false; // also report when no update is needed
    // The executable whose date decides whether an update is needed; empty: the running program.
    QString RunningExecutable;
    // The version a release must be newer than; empty: this program's own version.
    QString RunningVersion;
};

// The data module: the program's one shared S3 connection and its credentials file. Created at start, before
// the main window, and kept until the program ends; every user of the connection reads s3Service_1.
// It shows nothing itself: callers report its results (and its AppErrors) in their own way.
class TdmAws {
public:
    TdmAws();
    ~TdmAws();
    TdmAws(const TdmAws&) = delete;
    TdmAws& operator=(const TdmAws&) = delete;

    // The credentials file every caller passes.
    static inline const QString kCredentialsFileName = Ini::CredentialsFileName;
    // SettingsFolder + "/" + the file name.
    static QString CredentialsFile(const QString& qIniName);

    // Settings of the connection; account name and key are filled at connect time and stay set after
    // the client is dropped.
    S3ConnectionInfo AmazonConnectionInfo1;
    // The shared client, or none while not connected.
    std::unique_ptr<S3StorageService> s3Service_1;

    // Reads the credentials file and builds a new client on its keys (no request is sent). False, leaving
    // any earlier client in place, when the file holds no keys or, scrambled, no owner key to unscramble them.
    bool CONECT_S3Service(bool ck_encord, const QString& qIniName);
    // Writes the three keys, the first two scrambled with the owner key, in one atomic replace of the file
    // (mode 0600) under the file's write lock. Throws AppError when the owner key is empty, has blanks at its
    // ends or control codes, or the file cannot be written.
    bool CONECT_S3Service_Save(const QString& qIniName, const QString& tgAccessKey, const QString& tgSecretAccessKey,
                               const QString& tgSecretOnerKey);
    // Connects with the given keys (an empty one keeps the current setting) and lists the buckets. True with
    // qEndPoint = the storage endpoint; false with qEndPoint = the service's refusal.
    bool CONECT_S3Service_Check(const QString& qAccessKey, const QString& qSecretAccessKey, QString& qEndPoint);
    // After keys were tested and not saved: drops the client built on them and puts back the account name and
    // key set before, so that the next user connects with the stored keys again.
    void ForgetTestedKeys(const QString& accountName, const QString& accountKey);
    // Frees the shared client; with ck_nil the next user connects anew.
    void Free_S3Service(bool ck_nil);
    void DataModuleDestroy();
    // The keys for the account dialog. With ck_encord false the stored texts come back empty.
    TCredentialTexts ReadCredentials(bool ck_encord, const QString& qIniName) const;

    // Applies the credentials file's [connection] section (Endpoint, Protocol, Region, PathStyle, CaFile) over
    // the defaults. Throws AppError for a value it cannot use.
    void LoadConnectionSettings(const QString& qIniName);
    // The same for another client: the section's values over the given defaults (a missing Endpoint follows
    // the Region, or is the defaults' endpoint when the region is the defaults' own). Keys are kept.
    static void ApplyConnectionSettings(S3ConnectionInfo& connection, const QString& qIniName,
                                        const S3ConnectionInfo& defaults);

    // ---- Services for a host program (the program's own windows do not call them) --------------------
    // The bucket the updates come from; each file under its bare name, with its signed manifest as
    // <name>.manifest and <name>.manifest.sig.
    QString UpdateBucket = QStringLiteral("mirudo-update");
    // Uploads qFromfile as S3BucketDir + "/" + qBKName, streamed from the file. True when stored; false
    // when the service refused it (its reason in the progress log). Drops the shared client at the end.
    bool Upload_S3Object(RunHost& host, const QString& S3BucketName, const QString& S3BucketDir,
                         const QString& qFromfile, const QString& qBKName);
    // Uploads qfromDir/qBKName when it is newer than its copy in the bucket: 1 uploaded, 2 already up to
    // date, 3 local file missing, 4 not connected. A refused upload throws AppError after the clean-up.
    int Cloud_BackUp(RunHost& host, const QString& S3BucketName, const QString& S3BucketDir, const QString& qfromDir,
                     const QString& qBKName);
    // Fetches the INI file tgBucketDir + "/" + tgINI into Local_INI_Path and reads one value; empty when the
    // file or the key is missing (a missing file is reported when CK_MESSE).
    QString GET_Cloud_INI_Val(RunHost& host, bool CK_MESSE, const QString& tgINI, const QString& tgBucketName,
                              const QString& tgBucketDir, const QString& Local_INI_Path, const QString& tgSection,
                              const QString& tgItem);
    // Update checks from UpdateBucket or from the distribution directory. True when the check ran to its end.
    bool Cloud_APP_UPDATE(RunHost& host, const TAppUpdateParams& params);
    bool Local_APP_UPDATE(RunHost& host, const TAppUpdateParams& params);

    // How an accepted update starts the update tool (detached) and ends this program; tests record them.
    std::function<bool(const QString& program, const QStringList& arguments)> StartUpdateTool;
    std::function<void()> EndProgram;
    // The pause after "データは最新です" of Cloud_BackUp.
    int UpToDatePauseMs = 2000;

private:
    void replaceService();
    bool runAppUpdate(RunHost& host, const TAppUpdateParams& params, bool fromCloud);
};

// Lines a failed update leaves for the host to show.
extern QStringList ServiceMessages;

// The data module of this process (the first one created), or none.
extern TdmAws* dmAws;
