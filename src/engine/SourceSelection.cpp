#include "engine/SourceSelection.h"

#include "engine/EngineTexts.h"
#include "engine/RunHost.h"
#include "platform/DirectoryReader.h"
#include "platform/NativePath.h"
#include "settings/CommaText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

void AppendNumber(QString& out, qint64 value) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(QLatin1StringView(buffer, r.ptr - buffer));
}

using platform::FileStatus;
using platform::FileType;
using platform::Links;
namespace StatusField = platform::StatusField;

// Keeps what a walk reports until it can be passed on in list order.
class HeldWalkFiles : public WalkFileSink {
public:
    void filesAdded(const QString& folder, QString&& names) override { m_held.push_back({folder, std::move(names)}); }
    void forwardTo(WalkFileSink& sink) {
        for (auto& [folder, names] : m_held)
            sink.filesAdded(folder, std::move(names));
        m_held.clear();
    }

private:
    std::vector<std::pair<QString, QString>> m_held;
};

// One folder of the directory walk: its own files are stat'ed while the folder is open, its subfolders
// are walked after it has been closed, so the depth of the tree costs no open descriptors.
class TreeWalker {
public:
    TreeWalker(QStringList& out, std::vector<FileTimeNs>* times, bool recurse, FileTimeNs since, WalkFileSink* sink,
               WalkProblems* problems, bool split = false)
        : m_out(out), m_times(times), m_recurse(recurse), m_since(since), m_sink(sink), m_problems(problems),
          m_split(split) {}

