#include "cloud/CloudBackup.h"

#include "cloud/File64Utils.h"
#include "cloud/ParallelUploads.h"
#include "cloud/S3StorageService.h"
#include "cloud/UploadJournal.h"
#include "engine/BackupPhases.h"
#include "engine/BackupRuns.h"
#include "engine/CopyLoop.h"
#include "engine/CopyPrimitives.h"
#include "engine/EngineTexts.h"
#include "engine/ProgressCore.h"
#include "engine/RunHost.h"
#include "engine/SourceSelection.h"
#include "platform/FileNameCodec.h"
#include "platform/InterruptSignal.h"
#include "settings/AppError.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace {

// Above this size an upload reports its own progress, as a large local copy does.
constexpr qint64 kUploadProgressSize = 10000000;
// After a second Ctrl-C, how long the aborts of unfinished multipart uploads may take.
constexpr int kAbortTimeoutMs = 15000;

const QStringList kUploadMetadata{QStringLiteral("Content-type=text/plain")};

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("不明なエラー");
    }
}

// While the run's uploads are under way, a second Ctrl-C first takes back the unfinished multipart uploads.
class SecondInterruptHold {
public:
    SecondInterruptHold() { platform::holdSecondInterrupt(true); }
    ~SecondInterruptHold() { platform::holdSecondInterrupt(false); }
};

} // namespace

QString CloudObjectKey(const QString& BucketDir, const QString& sourcePath) {
    QString name = fileNameOfPath(sourcePath);
    // A byte of the local name that is not valid UTF-8 arrives as the lone surrogate U+DC00 + byte, which
    // no key can hold: it is written as %XX, the same every run, so the next run finds the object again.
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const char16_t c = name.at(i).unicode();
        if (platform::isEscapedByte(c))
            name.replace(
                i, 1,
                QStringLiteral("%%1")
                    .arg(unsigned(static_cast<unsigned char>(platform::escapedByteValue(c))), 2, 16, QLatin1Char('0'))
                    .toUpper());
    }
    return BucketDir.isEmpty() ? name : BucketDir + QLatin1Char('/') + name;
}

namespace {

// Which key each file of the run goes up under, and whether an object found under another letter case counts
// for it.
class CloudKeys {
public:
    CloudKeys(const QString& BucketDir, const CandidateRecords& candidates) : m_bucketDir(BucketDir) {
        m_folded.reserve(qsizetype(candidates.size()));
        for (const Candidate& c : candidates)
            ++m_folded[ObjectDateIndex::foldedHash(CloudObjectKey(m_bucketDir, c.path))];
    }

    struct Claim {
        QString key;
        QString sameKeyAs; // another file of this run of another name whose key is the same
        // Keys are case-sensitive: an object stored under another case by an older run counts for a file only
        // when no other file of this run differs from that file's key in case alone.
        bool caseVariants = false;
    };
    // The first file of each key keeps it: a second file of another name whose key is the same (a name that is
    // not UTF-8 and a name holding the same %XX literally) is not uploaded over it. Two files of one name (a
    // file list may name them) share the key, and the later one stays.
    Claim claim(const QString& source) {
        Claim claim;
        claim.key = CloudObjectKey(m_bucketDir, source);
        const auto owner = m_owners.constFind(claim.key);
        if (owner == m_owners.cend())
            m_owners.insert(claim.key, source);
        else if (fileNameOfPath(owner.value()) != fileNameOfPath(source))
            claim.sameKeyAs = owner.value();
        claim.caseVariants = m_folded.value(ObjectDateIndex::foldedHash(claim.key)) <= 1;
        return claim;
    }

private:
    QString m_bucketDir;
    QHash<quint64, int> m_folded;
    QHash<QString, QString> m_owners;
};

// The cloud run's part of the copy loop: decided against one listing of the bucket, uploaded side by side up to
// the connection's Transfers.
class CloudUploads final : public CopyTransfer {
public:
    CloudUploads(RunHost& host, const TDirBuckupInfo& Profile, S3StorageService& Service,
                 const ObjectDateIndex& objects, UploadJournal& journal, const CandidateRecords& candidates)
        : m_host(host), m_objects(objects), m_keys(Profile.BucketDir, candidates),
          m_uploads(Service.ConnectionInfo(), Service.ConnectionInfo().Transfers, Profile.BucketName, kUploadMetadata) {
        const QString bucket = Profile.BucketName;
        m_uploads.UploadOpened = [&journal, bucket](const QString& key, const QString& id) {
            journal.add(bucket, key, id);
        };
        m_uploads.UploadClosed = [&journal](const QString&, const QString& id) { journal.remove(id); };
        if (SourceCopiedProbe)
            m_uploads.AfterSendForTest = [](const QString& path, int attempt) { SourceCopiedProbe(path, attempt); };
    }

