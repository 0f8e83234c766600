#pragma once

#include <QList>
#include <QString>

class S3StorageService;

// The multipart uploads a cloud run has open on the service, kept in the state folder
// ($XDG_STATE_HOME/hozamo/open-uploads.ini, written like the settings file: locked, through a temporary file,
// renamed into place). A run that ends normally or is stopped takes its uploads back itself; one that is killed
// leaves them listed here, and the next run of the same profile aborts them before it starts, so that no parts
// stay on the service to be kept and billed.
class UploadJournal {
public:
    struct Entry {
        QString bucket, key, uploadId;
    };

    explicit UploadJournal(const QString& profileName);

    // The journal file (the state folder need not exist yet).
    static QString filePath();

    void add(const QString& bucket, const QString& key, const QString& uploadId);
    void remove(const QString& uploadId);
    QList<Entry> entries() const;
    // Aborts every upload listed for the profile; what the service confirms (or no longer knows) is removed.
    // Returns the number of uploads that stay listed.
    int abortLeftovers(S3StorageService& service);

private:
    QString m_section;
};
