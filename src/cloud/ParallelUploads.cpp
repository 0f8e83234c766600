/*
 * Uploads many files to one bucket over a fixed number of worker threads, each with its own
 * S3StorageService sharing one stop flag. The caller's thread owns every FileTask and Job and
 * drives each file through its states. start queues a Begin job; pump collects finished jobs and
 * passes them to finish; fill hands out the next Part, Complete or Abort jobs of the active files.
 * Workers touch m_queue and m_finished only under m_mutex. A file whose bytes change during its
 * upload is begun again up to MaximumTries times. A failing multipart upload is aborted only once
 * its other requests are back.
 */
#include "cloud/ParallelUploads.h"

#include "cloud/S3RequestParts.h"
#include "settings/AppError.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

ParallelUploads::ParallelUploads(const S3ConnectionInfo& info, int transfers, const QString& bucket,
                                 const QStringList& metadata)
    : m_bucket(bucket), m_metadata(metadata), m_transfers(std::max(1, transfers)) {
    for (int i = 0; i < m_transfers; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->service = std::make_unique<S3StorageService>(info);
        worker->service->SetStopFlag(&m_stop);
        m_workers.push_back(std::move(worker));
    }
    // Threads start only after every worker and its service exist; each gets a raw pointer to its
    // Worker, which stays in place inside its unique_ptr.
    for (auto& worker : m_workers)
        worker->thread = std::thread([this, w = worker.get()] { workerLoop(*w); });
}

ParallelUploads::~ParallelUploads() {
    // Work still under way is stopped first, allowing 10 s for the aborts of open multipart
    // uploads.
    if (!idle())
        stopNow(10000);
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so a worker between its check and its wait cannot miss the wake-up.
        m_quit = true;
    }
    m_wake.notify_all();
    for (auto& worker : m_workers)
        worker->thread.join();
}

void ParallelUploads::workerLoop(Worker& worker) {
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            // Because the wait also ends on m_queue being non-empty, a worker keeps taking queued
            // jobs after m_quit and returns only when the queue is empty.
            if (m_queue.empty())
                return;
            job = m_queue.front();
            m_queue.pop_front();
        }
        runJob(*worker.service, *job);
        {
            std::lock_guard lock(m_mutex);
            m_finished.push_back(job);
        }
        // Wakes pump, which may be waiting for any finished job.
        m_done.notify_all();
    }
}

namespace {

// A refusal that says the bytes that arrived are not the ones hashed: the file changed while it was read.
bool isDigestRefusal(const S3ResponseInfo& info) {
    return info.ErrorCode == QLatin1String("BadDigest") || info.ErrorCode == QLatin1String("InvalidDigest") ||
           info.ErrorCode == QLatin1String("XAmzContentSHA256Mismatch");
}

bool isGone(const QString& path) {
    platform::FileStatus status;
    const platform::ErrorCode error = platform::readStatus(path, status, platform::StatusField::Type);
    // Only a status read that fails with a missing-file error counts as gone; other errors count
    // as present.
    return error != 0 && platform::isMissingError(error);
}

} // namespace

QString ParallelUploads::changedText() {
    return QStringLiteral("アップロード中にファイルが変更されました（%1 回試みました）").arg(MaximumTries);
}