    void walk(const QString& dir, bool top) {
        const QString base = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
        // Below the top folder a link is never followed, so no walk can loop.
        platform::DirectoryReader reader(dir, top ? Links::Follow : Links::NoFollow);
        if (!reader.isOpen()) {
            // A subfolder that vanished (or became a file, which its new status change time brings to the next
            // fast run) since it was listed held nothing to back up; any other folder's files would be missed.
            if (top || !platform::isMissingError(reader.error()))
                problem(WalkProblem::Kind::Folder, dir, reader.error());
            return;
        }

        // The names of the folder in one buffer (each ends in a NUL), so an entry costs no allocation of its own.
        struct Entry {
            size_t offset;
            size_t length;
            FileType type;
        };
        std::vector<char> names;
        std::vector<Entry> entries;
        platform::DirectoryReader::Entry read;
        while (reader.next(read)) {
            if (read.hidden)
                continue;
            entries.push_back({names.size(), read.length, read.type});
            names.insert(names.end(), read.name, read.name + read.length + 1);
        }
        // Reading stopped before the end: what was read is still taken, the rest is reported.
        if (reader.error() != 0)
            problem(WalkProblem::Kind::Folder, dir, reader.error());
        const char* const text = names.data();
        // Byte order, as the names are stored.
        std::sort(entries.begin(), entries.end(),
                  [text](const Entry& a, const Entry& b) { return std::strcmp(text + a.offset, text + b.offset) < 0; });

        QStringList files;
        files.reserve(qsizetype(entries.size()));
        std::vector<FileTimeNs> times;
        std::vector<const Entry*> folders;
        QString path = base;
        QString sinkNames;
        // Only what the entry needs is asked for, which can be cheaper than a full status.
        constexpr unsigned kWanted =
            StatusField::Type | StatusField::Size | StatusField::Modified | StatusField::Changed;
        // A status that cannot be read is reported, unless the file vanished since it was listed or is a link
        // that leads nowhere (no file to back up).
        auto status = [&](const Entry& e, Links links, FileStatus& st) {
            const platform::ErrorCode error = reader.status(text + e.offset, kWanted, links, st);
            if (error == 0)
                return true;
            const bool noFile =
                platform::isMissingError(error) || (links == Links::Follow && platform::isLinkLoopError(error));
            if (!noFile) {
                path.resize(base.size());
                platform::appendFileName(path, text + e.offset, e.length);
                problem(WalkProblem::Kind::File, path, error);
            }
            return false;
        };
        // The byte length of the folder's path, worked out only when a name might make a path too long.
        qsizetype baseBytes = -1;
        for (const Entry& e : entries) {
            const char* name = text + e.offset;
            FileStatus st;
            switch (e.type) {
            case FileType::Directory:
                folders.push_back(&e);
                continue;
            case FileType::Regular:
                if (!status(e, Links::NoFollow, st) || st.type != FileType::Regular)
                    continue;
                break;
            case FileType::Link:
                // A link counts by what it points to; a link to a folder is not descended.
                if (!status(e, Links::Follow, st) || st.type != FileType::Regular)
                    continue;
                break;
            case FileType::Unknown:
                if (!status(e, Links::NoFollow, st))
                    continue;
                if (st.type == FileType::Directory) {
                    folders.push_back(&e);
                    continue;
                }
                if (st.type == FileType::Link && !status(e, Links::Follow, st))
                    continue;
                if (st.type != FileType::Regular)
                    continue;
                break;
            case FileType::Other: // sockets, pipes, devices
                continue;
            }
            // Creating, renaming or moving a file sets its status change time: a file that arrives with old
            // dates (copied with its dates kept, unpacked, moved in) is taken as well.
            if (st.modified > m_since || st.changed > m_since) {
                path.resize(base.size());
                platform::appendFileName(path, name, e.length);
                if (qsizetype(e.length) + base.size() * 3 > platform::kMaxPathBytes) {
                    if (baseBytes < 0)
                        baseBytes = platform::encodePath(base).size();
                    // Read through the open folder, the file has no path the copy could open.
                    if (baseBytes + qsizetype(e.length) > platform::kMaxPathBytes) {
                        problem(WalkProblem::Kind::File, path, platform::nameTooLongError());
                        continue;
                    }
                }
                files.append(MakeCandidateEntry(path, st.size));
                if (m_times)
                    times.push_back(st.modified);
                if (m_sink) {
                    sinkNames.append(QStringView(path).mid(base.size()));
                    sinkNames.append(QLatin1Char('/'));
                }
            }
        }
        reader.close();

        if (m_recurse) {
            size_t own = folders.size();
            std::optional<TreeWalker> helper;
            std::jthread helperThread;
            if (m_split && top && folders.size() >= 2) {
                // The later half of the top folder's subfolders is read on a second thread into lists of its
                // own, appended after the first half's: the same list, in the same order, in less time.
                own = (folders.size() + 1) / 2;
                std::vector<QString> later;
                for (size_t i = own; i < folders.size(); ++i) {
                    // Texts of their own: nothing the two threads hold shares a buffer.
                    QString folder;
                    folder.reserve(base.size() + qsizetype(folders[i]->length) + 1);
                    folder.append(base);
                    platform::appendFileName(folder, text + folders[i]->offset, folders[i]->length);
                    later.push_back(std::move(folder));
                }
                helper.emplace(m_helperOut, m_times ? &m_helperTimes : nullptr, true, m_since,
                               m_sink ? &m_helperSink : nullptr, m_problems ? &m_helperProblems : nullptr);
                try {
                    helperThread = std::jthread([&helper, later = std::move(later)] {
                        for (const QString& folder : later)
                            helper->walk(folder, false);
                    });
                } catch (const std::system_error&) {
                    own = folders.size(); // no second thread to be had: this one reads them all
                }
            }
            for (size_t i = 0; i < own; ++i) {
                path.resize(base.size());
                platform::appendFileName(path, text + folders[i]->offset, folders[i]->length);
                walk(path, false);
            }
            if (helperThread.joinable()) {
                helperThread.join();
                m_out.append(std::move(m_helperOut));
                if (m_times)
                    m_times->insert(m_times->end(), m_helperTimes.begin(), m_helperTimes.end());
                if (m_sink)
                    m_helperSink.forwardTo(*m_sink);
                if (m_problems)
                    m_problems->insert(m_problems->end(), std::make_move_iterator(m_helperProblems.begin()),
                                       std::make_move_iterator(m_helperProblems.end()));
            }
        }
        m_out.append(std::move(files));
        if (m_times)
            m_times->insert(m_times->end(), times.begin(), times.end());
        if (m_sink && !sinkNames.isEmpty())
            m_sink->filesAdded(base, std::move(sinkNames));
    }

private:
    void problem(WalkProblem::Kind kind, const QString& path, platform::ErrorCode error) {
        if (m_problems)
            m_problems->push_back({kind, path, error});
    }

    QStringList& m_out;
    std::vector<FileTimeNs>* m_times;
    bool m_recurse;
    FileTimeNs m_since;
    WalkFileSink* m_sink;
    WalkProblems* m_problems;
    bool m_split;
    // What the second thread of a split walk collects.
    QStringList m_helperOut;
    std::vector<FileTimeNs> m_helperTimes;
    HeldWalkFiles m_helperSink;
    WalkProblems m_helperProblems;
};

CopyDecision AskSkipForInvalidDate(RunHost& host, const QString& source, const SourceDates& dates) {
    // Skipped or stopped, this file is not backed up: a later fast run must still take it.
    host.MarkRunIncomplete();
    const QString text = kTextPromptPHead + dates.created + QStringLiteral("\r\n") + kTextPromptPUpdated +
                         dates.written + QStringLiteral("\r\n") + kTextPromptPFileName + platform::displayName(source);
    return host.AskYesCancel(text) == RunHost::Answer::Cancel ? CopyDecision::Stop : CopyDecision::Skip;
}