    Target target(int E, Candidate& c) override {
        Target t;
        const CloudKeys::Claim claim = m_keys.claim(c.path);
        if (!claim.sameKeyAs.isEmpty()) {
            t.refusal = c.path;
            t.refusalLine = c.path + QStringLiteral(" をアップロードできません: ") + claim.sameKeyAs +
                            QStringLiteral(" と同じキー ") + claim.key + QStringLiteral(" になります");
            return t;
        }
        t.copy = CopyStatus::fromTime(m_objects.LookupInstant(claim.key, claim.caseVariants));
        // The loop decides no further file while this one waits to start.
        m_pending = E;
        m_pendingKey = claim.key;
        return t;
    }

    bool canStart() override { return m_uploads.canStart(); }

    // Two files of one key go up one after the other, so the later one stays.
    bool mayStart(int E) override {
        Q_ASSERT(E == m_pending);
        const auto same = m_lastOfKey.constFind(m_pendingKey);
        return same == m_lastOfKey.cend() || m_uploads.state(same.value()) != ParallelUploads::State::InFlight;
    }

    void start(int E, const Candidate& c) override {
        Q_ASSERT(E == m_pending);
        const int upload = m_uploads.start(m_pendingKey, c.path);
        m_lastOfKey.insert(m_pendingKey, upload);
        m_entryUploads.insert(E, upload);
        m_uploads.pump(0);
    }

    Result result(int E) override {
        Result r;
        const int upload = m_entryUploads.value(E, -1);
        if (upload < 0)
            return r;
        switch (m_uploads.state(upload)) {
        case ParallelUploads::State::InFlight:
            return r;
        case ParallelUploads::State::Stored:
            r.state = Result::State::Copied;
            return r;
        case ParallelUploads::State::Refused:
            if (m_uploads.refusal(upload).ErrorCode == ParallelUploads::changedCode()) {
                r.state = Result::State::KeptChanging;
                return r;
            }
            r.line = m_uploads.refusal(upload).StatusMessage;
            break;
        case ParallelUploads::State::Failed:
            r.error = m_uploads.error(upload);
            r.line = errorText(r.error);
            break;
        }
        const QString& source = m_uploads.path(upload);
        r.state = Result::State::Failed;
        r.failedEntry = source;
        r.line = source + QStringLiteral(" をアップロードできません: ") + r.line;
        return r;
    }

    bool failing() override { return m_uploads.anyFailed(); }
    bool idle() override { return m_uploads.idle(); }
    void wait(int timeoutMs) override { m_uploads.pump(timeoutMs); }
    void stopNow() override { m_uploads.stopNow(kAbortTimeoutMs); }