void ParallelUploads::runJob(S3StorageService& service, Job& job) {
    const Job& file = job;
    try {
        // Checked before any request, so a stop turns a queued job into an error without
        // contacting the service.
        if (m_stop)
            throw AppError(QStringLiteral("S3 への転送を中止しました"));
        // job.sent is what bytesSent adds for requests still under way.
        service.SetProgressCallback([&job](qint64 done, qint64) { job.sent = done; });
        switch (job.kind) {
        case Job::Kind::Begin: {
            {
                // The source is read only for its status and size and is closed at the end of this
                // block, before the request reads the file again.
                s3parts::SourceFile source;
                if (!source.open(file.path))
                    throw AppError(QStringLiteral("ファイル %1 を読み込めません").arg(file.path));
                job.before = source.status();
                job.size = source.size();
            }
            QStringList metadata = m_metadata;
            metadata.append(s3parts::mtimeMetadata(job.before.modified));
            // Above the threshold only the multipart upload is opened here; its parts go out later
            // as separate Part jobs.
            if (job.size > m_threshold) {
                const auto id = service.InitiateMultipartUpload(m_bucket, file.key, metadata, &job.info);
                job.ok = bool(id);
                if (id)
                    job.uploadId = *id;
            } else {
                job.ok = service.PutFile(m_bucket, file.key, file.path, job.size, metadata, &job.info);
                if (job.ok && AfterSendForTest)
                    AfterSendForTest(file.path, job.attempt);
                // After a successful PUT the file's status is compared with the one read before;
                // after a refusal only a digest refusal counts as a change.
                job.changed = job.ok ? !s3parts::unchangedSince(file.path, job.before) : isDigestRefusal(job.info);
                // No object is left that looks newer than the file while holding other bytes, not even when the
                // next try fails or the process ends before it. A file that is gone keeps its last object: no later
                // run takes it for the file's current state.
                if (job.changed && job.ok && !isGone(file.path))
                    service.DeleteObject(m_bucket, file.key);
            }
            break;
        }
        case Job::Kind::Part: {
            const auto etag = service.UploadPart(m_bucket, file.key, file.uploadId, job.partNumber, file.path,
                                                 job.offset, job.length, &job.info);
            job.ok = bool(etag);
            if (etag)
                job.etag = *etag;
            else
                job.changed = isDigestRefusal(job.info);
            break;
        }
        case Job::Kind::Complete:
            if (AfterSendForTest)
                AfterSendForTest(file.path, job.attempt);
            // The whole file is checked against its status from Begin before the parts are joined
            // into an object.
            if (!s3parts::unchangedSince(file.path, job.before)) {
                job.changed = true; // not completed: the object keeps its earlier bytes
                break;
            }
            job.ok = service.CompleteMultipartUpload(m_bucket, file.key, file.uploadId, file.etags, &job.info);
            break;
        case Job::Kind::Abort:
            job.ok = service.AbortMultipartUpload(m_bucket, file.key, file.uploadId);
            break;
        }
    } catch (...) {
        // Captured as an exception_ptr so the caller's thread can handle it in finish.
        job.error = std::current_exception();
        // A file that shrank or went away while it was read is a changed file, not a failure of the run.
        if (!m_stop && job.kind != Job::Kind::Abort && job.before.type != platform::FileType::Unknown &&
            !s3parts::unchangedSince(file.path, job.before)) {
            // This needs before to hold a read status; a file that could not be opened keeps its
            // error.
            job.error = nullptr;
            job.changed = true;
        }
    }
    // The callback captures this job, which pump frees later, so it is cleared before the service
    // can call it again.
    service.SetProgressCallback({});
}

void ParallelUploads::submit(std::unique_ptr<Job> job) {
    // Everything the request needs is copied into the job, so the worker never reads m_files,
    // which the caller's thread changes.
    FileTask& file = m_files[size_t(job->file)];
    job->key = file.key;
    job->path = file.path;
    job->uploadId = file.uploadId;
    job->before = file.before;
    job->attempt = file.tries;
    // Only Complete needs the part ETags, so only it gets a copy.
    if (job->kind == Job::Kind::Complete)
        job->etags = file.etags;
    // Counted before queuing, so fill and pump already see this request as running.
    ++file.running;
    ++m_running;
    Job* raw = job.get();
    m_jobs.push_back(std::move(job));
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(raw);
    }
    m_wake.notify_one();
}

bool ParallelUploads::canStart() {
    // fill runs first so waiting requests of started files take the free connections before a new
    // file does.
    fill();
    return m_running < m_transfers;
}

int ParallelUploads::start(const QString& key, const QString& path) {
    const int index = int(m_files.size());
    FileTask file;
    file.key = key;
    file.path = path;
    m_files.push_back(std::move(file));
    m_active.push_back(index);
    submitBegin(index);
    return index;
}

void ParallelUploads::submitBegin(int fileIndex) {
    FileTask& file = m_files[size_t(fileIndex)];
    // Each Begin counts as one try; before is cleared so the new attempt does not inherit the
    // previous attempt's status.
    ++file.tries;
    file.before = platform::FileStatus();
    auto job = std::make_unique<Job>();
    job->kind = Job::Kind::Begin;
    job->file = fileIndex;
    submit(std::move(job));
}