// Reads the source's times. Missing: the message has been shown.
enum class SourceState { Missing, Unreadable, Read };

SourceState ReadSourceTimes(RunHost& host, const QString& source, FileStatus& st, platform::FolderStatCache& cache) {
    if (const platform::ErrorCode error = cache.status(source, StatusField::All, st)) {
        if (platform::isMissingError(error)) {
            host.ShowMessage(kTextFileMissingPrefix + platform::displayName(source) + kTextFileMissingSuffix);
            return SourceState::Missing;
        }
        return SourceState::Unreadable;
    }
    return st.has(StatusField::Modified) ? SourceState::Read : SourceState::Unreadable;
}

void FormatSourceDates(const FileStatus& st, SourceDates& dates) {
    // File systems without a birth time: the last write is the earliest time known.
    dates.created = FormatFileDateText(st.has(StatusField::Created) ? st.created : st.modified);
    dates.written = FormatFileDateText(dates.lastWrite);
    dates.accessed = FormatFileDateText(st.accessed);
}

CopyDecision Decide(RunHost& host, const QString& source, const QString* target, FileTimeNs knownTargetTime,
                    SourceDates* wanted, CopyDecisionCache* sharedCache) {
    std::optional<CopyDecisionCache> ownCache;
    CopyDecisionCache& cache = sharedCache ? *sharedCache : ownCache.emplace();
    SourceDates local;
    SourceDates& dates = wanted ? *wanted : local;
    dates.created = dates.written = dates.accessed = kTextInvalidDate;
    dates.lastWrite = kNoFileTime;
    FileStatus st;
    switch (ReadSourceTimes(host, source, st, cache.source)) {
    case SourceState::Missing:
        return CopyDecision::Missing;
    case SourceState::Unreadable:
        return AskSkipForInvalidDate(host, source, dates);
    case SourceState::Read:
        break;
    }
    dates.lastWrite = st.modified;
    // The texts cost a time-zone conversion each: made only when someone reads them.
    if (wanted)
        FormatSourceDates(st, dates);

    FileTimeNs targetTime = knownTargetTime;
    if (target) {
        FileStatus tst;
        const platform::ErrorCode error = cache.target.status(*target, StatusField::Type | StatusField::Modified, tst);
        if (error == 0) {
            targetTime = tst.type == FileType::Directory ? kNoFileTime : tst.modified;
        } else if (platform::isMissingError(error)) {
            targetTime = kNoFileTime;
        } else {
            // The copy's time cannot be read (no permission on its folder, a link loop, ...).
            if (!wanted)
                FormatSourceDates(st, dates);
            return AskSkipForInvalidDate(host, source, dates);
        }
    }
    return dates.lastWrite > targetTime ? CopyDecision::Copy : CopyDecision::Skip;
}

} // namespace

QString FormatFileDateText(FileTimeNs t) {
    const QDateTime local = DateTimeFromFileTime(t);
    if (!local.isValid())
        return kTextInvalidDate;
    return local.toString(kDateTextFormat);
}

QString MakeCandidateEntry(const QString& path, qint64 size) {
    QString entry;
    entry.reserve(path.size() + 24);
    AppendCommaTextItem(entry, path);
    entry.append(QLatin1Char(','));
    AppendNumber(entry, size);
    return entry;
}

QStringView CandidatePathView(const QString& entry, QString& scratch, qint64& size) {
    bool ok = false;
    if (!entry.startsWith(QLatin1Char('"'))) {
        // An unquoted path holds no comma and no blank: the first one ends it.
        const char16_t* p = reinterpret_cast<const char16_t*>(entry.constData());
        const qsizetype n = entry.size();
        qsizetype end = 0;
        while (end < n && p[end] > u' ' && p[end] != u',')
            ++end;
        if (end == n || p[end] == u',') {
            size = end < n ? QStringView(entry).mid(end + 1).toLongLong(&ok) : 0;
            if (!ok)
                size = 0;
            return QStringView(entry).left(end);
        }
    }
    const QStringList fields = SplitCommaText(entry);
    scratch = fields.value(0);
    size = fields.size() > 1 ? fields.at(1).toLongLong(&ok) : 0;
    if (!ok)
        size = 0;
    return scratch;
}

void ParseCandidateEntry(const QString& entry, QString& path, qint64& size) {
    QString scratch;
    const QStringView view = CandidatePathView(entry, scratch, size);
    path = view.data() == scratch.constData() && !scratch.isEmpty() ? scratch : view.toString();
}

