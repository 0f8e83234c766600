#include "cloud/UploadJournal.h"

#include "cloud/S3StorageService.h"
#include "settings/AppError.h"
#include "settings/IniFile.h"

#include <QDir>

namespace {

QString stateFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/hozamo");
}

// One line per upload. A key may hold anything, line breaks included: what a line or the file's syntax cannot
// hold is written as %XX; other characters stay, so that the longest key still fits a line.
QString encoded(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == u'%' || u == u' ' || u == u'=' || u == u'[' || u == u']' || u == u';')
            out += QStringLiteral("%%1").arg(unsigned(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString decoded(QStringView text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

} // namespace

UploadJournal::UploadJournal(const QString& profileName) : m_section(encoded(profileName)) {}

QString UploadJournal::filePath() {
    return stateFolder() + QStringLiteral("/open-uploads.ini");
}

void UploadJournal::add(const QString& bucket, const QString& key, const QString& uploadId) {
    // A journal that cannot be written only loses the clean-up after a kill; the backup itself goes on.
    try {
        QDir().mkpath(stateFolder());
        IniFile(filePath())
            .writeString(m_section, encoded(uploadId), encoded(bucket) + QLatin1Char(' ') + encoded(key));
    } catch (const AppError&) {
    }
}

void UploadJournal::remove(const QString& uploadId) {
    try {
        IniFile file(filePath());
        if (file.hasKey(m_section, encoded(uploadId)))
            file.eraseKey(m_section, encoded(uploadId));
    } catch (const AppError&) {
    }
}

QList<UploadJournal::Entry> UploadJournal::entries() const {
    QList<Entry> list;
    const IniFile file(filePath());
    for (const QString& id : file.keyNames(m_section)) {
        const QString value = file.readString(m_section, id);
        const auto space = value.indexOf(QLatin1Char(' '));
        if (space > 0)
            list.append(
                {decoded(QStringView(value).left(space)), decoded(QStringView(value).mid(space + 1)), decoded(id)});
    }
    return list;
}

int UploadJournal::abortLeftovers(S3StorageService& service) {
    int left = 0;
    for (const Entry& e : entries()) {
        if (service.AbortMultipartUpload(e.bucket, e.key, e.uploadId))
            remove(e.uploadId);
        else
            ++left;
    }
    return left;
}
