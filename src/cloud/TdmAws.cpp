#include "cloud/TdmAws.h"

#include "cloud/CredentialScramble.h"
#include "settings/AppError.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <exception>

TdmAws* dmAws = nullptr;

namespace {

// The owner key is stored as typed: it must come back unchanged from the UTF-8 file and the INI reader.
bool storable(const QString& text) {
    if (QString::fromUtf8(text.toUtf8()) != text || text.trimmed() != text)
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// The client adds the file to its trust store as PEM; anything else would only fail at the first request.
bool holdsCertificate(const QString& path) {
    BIO* bio = BIO_new_file(QFile::encodeName(path).constData(), "r");
    X509* certificate = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    const bool found = certificate != nullptr;
    X509_free(certificate);
    BIO_free(bio);
    ERR_clear_error();
    return found;
}

} // namespace

TdmAws::TdmAws() {
    if (!dmAws)
        dmAws = this;
}

TdmAws::~TdmAws() {
    DataModuleDestroy();
    if (dmAws == this)
        dmAws = nullptr;
}

QString TdmAws::CredentialsFile(const QString& qIniName) {
    return QDir(SettingsFolder).filePath(qIniName);
}

void TdmAws::LoadConnectionSettings(const QString& qIniName) {
    ApplyConnectionSettings(AmazonConnectionInfo1, qIniName, S3ConnectionInfo());
}

void TdmAws::ApplyConnectionSettings(S3ConnectionInfo& c, const QString& qIniName, const S3ConnectionInfo& defaults) {
    const IniFile ini(CredentialsFile(qIniName));
    const QString where = qIniName + QStringLiteral(" の [connection] ");

    c.Region = ini.readString(Ini::connection::Section, Ini::connection::Region, defaults.Region).trimmed();
    if (c.Region.isEmpty())
        c.Region = defaults.Region;
    // A request signed for a region must go to that region's endpoint.
    c.Endpoint = ini.readString(Ini::connection::Section, Ini::connection::Endpoint).trimmed();
    if (c.Endpoint.isEmpty())
        c.Endpoint =
            c.Region == defaults.Region ? defaults.Endpoint : S3ConnectionInfo::DefaultEndpointForRegion(c.Region);
    if (c.Endpoint.contains(QLatin1Char('/')) || c.Endpoint.contains(QLatin1Char(' ')))
        throw AppError(where + QStringLiteral("Endpoint は host または host:port で指定してください: ") + c.Endpoint);

    c.Protocol =
        ini.readString(Ini::connection::Section, Ini::connection::Protocol, defaults.Protocol).trimmed().toLower();
    if (c.Protocol.isEmpty())
        c.Protocol = defaults.Protocol;
    if (c.Protocol != QLatin1String("http") && c.Protocol != QLatin1String("https"))
        throw AppError(where + QStringLiteral("Protocol は http か https で指定してください: ") + c.Protocol);

    const QString pathStyle = ini.readString(Ini::connection::Section, Ini::connection::PathStyle).trimmed();
    if (pathStyle.isEmpty())
        c.PathStyle = -1;
    else if (pathStyle == QLatin1String("0") || pathStyle == QLatin1String("1"))
        c.PathStyle = pathStyle.toInt();
    else
        throw AppError(where + QStringLiteral("PathStyle は 0 か 1 で指定してください: ") + pathStyle);
    c.CaFile = ini.readString(Ini::connection::Section, Ini::connection::CaFile).trimmed();
    if (!c.CaFile.isEmpty() && !QFile::exists(c.CaFile))
        throw AppError(where + QStringLiteral("CaFile のファイルがありません: ") + c.CaFile);
    if (!c.CaFile.isEmpty() && !holdsCertificate(c.CaFile))
        throw AppError(where + QStringLiteral("CaFile は PEM 形式の証明書ではありません: ") + c.CaFile);

    const auto count = [&](const QString& key, int fallback, int maximum) {
        const QString text = ini.readString(Ini::connection::Section, key).trimmed();
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const int n = text.toInt(&ok);
        if (!ok || n < 1 || n > maximum || text.startsWith(QLatin1Char('+')))
            throw AppError(where + QStringLiteral("%1 は 1 から %2 の整数で指定してください: ").arg(key).arg(maximum) +
                           text);
        return n;
    };
    c.Transfers = count(Ini::connection::Transfers, defaults.Transfers, Ini::connection::TransfersMaximum);
    c.Downloads = count(Ini::connection::Downloads, defaults.Downloads, Ini::connection::TransfersMaximum);
    c.StallSeconds = count(Ini::connection::StallSeconds, defaults.StallSeconds, Ini::connection::StallSecondsMaximum);
    c.RetryMilliseconds = count(Ini::connection::RetryMilliseconds, defaults.RetryMilliseconds,
                                Ini::connection::RetryMillisecondsMaximum);
}

void TdmAws::replaceService() {
    s3Service_1.reset();
    s3Service_1 = std::make_unique<S3StorageService>(AmazonConnectionInfo1);
}

bool TdmAws::CONECT_S3Service(bool ck_encord, const QString& qIniName) {
    const IniFile ini(CredentialsFile(qIniName));
    QString accessKey = ini.readString(Ini::keys::Section, Ini::keys::AccessKey);
    QString secretKey = ini.readString(Ini::keys::Section, Ini::keys::SecretAccessKey);
    if (ck_encord) {
        const QString owner = ini.readString(Ini::keys::Section, Ini::keys::SecretOnerKey);
        if (owner.isEmpty())
            return false; // nothing to unscramble the keys with
        accessKey = ScrambleCredential(1, scrambledCredentialText(accessKey), owner);
        secretKey = ScrambleCredential(1, scrambledCredentialText(secretKey), owner);
    }
    if (accessKey.isEmpty() || secretKey.isEmpty())
        return false;
    LoadConnectionSettings(qIniName);
    AmazonConnectionInfo1.AccountName = accessKey;
    AmazonConnectionInfo1.AccountKey = secretKey;
    replaceService();
    return true;
}

bool TdmAws::CONECT_S3Service_Save(const QString& qIniName, const QString& tgAccessKey,
                                   const QString& tgSecretAccessKey, const QString& tgSecretOnerKey) {
    if (tgSecretOnerKey.isEmpty())
        throw AppError(QStringLiteral("所有者キーが空です。アカウント情報を暗号化するキーを入力してください"));
    if (tgSecretOnerKey.trimmed() != tgSecretOnerKey || !storable(tgSecretOnerKey))
        throw AppError(QStringLiteral("所有者キーの前後に空白や制御文字は使えません"));
    // The owner key is stored as typed; the scrambled keys in a form that keeps every code.
    const QString access = storedCredentialText(ScrambleCredential(0, tgAccessKey, tgSecretOnerKey));
    const QString secret = storedCredentialText(ScrambleCredential(0, tgSecretAccessKey, tgSecretOnerKey));

    // The three keys change together in one locked replace of the file, so they never pair with another
    // owner key, a second program copy saving at the same time waits its turn, and other sections survive.
    const QString path = CredentialsFile(qIniName);
    IniFile ini(path);
    ini.setOwnerOnly(true);
    ini.writeStrings(Ini::keys::Section, {{Ini::keys::AccessKey, access},
                                          {Ini::keys::SecretAccessKey, secret},
                                          {Ini::keys::SecretOnerKey, tgSecretOnerKey}});
    // Left behind by earlier versions, which saved through a copy of the file.
    QFile::remove(path + QStringLiteral(".saving"));
    QFile::remove(path + QStringLiteral(".saving.lock"));
    return true;
}

namespace {

// The shared client is read and replaced on the thread of the application object only. A window runs the check
// on a worker thread while its own thread waits in an event loop: the steps that touch the data module's fields
// are handed over to that thread, and their errors come back here.
template <typename Step> void onOwnerThread(Step&& step) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() == QThread::currentThread()) {
        step();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                step();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

} // namespace

bool TdmAws::CONECT_S3Service_Check(const QString& qAccessKey, const QString& qSecretAccessKey, QString& qEndPoint) {
    S3ConnectionInfo info;
    onOwnerThread([&] {
        LoadConnectionSettings(kCredentialsFileName);
        if (!qAccessKey.isEmpty())
            AmazonConnectionInfo1.AccountName = qAccessKey;
        if (!qSecretAccessKey.isEmpty())
            AmazonConnectionInfo1.AccountKey = qSecretAccessKey;
        info = AmazonConnectionInfo1;
    });
    // The listing goes out on a client of its own, which becomes the shared one afterwards, also when it failed.
    auto client = std::make_unique<S3StorageService>(info);
    qEndPoint = client->StorageEndpoint();
    S3ResponseInfo response;
    std::exception_ptr error;
    bool listed = false;
    try {
        listed = bool(client->ListBuckets(&response));
    } catch (...) {
        error = std::current_exception();
    }
    onOwnerThread([&] { s3Service_1 = std::move(client); });
    if (error)
        std::rethrow_exception(error);
    if (!listed)
        qEndPoint = response.StatusMessage;
    return listed;
}

void TdmAws::ForgetTestedKeys(const QString& accountName, const QString& accountKey) {
    s3Service_1.reset();
    AmazonConnectionInfo1.AccountName = accountName;
    AmazonConnectionInfo1.AccountKey = accountKey;
}

void TdmAws::Free_S3Service(bool ck_nil) {
    // The field is cleared either way: a freed client left in it could only be used after it is gone.
    Q_UNUSED(ck_nil);
    s3Service_1.reset();
}

void TdmAws::DataModuleDestroy() {
    s3Service_1.reset();
}

TCredentialTexts TdmAws::ReadCredentials(bool ck_encord, const QString& qIniName) const {
    const IniFile ini(CredentialsFile(qIniName));
    TCredentialTexts t;
    const QString access = ini.readString(Ini::keys::Section, Ini::keys::AccessKey);
    const QString secret = ini.readString(Ini::keys::Section, Ini::keys::SecretAccessKey);
    t.SecretOnerKey = ini.readString(Ini::keys::Section, Ini::keys::SecretOnerKey);
    if (ck_encord) {
        t.AccessKey = ScrambleCredential(1, scrambledCredentialText(access), t.SecretOnerKey);
        t.SecretAccessKey = ScrambleCredential(1, scrambledCredentialText(secret), t.SecretOnerKey);
        t.StoredAccessKey = access;
        t.StoredSecretAccessKey = secret;
    } else {
        t.AccessKey = access;
        t.SecretAccessKey = secret;
    }
    return t;
}
