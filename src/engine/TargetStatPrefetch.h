#pragma once

#include "engine/FileTime.h"
#include "engine/SourceSelection.h"
#include "platform/FileStatus.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Reads the status of the copies of a walk's files on a thread of its own while the walk and the check
// phases run on the calling thread, so an unchanged tree costs the run's own thread no lookups in the
// target tree. The thread only reads the file system; everything else stays with the caller.
class TargetStatPrefetch : public WalkFileSink {
public:
    // The copy of a source path S is ToDir + S.mid(fromLength), as the copy phase joins them.
    TargetStatPrefetch(const QString& ToDir, qsizetype fromLength);
    ~TargetStatPrefetch() override;
    TargetStatPrefetch(const TargetStatPrefetch&) = delete;
    TargetStatPrefetch& operator=(const TargetStatPrefetch&) = delete;

    // Called by the walk, on the calling thread.
    void filesAdded(const QString& folder, QString&& names) override;

    // Ends the input: the walk is over.
    void endInput();
    // Waits until every copy has been read (ends the input if that has not been done). Until then status()
    // must not be called.
    void finish();

    // What the decision knows of the copy (links followed). Only that is kept: one is held for every file of
    // the walk until the run ends.
    size_t size() const { return m_status.size(); }
    const CopyStatus& status(size_t i) const { return m_status[i]; }

private:
    struct Batch {
        QString folder;
        QString names;
    };
    void publish(bool last);
    void run();
    // The error of a missing folder of target, else 0 (the thread's own).
    platform::ErrorCode missingFolderError(const QString& target);

    const QString m_toDir;
    const qsizetype m_fromLength;
    // Folders are handed over in groups: a wake-up of the thread per folder would cost more than it saves.
    std::vector<Batch> m_pending;
    qsizetype m_pendingSize = 0;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<Batch> m_queue; // guarded by m_mutex
    bool m_inputEnded = false;  // guarded by m_mutex
    bool m_published = false;
    std::atomic<bool> m_stop = false;
    std::vector<CopyStatus> m_status; // the thread's own until finish() has joined it
    QString m_checkedFolder;          // the thread's own
    bool m_checkedFolderValid = false;
    platform::ErrorCode m_checkedFolderError = 0;
    std::thread m_thread;
};