void ParallelUploads::beginAgainOrGiveUp(int fileIndex) {
    FileTask& file = m_files[size_t(fileIndex)];
    file.uploadId.clear();
    // All multipart state of the previous attempt is dropped before the file is begun again or
    // settled.
    file.failing = file.changed = file.completing = file.aborting = false;
    file.error = nullptr;
    file.sentSettled = 0;
    file.parts = file.nextPart = file.partsDone = 0;
    file.etags.clear();
    // With tries counted from 1 at the first Begin, a file is begun at most MaximumTries times,
    // and not again once a stop is under way.
    if (file.tries < MaximumTries && !m_stop) {
        submitBegin(fileIndex);
        return;
    }
    file.refusal = S3ResponseInfo();
    // Giving up reports the change through changedCode and changedText as a refusal, not as an
    // error.
    file.refusal.ErrorCode = changedCode();
    file.refusal.StatusMessage = changedText();
    settle(file, State::Refused);
}

std::unique_ptr<ParallelUploads::Job> ParallelUploads::nextJobOf(int fileIndex) {
    FileTask& file = m_files[size_t(fileIndex)];
    // No further request for a settled file, a single PUT (empty uploadId), or while its abort or
    // completion is out.
    if (file.state != State::InFlight || file.uploadId.isEmpty() || file.aborting || file.completing)
        return nullptr;
    auto job = std::make_unique<Job>();
    job->file = fileIndex;
    if (file.failing) {
        // The abort waits until every other request of the file is back.
        if (file.running > 0)
            return nullptr;
        file.aborting = true;
        job->kind = Job::Kind::Abort;
        return job;
    }
    if (file.nextPart < file.parts) {
        job->kind = Job::Kind::Part;
        // Part numbers count from 1. Example: 25 MB with 10 MB parts gives offsets 0, 10 and 20
        // MB, the last part 5 MB long.
        job->partNumber = file.nextPart + 1;
        job->offset = qint64(file.nextPart) * file.partSize;
        job->length = std::min(file.partSize, file.size - job->offset);
        ++file.nextPart;
        return job;
    }
    // Complete goes out only when every part has an ETag and none is still running.
    if (file.partsDone == file.parts && file.running == 0) {
        file.completing = true;
        job->kind = Job::Kind::Complete;
        return job;
    }
    return nullptr;
}

void ParallelUploads::fill() {
    if (m_stop)
        return; // the aborts wait until the stopped requests are back
    // The waiting requests of started files go first, the earliest file first, so a large file finishes
    // before new files take its connections.
    for (size_t i = 0; i < m_active.size() && m_running < m_transfers; ++i) {
        // One file may take several free connections before the loop moves to the next file.
        while (m_running < m_transfers) {
            auto job = nextJobOf(m_active[i]);
            if (!job)
                break;
            submit(std::move(job));
        }
    }
}

void ParallelUploads::settle(FileTask& file, State state) {
    file.state = state;
    // Clearing uploadId makes nextJobOf give no further requests for the file.
    file.uploadId.clear();
    if (state == State::Failed)
        m_anyFailed = true;
}

