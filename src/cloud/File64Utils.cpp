#include "cloud/File64Utils.h"

#include "cloud/S3StorageService.h"
#include "cloud/S3Time.h"
#include "engine/RunHost.h"
#include "settings/AppError.h"

bool GET_Bucket_FileInfo(RunHost& host, S3StorageService* service, const QString& bucketName, QStringList& names,
                         QStringList& dates) {
    std::optional<QList<S3ObjectEntry>> listing;
    S3ResponseInfo info;
    try {
        if (!service)
            return false;
        listing = service->GetBucket(bucketName, &info);
    } catch (...) {
        return false;
    }
    names.clear();
    dates.clear();
    if (!listing) {
        QString text = QStringLiteral("GET_Bucket_FileInfo False --- bucketInfo=nil\r\nBucketName = ") + bucketName +
                       QStringLiteral("\r\n") + QStringLiteral("s3Service.ClassName = S3StorageService");
        if (!info.StatusMessage.isEmpty())
            text += QStringLiteral("\r\n") + info.StatusMessage;
        host.ShowMessage(text);
        return false;
    }
    for (const auto& object : *listing) {
        names.append(object.Name);
        dates.append(object.LastModified);
    }
    return !names.isEmpty();
}

QDateTime LookupObjectDate(const QString& objectName, const QStringList& names, const QStringList& dates) {
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(objectName, Qt::CaseInsensitive) == 0)
            return S3TimeToLocal(dates.value(i));
    return S3AbsentObjectTime();
}

ObjectDateIndex::ObjectDateIndex(const QStringList& names, const QStringList& dates) : m_dates(dates) {
    m_first.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString folded = names.at(i).toCaseFolded();
        if (!m_first.contains(folded))
            m_first.insert(folded, i);
    }
}

QDateTime ObjectDateIndex::Lookup(const QString& objectName) const {
    const auto it = m_first.constFind(objectName.toCaseFolded());
    return it == m_first.cend() ? S3AbsentObjectTime() : S3TimeToLocal(m_dates.value(*it));
}

QDateTime GetObjectDate(S3StorageService* service, const QString& bucketName, const QString& objectName) {
    if (!service)
        return {};
    const auto listing = service->GetBucket(bucketName);
    if (!listing)
        return {};
    for (const auto& object : *listing) {
        if (object.Name == objectName) {
            try {
                return S3TimeToLocal(object.LastModified);
            } catch (const AppError&) {
                return {};
            }
        }
    }
    return {};
}

bool DownloadObjectToFile(S3StorageService* service, const QString& bucketName, const QString& objectName,
                          const QString& localPath) {
    if (!service)
        return false;
    // Streamed into place; an empty object counts as missing and leaves the target alone.
    return service->GetObjectToFile(bucketName, objectName, localPath, nullptr, nullptr, true);
}
