#pragma once

#include "settings/SettingsKeys.h"

#include <QString>

// Where and as whom the S3 client connects. The defaults are the service's Tokyo region over HTTPS; the
// credentials file's [connection] section may point it at an S3-compatible service instead.
struct S3ConnectionInfo {
    QString AccountName; // access key ID
    QString AccountKey;  // secret access key: never shown, logged or put in an error text
    QString Protocol = QStringLiteral("https");
    QString Endpoint = QStringLiteral("s3.ap-northeast-1.amazonaws.com"); // host[:port]
    QString Region = QStringLiteral("ap-northeast-1");
    // -1: virtual-hosted addressing on the service's own endpoints, path-style elsewhere;
    // 0: virtual-hosted wherever the bucket name allows it; 1: always path-style.
    int PathStyle = -1;
    QString CaFile; // a CA bundle trusted in addition to the system's
    // Requests a cloud run keeps in flight at once (files, and parts of large files); 1 uploads one at a time.
    int Transfers = Ini::connection::TransfersDefault;
    // Objects a restore downloads at once; 0: twice Transfers, at most TransfersMaximum (see DownloadCount()).
    int Downloads = 0;
    // Seconds without progress (under 1 KiB/s) after which a request counts as stalled and is tried again.
    int StallSeconds = Ini::connection::StallSecondsDefault;
    // The pause before the first retry of a request; the second and third wait twice and four times as long.
    int RetryMilliseconds = Ini::connection::RetryMillisecondsDefault;

    static QString DefaultEndpointForRegion(const QString& region) {
        return QStringLiteral("s3.%1.amazonaws.com").arg(region);
    }
    // How many downloads a restore keeps in flight.
    int DownloadCount() const {
        if (Downloads > 0)
            return Downloads;
        return qBound(1, 2 * Transfers, Ini::connection::TransfersMaximum);
    }
    // The storage endpoint shown to the user.
    QString StorageEndpoint() const { return Endpoint; }
};