QString CandidatePath(const QString& entry) {
    QString path;
    qint64 size;
    ParseCandidateEntry(entry, path, size);
    return path;
}

int CollectChangedFiles(const QString& Dir, QStringList& Out, bool Recurse, const QDateTime& Since,
                        std::vector<FileTimeNs>* Times, WalkFileSink* Sink, WalkProblems* Problems) {
    if (Times)
        Times->resize(size_t(Out.size()), kNoFileTime); // entries already there have no known time
    TreeWalker(Out, Times, Recurse, FileTimeFromDateTime(Since), Sink, Problems, true).walk(Dir, true);
    return 0;
}

int CollectListedFiles(const QStringList& Paths, QStringList& Out, const QDateTime& Since, WalkProblems* Problems) {
    const FileTimeNs since = FileTimeFromDateTime(Since);
    auto problem = [Problems](WalkProblem::Kind kind, const QString& path, platform::ErrorCode error) {
        if (Problems)
            Problems->push_back({kind, path, error});
    };
    for (const QString& listed : Paths) {
        QString path = listed;
        path.remove(QLatin1Char('"'));
        if (path.isEmpty())
            continue;
        FileStatus st;
        const unsigned wanted = StatusField::Type | StatusField::Size | StatusField::Modified | StatusField::Changed;
        if (const platform::ErrorCode error = platform::readStatus(path, st, wanted)) {
            // The user listed it: a file that is gone is as much a failure as one that cannot be read.
            problem(platform::isMissingError(error) ? WalkProblem::Kind::Missing : WalkProblem::Kind::File, path,
                    error);
            continue;
        }
        if (st.type != FileType::Regular && st.type != FileType::Directory) {
            problem(WalkProblem::Kind::NotAFile, path, 0); // pipes and devices would block or never end
            continue;
        }
        if (st.modified > since || st.changed > since)
            Out << MakeCandidateEntry(path, st.size);
    }
    return 0;
}

QString UpperCaseAscii(QStringView text) {
    QString out = text.toString();
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0, n = out.size(); i < n; ++i)
        if (p[i] >= u'a' && p[i] <= u'z')
            p[i] = char16_t(p[i] - (u'a' - u'A'));
    return out;
}

QStringList ParseExclusionKeywords(const QString& JOGAI_EXT) {
    if (JOGAI_EXT.isEmpty())
        return {};
    return SplitCommaText(UpperCaseAscii(JOGAI_EXT));
}

bool IsExcludedByDirectory(QStringView sourcePath, const QStringList& ExcludedDirs) {
    for (const QString& dir : ExcludedDirs)
        if (!dir.isEmpty() && sourcePath.contains(dir, Qt::CaseSensitive))
            return true;
    return false;
}

bool IsExcludedByKeyword(QStringView upperCasedPath, const QStringList& Keywords) {
    for (const QString& keyword : Keywords)
        if (!keyword.isEmpty() && upperCasedPath.contains(keyword, Qt::CaseSensitive))
            return true;
    return false;
}

CopyDecision DecideCopy(RunHost& host, const QString& Source, const QString& Target, SourceDates* dates,
                        CopyDecisionCache* cache) {
    return Decide(host, Source, &Target, kNoFileTime, dates, cache);
}

std::optional<CopyDecision> DecideCopyFromWalk(FileTimeNs sourceTime, const QString& Target, CopyDecisionCache& cache) {
    if (sourceTime == kNoFileTime)
        return std::nullopt;
    FileStatus target;
    const platform::ErrorCode error = cache.target.status(Target, StatusField::Type | StatusField::Modified, target);
    return DecideCopyFromWalkStatus(sourceTime, error, target);
}

std::optional<CopyDecision> DecideCopyFromWalkStatus(FileTimeNs sourceTime, platform::ErrorCode error,
                                                     const FileStatus& target) {
    if (sourceTime == kNoFileTime)
        return std::nullopt;
    if (error != 0)
        return platform::isMissingError(error) ? std::optional(CopyDecision::Copy) : std::nullopt;
    if (target.type == FileType::Directory)
        return CopyDecision::Copy; // as DecideCopy: a folder is no copy, and the copy step reports it
    if (!target.has(StatusField::Modified))
        return std::nullopt;
    return sourceTime > target.modified ? CopyDecision::Copy : CopyDecision::Skip;
}

CopyDecision DecideCopyAgainstTime(RunHost& host, const QString& Source, const QDateTime& TargetTime,
                                   SourceDates* dates, CopyDecisionCache* cache) {
    return Decide(host, Source, nullptr, FileTimeFromDateTime(TargetTime), dates, cache);
}
