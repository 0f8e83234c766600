#include "engine/TargetStatPrefetch.h"

#include "platform/FolderStatCache.h"

#include <system_error>

namespace {

constexpr qsizetype kHandOverChars = 16 * 1024;

} // namespace

TargetStatPrefetch::TargetStatPrefetch(const QString& ToDir, qsizetype fromLength)
    : m_toDir(ToDir), m_fromLength(fromLength) {
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: nothing is read ahead and each decision reads its copy itself.
    }
}

TargetStatPrefetch::~TargetStatPrefetch() {
    {
        const std::lock_guard lock(m_mutex); // no wake-up is lost between the thread's test and its wait
        m_stop = true;
    }
    m_ready.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void TargetStatPrefetch::filesAdded(const QString& folder, QString&& names) {
    m_pendingSize += names.size();
    // A text of its own for the thread: the walk's folder text is not shared across threads.
    m_pending.push_back({QString(folder.constData(), folder.size()), std::move(names)});
    if (m_pendingSize >= kHandOverChars)
        publish(false);
}

void TargetStatPrefetch::publish(bool last) {
    {
        const std::lock_guard lock(m_mutex);
        m_queue.insert(m_queue.end(), std::make_move_iterator(m_pending.begin()),
                       std::make_move_iterator(m_pending.end()));
        if (last)
            m_inputEnded = true;
    }
    m_ready.notify_one();
    m_pending.clear();
    m_pendingSize = 0;
}

void TargetStatPrefetch::endInput() {
    if (!m_published)
        publish(true);
    m_published = true;
}

void TargetStatPrefetch::finish() {
    endInput();
    if (m_thread.joinable())
        m_thread.join();
}

platform::ErrorCode TargetStatPrefetch::missingFolderError(const QString& target) {
    // As FolderStatCache splits the path. A folder that does not exist (a first copy into an empty target)
    // costs one lookup instead of two for each of its files: every file in it is missing alike.
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash + 1 >= target.size())
        return 0;
    const QStringView folder = QStringView(target).left(slash);
    if (!m_checkedFolderValid || folder != m_checkedFolder) {
        m_checkedFolder = folder.toString();
        m_checkedFolderValid = true;
        platform::FileStatus folderStatus;
        const platform::ErrorCode error =
            platform::readStatus(m_checkedFolder, folderStatus, platform::StatusField::Type);
        m_checkedFolderError = platform::isMissingError(error) ? error : 0;
    }
    return m_checkedFolderError;
}

void TargetStatPrefetch::run() {
    platform::FolderStatCache cache;
    QString source, target;
    std::vector<Batch> batches;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stop || m_inputEnded || !m_queue.empty(); });
            if (m_stop || m_queue.empty())
                return; // cancelled, or the input has ended and everything is read
            batches.swap(m_queue);
        }
        for (const Batch& batch : batches) {
            if (m_stop)
                return; // a cancelled or failed run does not wait for the rest
            const QStringView names(batch.names);
            qsizetype start = 0;
            while (start < names.size()) {
                qsizetype end = names.indexOf(QLatin1Char('/'), start);
                if (end < 0)
                    end = names.size();
                // The same path and the same lookup as the copy phase's own decision.
                source.resize(0);
                source.append(batch.folder);
                source.append(names.mid(start, end - start));
                target.resize(0);
                target.append(m_toDir);
                target.append(QStringView(source).mid(m_fromLength));
                start = end + 1;
                platform::FileStatus status;
                platform::ErrorCode error = missingFolderError(target);
                if (error == 0)
                    error = cache.status(target,
                                         platform::StatusField::Type | platform::StatusField::Size |
                                             platform::StatusField::Modified,
                                         status);
                // Grown by a quarter at a time: the list of a large tree lives to the end of the run.
                if (m_status.size() == m_status.capacity())
                    m_status.reserve(m_status.capacity() + m_status.capacity() / 4 + 256);
                m_status.push_back(CopyStatus::fromFile(error, status));
            }
        }
        batches.clear();
    }
}