    // The file at the head of the report shows how far it has gone up, as a large local copy does.
    void showProgress(int E, const Candidate& c) override {
        if (c.size <= kUploadProgressSize)
            return;
        const qint64 done = std::min(m_uploads.bytesSent(m_entryUploads.value(E)), c.size);
        const QString detail =
            QStringLiteral("アップロード済  %1 Kバイト/%2 Kバイト  %3%")
                .arg(QString::number(double(done) / 1000, 'f', 2), QString::number(double(c.size) / 1000, 'f', 2),
                     formatPercent(double(done) * 100 / double(c.size)));
        m_host.UpdateProgress(int(done * 100 / c.size), QString(), detail);
    }

private:
    RunHost& m_host;
    const ObjectDateIndex& m_objects;
    CloudKeys m_keys;
    ParallelUploads m_uploads;
    int m_pending = -1; // the file decided last, and its key
    QString m_pendingKey;
    QHash<int, int> m_entryUploads;  // started: the upload's number
    QHash<QString, int> m_lastOfKey; // the last upload started for each key
};

// The files to look at: the top-level files of FromDir or the profile's file list, through the exclusion phases.
// False when none is left.
bool SelectCloudCandidates(RunHost& host, const TDirBuckupInfo& Profile, const QDateTime& Since,
                           QStringList& Candidates, QStringList& ExcludedDirs, QStringList& FailedFiles,
                           qint64& totalBytes) {
    const QStringList keywords = parseExclusionKeywords(Profile.JOGAI_EXT);
    WalkProblems walkProblems;
    if (Candidates.isEmpty()) {
        if (profileModeOf(Profile) == ProfileMode::FileList) {
            ExcludedDirs.clear();
            ReadNameList(Ini::ProfileLists::filesDirSection(Profile.ActionName), Ini::ProfileLists::ReadLimit,
                         ExcludedDirs);
            CollectListedFiles(ExcludedDirs, Candidates, Since, &walkProblems);
            ExcludedDirs.clear();
        } else {
            // top-level files only
            CollectChangedFiles(Profile.FromDir, Candidates, false, Since, nullptr, &walkProblems);
        }
    }

    const QString caption; // the cloud run's progress window has no caption
    const bool checked = !Candidates.isEmpty();
    if (checked)
        runDirectoryExclusionPhase(host, caption, Candidates, ExcludedDirs);
    totalBytes = 0;
    if (Candidates.isEmpty())
        host.SetStatusText(kTextNothingToUpdate);
    else
        runKeywordPhase(host, caption, Candidates, keywords, totalBytes);
    reportWalkProblems(host, caption, walkProblems, ExcludedDirs, keywords, checked, FailedFiles);
    return !Candidates.isEmpty();
}

} // namespace

int RunCloudBackup(RunHost& host, qint64 TempSize, TDirBuckupInfo Profile, const QDateTime& Since,
                   S3StorageService& Service, QStringList& Candidates, QStringList& CopiedFiles,
                   QStringList& ExcludedDirs, QStringList& FailedFiles) {
    Q_UNUSED(TempSize); // an upload replaces its object in one step: nothing is set aside
    host.ClearCancelRequested();
    if (Profile.FromDir.isEmpty() || Profile.BucketName.isEmpty())
        return 0;

    RunEndGuard guard(host);
    // Multipart uploads an earlier run of this profile left open when it was killed.
    UploadJournal journal(Profile.ActionName);
    try {
        journal.abortLeftovers(Service);
    } catch (const AppError&) {
    }
    // One listing per run, of the folder's objects only, held as a compact index. When it fails every file
    // counts as absent.
    ObjectDateIndex objects;
    GET_Bucket_FileIndex(host, &Service, Profile.BucketName,
                         Profile.BucketDir.isEmpty() ? QString() : Profile.BucketDir + u'/', objects);

    qint64 totalBytes = 0;
    if (!SelectCloudCandidates(host, Profile, Since, Candidates, ExcludedDirs, FailedFiles, totalBytes))
        return 0;
    CandidateRecords records = candidatesFromEntries(Candidates);
    CloudUploads uploads(host, Profile, Service, objects, journal, records);
    SecondInterruptHold hold;
    return runCopyLoop(host, uploads, records, totalBytes, CopiedFiles, FailedFiles);
}
