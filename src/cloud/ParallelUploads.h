#pragma once

#include "cloud/S3ConnectionInfo.h"
#include "cloud/S3StorageService.h"
#include "platform/FileStatus.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Uploads files side by side over a small pool of connections, each driven by a thread of its own, while the
// caller's thread keeps its window painting between calls to pump(). At most `transfers` requests are in flight,
// so at most that many files are open; a file above the multipart threshold goes up in parts within the same
// limit. Every multipart upload that does not complete is aborted on the service. This is the only way files go
// up: S3StorageService::UploadFile is a pool of one.
//
// An object stands for the bytes of one state of its file: the file's status is read when it is opened and again
// once its bytes are sent (before a multipart upload is completed). A file that changed meanwhile is sent again,
// up to MaximumTries times in all, then given up as refused; such an object is never left looking current (a
// multipart upload is aborted, an object put in one request is deleted before the file is sent again, unless the
// file is gone). Every object
// carries the file's modification time as x-amz-meta-mtime.
class ParallelUploads {
public:
    enum class State { InFlight, Stored, Refused, Failed };
    static constexpr int MaximumTries = 3;
    // The refusal text of a file that kept changing while it was sent.
    static QString changedText();
    // The refusal's error code of such a file.
    static QString changedCode() { return QStringLiteral("FileChanged"); }

    ParallelUploads(const S3ConnectionInfo& info, int transfers, const QString& bucket, const QStringList& metadata);
    // Stops what still runs (aborting its multipart uploads) and ends the threads.
    ~ParallelUploads();
    ParallelUploads(const ParallelUploads&) = delete;
    ParallelUploads& operator=(const ParallelUploads&) = delete;

    // True when a new file can start now: a connection is free and no part of a started file waits for one.
    bool canStart();
    // Starts a file; returns its number (0, 1, ... in the order of starting).
    int start(const QString& key, const QString& path);
    // Waits up to timeoutMs for requests to finish, takes their results and gives free connections to the
    // waiting parts of started files.
    void pump(int timeoutMs);
    // Nothing in flight and nothing waiting.
    bool idle() const { return m_running == 0 && m_active.empty(); }
    // True once any file failed with an error (not a refusal).
    bool anyFailed() const { return m_anyFailed; }

    State state(int file) const { return m_files[size_t(file)].state; }
    const QString& path(int file) const { return m_files[size_t(file)].path; }
    // The file's size once it has been opened, else 0.
    qint64 size(int file) const { return m_files[size_t(file)].size; }
    // How many times the file was sent (1 unless it changed while going up).
    int tries(int file) const { return m_files[size_t(file)].tries; }
    const S3ResponseInfo& refusal(int file) const { return m_files[size_t(file)].refusal; }
    std::exception_ptr error(int file) const { return m_files[size_t(file)].error; }
    // Bytes of the file sent so far, requests under way included.
    qint64 bytesSent(int file) const;

    // Stops every request at once, waits for the connections, then aborts the multipart uploads that were not
    // completed (given up after abortTimeoutMs). Files not stored end as failed.
    void stopNow(int abortTimeoutMs);

    // Told on the caller's thread when a multipart upload is opened on the service and when it is completed or
    // aborted, so that the uploads a killed process leaves open can be found and aborted later.
    std::function<void(const QString& key, const QString& uploadId)> UploadOpened;
    std::function<void(const QString& key, const QString& uploadId)> UploadClosed;

    // For tests: a smaller multipart threshold and part size, and a hook called on the worker thread once a
    // file's bytes have been sent (attempt counts from 1), before its status is read again.
    void setPartSizesForTest(qint64 threshold, qint64 partSize) {
        m_threshold = threshold;
        m_partSize = partSize;
    }
    std::function<void(const QString& path, int attempt)> AfterSendForTest;

private:
    // One request: the first of a file (its whole upload, or the initiate of a multipart one), a part, the
    // completion or the abort.
    struct Job {
        enum class Kind { Begin, Part, Complete, Abort } kind = Kind::Begin;
        int file = 0;
        // Copies of the file's texts: the threads never read the caller's tables.
        QString key, path, uploadId;
        QList<QByteArray> etags;
        int partNumber = 0;
        qint64 offset = 0;
        qint64 length = 0;
        std::atomic<qint64> sent{0};
        // What it came back with.
        bool ok = false;
        S3ResponseInfo info;
        std::exception_ptr error;
        qint64 size = 0; // and uploadId, for a Begin that opened a multipart upload
        QByteArray etag;
        platform::FileStatus before; // the file's status when a Begin opened it; given to the later requests
        int attempt = 1;
        bool changed = false; // the file changed while it was being sent
    };
    struct FileTask {
        QString key, path;
        State state = State::InFlight;
        S3ResponseInfo refusal;
        std::exception_ptr error;
        qint64 size = 0;
        qint64 sentSettled = 0; // bytes of the parts already taken back
        QString uploadId;       // set while a multipart upload is open on the service
        qint64 partSize = 0;
        int parts = 0, nextPart = 0, partsDone = 0;
        QList<QByteArray> etags;
        int running = 0;
        bool completing = false, aborting = false;
        bool failing = false; // a part or the completion failed: abort once the parts under way are back
        bool changed = false; // ... because the file changed: send it again after the abort
        int tries = 0;
        platform::FileStatus before;
    };
    struct Worker {
        std::unique_ptr<S3StorageService> service;
        std::thread thread;
    };

    void workerLoop(Worker& worker);
    void runJob(S3StorageService& service, Job& job);
    void submit(std::unique_ptr<Job> job);
    void finish(Job& job);
    void settle(FileTask& file, State state);
    void beginAgainOrGiveUp(int fileIndex);
    void submitBegin(int fileIndex);
    void fill();
    std::unique_ptr<Job> nextJobOf(int fileIndex);

    QString m_bucket;
    QStringList m_metadata;
    int m_transfers;
    qint64 m_threshold = S3StorageService::MultipartThreshold;
    qint64 m_partSize = 0; // 0: S3StorageService::PartSizeFor
    std::atomic<bool> m_stop{false};

    std::vector<FileTask> m_files;
    std::vector<int> m_active;                // files with requests still to run, in starting order
    std::vector<std::unique_ptr<Job>> m_jobs; // requests handed to the threads and not yet taken back
    int m_running = 0;
    bool m_anyFailed = false;

    std::mutex m_mutex;
    std::condition_variable m_wake; // a job waits, or the threads should end
    std::condition_variable m_done; // a job finished
    std::deque<Job*> m_queue;
    std::deque<Job*> m_finished;
    bool m_quit = false;
    std::vector<std::unique_ptr<Worker>> m_workers;
};
