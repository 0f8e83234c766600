/*
 * Lists what a cloud backup run would upload by going through the run's own steps in the same
 * order: the bucket index, the walk or file list, the directory and keyword exclusion phases, the
 * report of walk problems, then a DecideCopy for each candidate against the indexed object time.
 * Only Files and FailedFiles are changed.
 */
#include "cloud/CloudPreview.h"

#include "cloud/CloudBackup.h"
#include "cloud/File64Utils.h"
#include "engine/BackupPhases.h"
#include "engine/BackupRuns.h"
#include "engine/CopyPrimitives.h"
#include "engine/RunHost.h"
#include "engine/SourceSelection.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <QHash>

void PreviewCloudBackup(RunHost& host, const TDirBuckupInfo& Profile, const QDateTime& Since, S3StorageService& Service,
                        const QStringList& ExcludedDirs, QStringList& Files, QStringList& FailedFiles) {
    host.ClearCancelRequested();
    if (Profile.FromDir.isEmpty() || Profile.BucketName.isEmpty())
        return;
    RunEndGuard guard(host);
    ObjectDateIndex objects;
    GET_Bucket_FileIndex(host, &Service, Profile.BucketName,
                         Profile.BucketDir.isEmpty() ? QString() : Profile.BucketDir + u'/', objects);

    QStringList candidates;
    QStringList exclusions = ExcludedDirs;
    WalkProblems walkProblems;
    // In FileList mode the names come from the profile's list section, read up to ReadLimit, and
    // are checked against Since.
    if (profileModeOf(Profile) == ProfileMode::FileList) {
        QStringList listed;
        ReadNameList(Ini::ProfileLists::filesDirSection(Profile.ActionName), Ini::ProfileLists::ReadLimit, listed);
        CollectListedFiles(listed, candidates, Since, &walkProblems);
        exclusions.clear(); // the run uses the list as scratch and checks no folder against it
    } else {
        CollectChangedFiles(Profile.FromDir, candidates, false, Since, nullptr, &walkProblems);
    }
    const QStringList keywords = parseExclusionKeywords(Profile.JOGAI_EXT);
    const QString caption;
    // checked remembers whether the walk found anything before the exclusion phases, which may
    // empty candidates; reportWalkProblems receives it.
    const bool checked = !candidates.isEmpty();
    if (checked)
        runDirectoryExclusionPhase(host, caption, candidates, exclusions);
    qint64 totalBytes = 0;
    if (!candidates.isEmpty())
        runKeywordPhase(host, caption, candidates, keywords, totalBytes);
    reportWalkProblems(host, caption, walkProblems, exclusions, keywords, checked, FailedFiles);

    // Counts how many candidates share each case-folded key hash: "A.txt" and "a.txt" give a count
    // of 2, so caseVariants below is false for both, while a key alone under its fold gives true.
    QHash<quint64, int> foldedKeys;
    for (const QString& entry : std::as_const(candidates))
        ++foldedKeys[ObjectDateIndex::foldedHash(CloudObjectKey(Profile.BucketDir, candidatePath(entry)))];
    QHash<QString, QString> keyOwners;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        host.ProcessEvents();
        if (host.CancelRequested()) {
            host.MarkRunIncomplete();
            break;
        }
        QString source;
        qint64 size = 0;
        parseCandidateEntry(candidates.at(i), source, size);
        const QString key = CloudObjectKey(Profile.BucketDir, source);
        // The first candidate to produce a key owns it. A later one with the same key but another
        // file name, such as a name holding a literal "%E9" beside one holding that raw byte, goes
        // to FailedFiles. The same file name from another folder passes on to DecideCopy.
        const auto owner = keyOwners.constFind(key);
        if (owner == keyOwners.cend()) {
            keyOwners.insert(key, source);
        } else if (fileNameOfPath(owner.value()) != fileNameOfPath(source)) {
            FailedFiles.append(source);
            continue;
        }
        const bool caseVariants = foldedKeys.value(ObjectDateIndex::foldedHash(key)) <= 1;
        Candidate candidate{source, size};
        // Stop ends the preview at once; only Copy adds the source, so Files keeps the run's
        // order.
        const CopyDecision decision =
            DecideCopy(host, candidate, CopyStatus::fromTime(objects.LookupInstant(key, caseVariants)));
        if (decision == CopyDecision::Stop)
            break;
        if (decision == CopyDecision::Copy)
            Files.append(source);
    }
}
