#include "cloud/CloudBackup.h"

#include "cloud/File64Utils.h"
#include "cloud/S3StorageService.h"
#include "engine/BackupPhases.h"
#include "engine/BackupRuns.h"
#include "engine/CopyPrimitives.h"
#include "engine/EngineTexts.h"
#include "engine/ProgressCore.h"
#include "engine/RunHost.h"
#include "engine/SourceSelection.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace {

// Above this size an upload reports its own progress, as a large local copy does.
constexpr qint64 kUploadProgressSize = 10000000;

const QStringList kUploadMetadata{QStringLiteral("Content-type=text/plain")};

// Keeps the window responsive while one file goes up. A cancel clicked meanwhile is left set, so it takes
// effect at the run's next poll point, once this file is stored.
class UploadProgress {
public:
    UploadProgress(RunHost& host, S3StorageService& service, const QString& source, qint64 size) : m_service(service) {
        m_throttle.drawn();
        m_service.SetProgressCallback([this, &host, source, size](qint64 done, qint64 total) {
            if (!m_throttle.due())
                return;
            m_throttle.drawn();
            if (size > kUploadProgressSize && !host.CancelRequested() && total > 0) {
                const QString detail = QStringLiteral("アップロード済  %1 Kバイト/%2 Kバイト  %3%")
                                           .arg(QString::number(double(done) / 1000, 'f', 2),
                                                QString::number(double(total) / 1000, 'f', 2),
                                                FormatPercent(double(done) * 100 / double(total)));
                host.UpdateProgress(int(done * 100 / total), QString(), detail);
            }
            host.ProcessEvents();
        });
    }
    ~UploadProgress() { m_service.SetProgressCallback({}); }

private:
    S3StorageService& m_service;
    RedrawThrottle m_throttle;
};

} // namespace

QString CloudObjectKey(const QString& BucketDir, const QString& sourcePath) {
    const QString name = FileNameOfPath(sourcePath);
    return BucketDir.isEmpty() ? name : BucketDir + QLatin1Char('/') + name;
}

int RunCloudBackup(RunHost& host, qint64 TempSize, TDirBuckupInfo Profile, const QDateTime& Since,
                   S3StorageService& Service, QStringList& Candidates, QStringList& CopiedFiles,
                   QStringList& ExcludedDirs, QStringList& FailedFiles) {
    Q_UNUSED(TempSize); // an upload replaces its object in one step: nothing is set aside
    host.ClearCancelRequested();
    const QString& FromDir = Profile.FromDir;
    const QString& BucketName = Profile.BucketName;
    if (FromDir.isEmpty() || BucketName.isEmpty())
        return 0;

    RunEndGuard guard(host);
    // One listing of the whole bucket per run. When it fails every file counts as absent.
    QStringList objectNames, objectDates;
    GET_Bucket_FileInfo(host, &Service, BucketName, objectNames, objectDates);

    const QStringList keywords = ParseExclusionKeywords(Profile.JOGAI_EXT);
    WalkProblems walkProblems;
    if (Candidates.isEmpty()) {
        if (profileModeOf(Profile) == ProfileMode::FileList) {
            ExcludedDirs.clear();
            ReadNameList(Ini::ProfileLists::FilesDirSection(Profile.ActionName), Ini::ProfileLists::ReadLimit,
                         ExcludedDirs);
            CollectListedFiles(ExcludedDirs, Candidates, Since, &walkProblems);
            ExcludedDirs.clear();
        } else {
            // top-level files only
            CollectChangedFiles(FromDir, Candidates, false, Since, nullptr, nullptr, &walkProblems);
        }
    }

    const QString caption; // the cloud run's progress window has no caption
    const bool checked = !Candidates.isEmpty();
    if (checked)
        RunDirectoryExclusionPhase(host, caption, Candidates, ExcludedDirs);
    qint64 totalBytes = 0;
    if (Candidates.isEmpty())
        host.SetStatusText(kTextNothingToUpdate);
    else
        RunKeywordPhase(host, caption, Candidates, keywords, totalBytes);
    ReportWalkProblems(host, caption, walkProblems, ExcludedDirs, keywords, checked, FailedFiles);
    if (Candidates.isEmpty())
        return 0;

    const ObjectDateIndex objects(objectNames, objectDates);
    const int total = int(Candidates.size());
    CopyPhaseProgress progress(host, total, totalBytes);
    progress.begin();
    QString source;
    qint64 size = 0;
    for (int E = 0; E < total; ++E) {
        ParseCandidateEntry(Candidates.at(E), source, size);
        const QString key = CloudObjectKey(Profile.BucketDir, source);
        const QDateTime objectTime = objects.Lookup(key);

        const CopyDecision decision = DecideCopyAgainstTime(host, source, objectTime);
        const auto step = progress.step(E, source, decision);
        if (step == CopyPhaseProgress::EntryStep::Stop)
            break;
        if (step == CopyPhaseProgress::EntryStep::Next)
            continue;

        bool stored = false;
        S3ResponseInfo refusal;
        {
            UploadProgress uploading(host, Service, source, size);
            stored = Service.UploadFile(BucketName, key, source, kUploadMetadata, &refusal);
        }
        // A cancel clicked during the upload ends the run now that the file is stored; it is read before
        // the closing texts, whose showing of the window would clear it.
        const bool cancelled = host.CancelRequested();
        if (stored) {
            progress.recordCopied(source, size, CopiedFiles);
        } else {
            FailedFiles.append(source);
            if (!cancelled)
                host.UpdateProgress(int(qint64(E + 1) * 100 / total),
                                    source + QStringLiteral(" をアップロードできません: ") + refusal.StatusMessage,
                                    QString());
        }
        if (cancelled)
            break;
    }
    return progress.copied();
}
