#include "cloud/CloudBackup.h"

#include "cloud/File64Utils.h"
#include "cloud/ParallelUploads.h"
#include "cloud/S3StorageService.h"
#include "cloud/UploadJournal.h"
#include "engine/BackupPhases.h"
#include "engine/BackupRuns.h"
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
#include <optional>
#include <vector>

namespace {

// Above this size an upload reports its own progress, as a large local copy does.
constexpr qint64 kUploadProgressSize = 10000000;
// How long the run waits for the next finished request before it lets the window paint again.
constexpr int kWaitSliceMs = 20;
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

// One entry of the copy phase: decided in visit order when it is reached, reported in visit order once its
// upload has settled.
struct CloudEntry {
    QString source;
    qint64 size = 0;
    CopyDecision decision = CopyDecision::Skip;
    int upload = -1;   // the upload's number, when one was started
    QString sameKeyAs; // another file of this run whose name gives the same key
    QString key;
};

} // namespace

QString CloudObjectKey(const QString& BucketDir, const QString& sourcePath) {
    QString name = FileNameOfPath(sourcePath);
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
    // Multipart uploads an earlier run of this profile left open when it was killed.
    UploadJournal journal(Profile.ActionName);
    try {
        journal.abortLeftovers(Service);
    } catch (const AppError&) {
    }
    // One listing per run, of the folder's objects only, held as a compact index. When it fails every file
    // counts as absent.
    ObjectDateIndex objects;
    GET_Bucket_FileIndex(host, &Service, BucketName, Profile.BucketDir.isEmpty() ? QString() : Profile.BucketDir + u'/',
                         objects);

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
            CollectChangedFiles(FromDir, Candidates, false, Since, nullptr, &walkProblems);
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

    const int total = int(Candidates.size());
    // Keys are case-sensitive: an object stored under another case by an older run counts for a file only when
    // no other file of this run differs from that file's key in case alone.
    QHash<quint64, int> foldedKeys;
    foldedKeys.reserve(total);
    for (const QString& entry : std::as_const(Candidates)) {
        QString source;
        qint64 size = 0;
        ParseCandidateEntry(entry, source, size);
        ++foldedKeys[ObjectDateIndex::foldedHash(CloudObjectKey(Profile.BucketDir, source))];
    }
    // The first file of each key: a second file of another name whose key is the same (a name that is not
    // UTF-8 and a name holding the same %XX literally) is not uploaded over it.
    QHash<QString, QString> keyOwners;
    CopyPhaseProgress progress(host, total, totalBytes);
    progress.begin();

    const S3ConnectionInfo& connection = Service.ConnectionInfo();
    ParallelUploads uploads(connection, connection.Transfers, BucketName, kUploadMetadata);
    uploads.UploadOpened = [&](const QString& key, const QString& id) { journal.add(BucketName, key, id); };
    uploads.UploadClosed = [&](const QString&, const QString& id) { journal.remove(id); };
    SecondInterruptHold hold;
    std::vector<CloudEntry> entries;
    entries.reserve(size_t(total));
    int next = 0;           // the next entry to decide
    int reported = 0;       // the next entry to report
    bool announced = false; // the entry at `reported` has had its opening texts
    bool stopping = false;  // a cancel, a "cancel" answer or an error: no new upload starts
    std::exception_ptr firstError;
    std::optional<CloudEntry> held; // decided, and waiting for an upload of the same key to settle
    QString heldKey;
    QHash<QString, int> uploading; // the last upload started for each key
    RedrawThrottle throttle;
    throttle.drawn();
    // The cancel flag is cleared by the next showing of the window, so it is read often and kept.
    const auto pollCancel = [&] {
        if (host.CancelRequested())
            stopping = true;
    };

    for (;;) {
        // Report the settled entries at the head, in visit order.
        while (reported < next) {
            const CloudEntry& e = entries[size_t(reported)];
            if (!e.sameKeyAs.isEmpty()) {
                if (!progress.checkEntry(reported, e.source))
                    stopping = true;
                FailedFiles.append(e.source);
                host.UpdateProgress(int(qint64(reported + 1) * 100 / total),
                                    e.source + QStringLiteral(" をアップロードできません: ") + e.sameKeyAs +
                                        QStringLiteral(" と同じキー ") + e.key + QStringLiteral(" になります"),
                                    QString());
                ++reported;
                continue;
            }
            if (e.upload < 0) {
                if ((e.decision == CopyDecision::Skip || e.decision == CopyDecision::Declined) &&
                    !progress.checkEntry(reported, e.source))
                    stopping = true;
                ++reported;
                continue;
            }
            if (!announced) {
                if (!progress.checkEntry(reported, e.source))
                    stopping = true;
                if (!progress.announceCopy(e.source))
                    stopping = true;
                announced = true;
            }
            const ParallelUploads::State state = uploads.state(e.upload);
            if (state == ParallelUploads::State::InFlight)
                break;
            pollCancel();
            if (state == ParallelUploads::State::Stored) {
                progress.recordCopied(e.source, e.size, CopiedFiles);
            } else {
                FailedFiles.append(e.source);
                const QString reason = state == ParallelUploads::State::Refused
                                           ? uploads.refusal(e.upload).StatusMessage
                                           : errorText(uploads.error(e.upload));
                if (state == ParallelUploads::State::Failed && !firstError)
                    firstError = uploads.error(e.upload);
                host.UpdateProgress(int(qint64(reported + 1) * 100 / total),
                                    e.source + QStringLiteral(" をアップロードできません: ") + reason, QString());
            }
            announced = false;
            ++reported;
        }
        if (uploads.anyFailed())
            stopping = true; // an error ends the run once the uploads under way have settled
        if (reported == next && (stopping || next == total) && uploads.idle())
            break;

        // A cancel seen while the head entry is still in flight must keep the next upload from starting.
        pollCancel();
        // Decide the next entry and start its upload while a connection is free. Two files of one key (a
        // file list may name two files of the same name) go up one after the other, so the later one stays.
        if (!stopping && next < total && uploads.canStart()) {
            if (!held) {
                CloudEntry e;
                ParseCandidateEntry(Candidates.at(next), e.source, e.size);
                heldKey = CloudObjectKey(Profile.BucketDir, e.source);
                e.key = heldKey;
                const auto owner = keyOwners.constFind(heldKey);
                if (owner == keyOwners.cend()) {
                    keyOwners.insert(heldKey, e.source);
                } else if (FileNameOfPath(owner.value()) != FileNameOfPath(e.source)) {
                    e.sameKeyAs = owner.value();
                    entries.push_back(std::move(e));
                    ++next;
                    continue;
                }
                const bool caseVariants = foldedKeys.value(ObjectDateIndex::foldedHash(heldKey)) <= 1;
                Candidate candidate{e.source, e.size};
                e.decision =
                    DecideCopy(host, candidate, CopyStatus::fromTime(objects.LookupInstant(heldKey, caseVariants)));
                if (e.decision == CopyDecision::Stop) {
                    stopping = true;
                    continue;
                }
                held = std::move(e);
            }
            const auto same = uploading.constFind(heldKey);
            const bool keyBusy =
                same != uploading.cend() && uploads.state(same.value()) == ParallelUploads::State::InFlight;
            if (held->decision != CopyDecision::Copy || !keyBusy) {
                if (held->decision == CopyDecision::Copy) {
                    held->upload = uploads.start(heldKey, held->source);
                    uploading.insert(heldKey, held->upload);
                }
                entries.push_back(std::move(*held));
                held.reset();
                ++next;
                uploads.pump(0);
                continue;
            }
        }

        uploads.pump(kWaitSliceMs);
        if (platform::urgentInterrupt()) {
            uploads.stopNow(kAbortTimeoutMs);
            // What is stored is still told, in visit order, before the process ends.
            for (int i = reported; i < next; ++i) {
                const CloudEntry& e = entries[size_t(i)];
                if (e.upload >= 0 && uploads.state(e.upload) == ParallelUploads::State::Stored)
                    CopiedFiles.append(e.source);
            }
            host.HideProgress();
            platform::exitAfterInterrupt();
        }
        if (throttle.due()) {
            throttle.drawn();
            // The file at the head of the report shows how far it has gone up, as a large local copy does.
            if (announced && reported < next) {
                const CloudEntry& e = entries[size_t(reported)];
                if (e.size > kUploadProgressSize && !host.CancelRequested()) {
                    const qint64 done = std::min(uploads.bytesSent(e.upload), e.size);
                    const QString detail = QStringLiteral("アップロード済  %1 Kバイト/%2 Kバイト  %3%")
                                               .arg(QString::number(double(done) / 1000, 'f', 2),
                                                    QString::number(double(e.size) / 1000, 'f', 2),
                                                    FormatPercent(double(done) * 100 / double(e.size)));
                    host.UpdateProgress(int(done * 100 / e.size), QString(), detail);
                }
            }
            host.ProcessEvents();
            pollCancel();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
    return progress.copied();
}