void ParallelUploads::finish(Job& job) {
    FileTask& file = m_files[size_t(job.file)];
    --file.running;
    --m_running;
    const auto fail = [&] {
        // The first error or refusal is the file's; the abort comes once its other requests are back.
        if (!file.failing) {
            file.failing = true;
            file.changed = job.changed;
            file.error = job.error;
            file.refusal = job.info;
        }
    };
    switch (job.kind) {
    case Job::Kind::Begin:
        file.size = job.size;
        file.before = job.before;
        // A change is checked first because runJob clears the error of a file it found changed.
        if (job.changed) {
            beginAgainOrGiveUp(job.file);
        } else if (job.error) {
            file.error = job.error;
            settle(file, State::Failed);
        } else if (!job.ok) {
            file.refusal = job.info;
            settle(file, State::Refused);
        } else if (job.uploadId.isEmpty()) {
            file.sentSettled = file.size;
            settle(file, State::Stored);
        } else {
            file.uploadId = job.uploadId;
            if (UploadOpened)
                UploadOpened(file.key, file.uploadId);
            file.partSize = m_partSize > 0 ? m_partSize : S3StorageService::PartSizeFor(file.size);
            // Ceiling division: a size of 25 MB with 10 MB parts gives 3 parts.
            file.parts = int((file.size + file.partSize - 1) / file.partSize);
            file.etags = QList<QByteArray>(file.parts);
        }
        break;
    case Job::Kind::Part:
        if (job.error || !job.ok) {
            fail();
        } else {
            // The ETag goes to its part's slot, so parts finishing out of order still complete in
            // part order.
            file.etags[job.partNumber - 1] = job.etag;
            ++file.partsDone;
            file.sentSettled += job.length;
        }
        break;
    case Job::Kind::Complete:
        file.completing = false;
        if (job.error || !job.ok) {
            fail();
        } else {
            if (UploadClosed)
                UploadClosed(file.key, file.uploadId);
            file.sentSettled = file.size;
            settle(file, State::Stored);
        }
        break;
    case Job::Kind::Abort:
        file.aborting = false;
        // An abort the service did not confirm stays in the journal, to be tried again by a later run.
        if (job.ok && UploadClosed)
            UploadClosed(file.key, file.uploadId);
        // A file that failed because it changed is begun again; any other failure, or a stop,
        // settles it.
        if (file.changed && !m_stop)
            beginAgainOrGiveUp(job.file);
        else
            settle(file, file.error ? State::Failed : State::Refused);
        break;
    }
    // A file leaves m_active only when settled and with no request still running, so its late
    // replies still find it.
    if (file.state != State::InFlight && file.running == 0)
        m_active.erase(std::find(m_active.begin(), m_active.end(), job.file));
}

void ParallelUploads::pump(int timeoutMs) {
    std::deque<Job*> finished;
    {
        std::unique_lock lock(m_mutex);
        // Waits only when nothing has finished yet, something is running and a timeout was given.
        if (m_finished.empty() && m_running > 0 && timeoutMs > 0)
            m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_finished.empty(); });
        // The finished jobs are taken under the lock and handled outside it, so workers are not
        // held up by finish.
        finished.swap(m_finished);
    }
    for (Job* job : finished) {
        finish(*job);
        const auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [job](const auto& j) { return j.get() == job; });
        // A job is freed only after finish has read it.
        m_jobs.erase(it);
    }
    fill();
}

qint64 ParallelUploads::bytesSent(int file) const {
    const FileTask& f = m_files[size_t(file)];
    // Settled bytes plus the progress of Begin and Part requests still under way; a settled file
    // reports only sentSettled.
    qint64 sent = f.sentSettled;
    if (f.state == State::InFlight)
        for (const auto& job : m_jobs)
            if (job->file == file && (job->kind == Job::Kind::Begin || job->kind == Job::Kind::Part))
                sent += job->sent;
    return sent;
}

void ParallelUploads::stopNow(int abortTimeoutMs) {
    // The flag ends the requests under way and keeps fill from handing out new ones until they are
    // all back.
    m_stop = true;
    while (m_running > 0)
        pump(50);
    // Cleared again so the abort requests below are not stopped at once.
    m_stop = false;
    // Every file still open becomes a failure: its multipart upload is aborted, anything else just ends.
    for (int index : std::vector<int>(m_active)) {
        FileTask& file = m_files[size_t(index)];
        if (file.state != State::InFlight)
            continue;
        if (!file.error)
            file.error = std::make_exception_ptr(AppError(QStringLiteral("S3 への転送を中止しました")));
        // Prevents the Abort reply from beginning the file again.
        file.changed = false; // stopped: not sent again
        if (file.uploadId.isEmpty()) {
            settle(file, State::Failed);
            m_active.erase(std::find(m_active.begin(), m_active.end(), index));
        } else {
            file.failing = true;
            file.completing = false;
        }
    }
    QElapsedTimer timer;
    timer.start();
    // This fill submits the Abort jobs of the files marked failing above.
    fill();
    while (!idle()) {
        // Example: with the destructor's 10000 ms, aborts still out after 10 s are cut short
        // below.
        if (timer.elapsed() > abortTimeoutMs)
            break;
        pump(50);
    }
    if (!idle()) {
        // The aborts still under way give up at once; the files whose abort never started are given up too.
        m_stop = true;
        // The stop flag ends the aborts still under way; then every file left is settled as
        // failed.
        while (m_running > 0)
            pump(50);
        for (int index : std::vector<int>(m_active))
            settle(m_files[size_t(index)], State::Failed);
        m_active.clear();
        m_stop = false;
    }
}
