#include "engine/SourceSelection.h"

#include "engine/CopyPrimitives.h"
#include "engine/EngineTexts.h"
#include "engine/RunHost.h"
#include "platform/DirectoryReader.h"
#include "platform/NativePath.h"
#include "settings/CommaText.h"

#include <QFileInfo>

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

void appendNumber(QString& out, qint64 value) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(QLatin1StringView(buffer, r.ptr - buffer));
}

// Moves in's records to the end of out, giving back in's memory as it goes.
void appendRecords(CandidateRecords& out, CandidateRecords& in) {
    for (; !in.empty(); in.pop_front())
        out.push_back(std::move(in.front()));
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

// The directory walk, folder by folder: a folder's own files are stat'ed while it is open, its subfolders are
// walked after it has been closed, so the depth of the tree costs no open descriptors.
class TreeWalker {
public:
    TreeWalker(CandidateRecords& out, const WalkOptions& options, WalkFileSink* sink, WalkProblems* problems,
               bool split = false)
        : m_out(out), m_options(options), m_sink(sink), m_problems(problems), m_split(split) {}

    // whole: the folder was moved in or renamed since the since-time, every file below it is taken.
    void walk(const QString& dir, bool top, bool whole = false) {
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
        Listing listing;
        readListing(reader, dir, listing);
        Folder folder;
        folder.base = base;
        folder.whole = whole;
        folder.parts = new CompactPath::Parts;
        folder.parts->folder = base;
        for (const Entry& e : listing.entries)
            takeEntry(reader, listing, e, folder);
        reader.close();

        if (m_options.recurse)
            walkSubfolders(listing, folder, top);
        appendRecords(m_out, folder.files);
        QString& names = folder.parts->names;
        if (!names.isEmpty()) {
            names.squeeze(); // kept to the end of the run
            if (m_sink)
                m_sink->filesAdded(base, QString(names));
        }
    }

private:
    // The names of a folder in one buffer (each ends in a NUL), so an entry costs no allocation of its own.
    struct Entry {
        size_t offset;
        size_t length;
        FileType type;
    };
    struct Listing {
        std::vector<char> names;
        std::vector<Entry> entries;
        const char* name(const Entry& e) const { return names.data() + e.offset; }
    };
    struct Subfolder {
        const Entry* entry;
        bool whole;
    };
    // What one folder contributes.
    struct Folder {
        QString base; // the folder's path and "/"
        bool whole = false;
        CandidateRecords files;
        std::vector<Subfolder> subfolders;
        // The folder's text and its files' names, each followed by "/", shared by their records.
        QExplicitlySharedDataPointer<CompactPath::Parts> parts;
        QString path;             // scratch
        qsizetype baseBytes = -1; // worked out only when a name might make a path too long
    };
    enum class Found { File, Folder, Nothing };

    // Reads the visible entries, in byte order (as the names are stored).
    void readListing(platform::DirectoryReader& reader, const QString& dir, Listing& listing) {
        platform::DirectoryReader::Entry read;
        while (reader.next(read)) {
            if (read.hidden)
                continue;
            listing.entries.push_back({listing.names.size(), read.length, read.type});
            listing.names.insert(listing.names.end(), read.name, read.name + read.length + 1);
        }
        // Reading stopped before the end: what was read is still taken, the rest is reported.
        if (reader.error() != 0)
            problem(WalkProblem::Kind::Folder, dir, reader.error());
        const char* const text = listing.names.data();
        std::sort(listing.entries.begin(), listing.entries.end(),
                  [text](const Entry& a, const Entry& b) { return std::strcmp(text + a.offset, text + b.offset) < 0; });
    }

    void pathOf(Folder& folder, const Listing& listing, const Entry& e) {
        folder.path.resize(0);
        folder.path.append(folder.base);
        platform::appendFileName(folder.path, listing.name(e), e.length);
    }

    // The status of an entry. A status that cannot be read is reported, unless the file vanished since it was
    // listed; a link that leads nowhere is passed over (no file to back up) and said so.
    bool statusOf(platform::DirectoryReader& reader, const Listing& listing, const Entry& e, Links links,
                  FileStatus& st, Folder& folder) {
        // Only what the entry needs is asked for, which can be cheaper than a full status.
        constexpr unsigned kWanted =
            StatusField::Type | StatusField::Size | StatusField::Modified | StatusField::Changed;
        const platform::ErrorCode error = reader.status(listing.name(e), kWanted, links, st);
        if (error == 0)
            return true;
        if (platform::isMissingError(error) && links == Links::Follow && isLink(reader, listing, e)) {
            pathOf(folder, listing, e);
            problem(WalkProblem::Kind::DanglingLink, folder.path, error);
        } else if (links == Links::Follow && platform::isLinkLoopError(error)) {
            pathOf(folder, listing, e);
            problem(WalkProblem::Kind::DanglingLink, folder.path, error);
        } else if (!platform::isMissingError(error)) {
            pathOf(folder, listing, e);
            problem(WalkProblem::Kind::File, folder.path, error);
        }
        return false;
    }

    static bool isLink(platform::DirectoryReader& reader, const Listing& listing, const Entry& e) {
        if (e.type == FileType::Link)
            return true;
        FileStatus st;
        return reader.status(listing.name(e), StatusField::Type, Links::NoFollow, st) == 0 && st.type == FileType::Link;
    }

    // What an entry is, links counted by what they point to.
    Found classify(platform::DirectoryReader& reader, const Listing& listing, const Entry& e, FileStatus& st,
                   Folder& folder) {
        switch (e.type) {
        case FileType::Directory:
            return Found::Folder;
        case FileType::Regular:
            return statusOf(reader, listing, e, Links::NoFollow, st, folder) && st.type == FileType::Regular
                       ? Found::File
                       : Found::Nothing;
        case FileType::Link:
            return followLink(reader, listing, e, st, folder);
        case FileType::Unknown:
            if (!statusOf(reader, listing, e, Links::NoFollow, st, folder))
                return Found::Nothing;
            if (st.type == FileType::Directory)
                return Found::Folder;
            if (st.type == FileType::Link)
                return followLink(reader, listing, e, st, folder);
            return st.type == FileType::Regular ? Found::File : Found::Nothing;
        case FileType::Other: // sockets, pipes, devices
            break;
        }
        return Found::Nothing;
    }

    // A link to a file is that file; a link to a folder is not descended, and said so.
    Found followLink(platform::DirectoryReader& reader, const Listing& listing, const Entry& e, FileStatus& st,
                     Folder& folder) {
        if (!statusOf(reader, listing, e, Links::Follow, st, folder))
            return Found::Nothing;
        if (st.type == FileType::Directory) {
            pathOf(folder, listing, e);
            problem(WalkProblem::Kind::LinkToFolder, folder.path, 0);
        }
        return st.type == FileType::Regular ? Found::File : Found::Nothing;
    }

    void takeEntry(platform::DirectoryReader& reader, const Listing& listing, const Entry& e, Folder& folder) {
        FileStatus st;
        switch (classify(reader, listing, e, st, folder)) {
        case Found::Nothing:
            return;
        case Found::Folder:
            folder.subfolders.push_back({&e, folder.whole || movedIn(reader, listing, e)});
            return;
        case Found::File:
            break;
        }
        // Creating, renaming or moving a file sets its status change time: a file that arrives with old
        // dates (copied with its dates kept, unpacked, moved in) is taken as well.
        if (!folder.whole && st.modified <= m_options.since && st.changed <= m_options.since)
            return;
        pathOf(folder, listing, e);
        if (!m_options.leaveOut.isEmpty() && folder.path.startsWith(m_options.leaveOut))
            return;
        if (qsizetype(e.length) + folder.base.size() * 3 > platform::kMaxPathBytes) {
            if (folder.baseBytes < 0)
                folder.baseBytes = platform::encodePath(folder.base).size();
            // Read through the open folder, the file has no path the copy could open.
            if (folder.baseBytes + qsizetype(e.length) > platform::kMaxPathBytes) {
                problem(WalkProblem::Kind::File, folder.path, platform::nameTooLongError());
                return;
            }
        }
        QString& names = folder.parts->names;
        const qsizetype offset = names.size();
        const QStringView name = QStringView(folder.path).mid(folder.base.size());
        names.append(name);
        names.append(QLatin1Char('/'));
        folder.files.push_back({CompactPath(folder.parts, offset, name.size()), st.size, st.modified, st.changed, -1});
    }

    // A folder moved in or renamed keeps its files' old times; its own status change time tells. Only asked
    // in a fast run.
    bool movedIn(platform::DirectoryReader& reader, const Listing& listing, const Entry& e) const {
        if (m_options.since == kNoFileTime)
            return false;
        FileStatus st;
        return reader.status(listing.name(e), StatusField::Changed, Links::NoFollow, st) == 0 &&
               st.changed > m_options.since;
    }

    void walkSubfolders(const Listing& listing, Folder& folder, bool top) {
        std::vector<std::pair<QString, bool>> paths;
        paths.reserve(folder.subfolders.size());
        for (const Subfolder& sub : folder.subfolders) {
            // Texts of their own: nothing the two threads hold shares a buffer.
            QString path;
            path.reserve(folder.base.size() + qsizetype(sub.entry->length) + 1);
            path.append(folder.base);
            platform::appendFileName(path, listing.name(*sub.entry), sub.entry->length);
            if (!m_options.leaveOut.isEmpty() && (path + QLatin1Char('/')).startsWith(m_options.leaveOut))
                continue; // the backup's own target
            paths.emplace_back(std::move(path), sub.whole);
        }
        size_t own = paths.size();
        std::optional<TreeWalker> helper;
        std::jthread helperThread;
        if (m_split && top && paths.size() >= 2) {
            // The later half of the top folder's subfolders is read on a second thread into lists of its
            // own, appended after the first half's: the same list, in the same order, in less time.
            own = (paths.size() + 1) / 2;
            std::vector<std::pair<QString, bool>> later(std::make_move_iterator(paths.begin() + own),
                                                        std::make_move_iterator(paths.end()));
            helper.emplace(m_helperOut, m_options, m_sink ? &m_helperSink : nullptr,
                           m_problems ? &m_helperProblems : nullptr);
            try {
                helperThread = std::jthread([&helper, later = std::move(later)] {
                    for (const auto& [path, whole] : later)
                        helper->walk(path, false, whole);
                });
            } catch (const std::system_error&) {
                own = paths.size(); // no second thread to be had: this one reads them all
                helper.reset();
            }
        }
        for (size_t i = 0; i < own && i < paths.size(); ++i)
            walk(paths[i].first, false, paths[i].second);
        if (helperThread.joinable()) {
            helperThread.join();
            appendRecords(m_out, m_helperOut);
            if (m_sink)
                m_helperSink.forwardTo(*m_sink);
            if (m_problems)
                m_problems->insert(m_problems->end(), std::make_move_iterator(m_helperProblems.begin()),
                                   std::make_move_iterator(m_helperProblems.end()));
        }
    }

    void problem(WalkProblem::Kind kind, const QString& path, platform::ErrorCode error) {
        if (m_problems)
            m_problems->push_back({kind, path, error});
    }

    CandidateRecords& m_out;
    const WalkOptions& m_options;
    WalkFileSink* m_sink;
    WalkProblems* m_problems;
    bool m_split;
    // What the second thread of a split walk collects.
    CandidateRecords m_helperOut;
    HeldWalkFiles m_helperSink;
    WalkProblems m_helperProblems;
};

CopyDecision askSkipForInvalidDate(RunHost& host, const QString& source, const SourceDates& dates) {
    // Skipped or stopped, this file is not backed up: a later fast run must still take it.
    host.MarkRunIncomplete();
    const QString text = kTextPromptPHead + dates.created + QStringLiteral("\r\n") + kTextPromptPUpdated +
                         dates.written + QStringLiteral("\r\n") + kTextPromptPFileName + platform::displayName(source);
    return host.AskYesCancel(text) == RunHost::Answer::Cancel ? CopyDecision::Stop : CopyDecision::Declined;
}

void formatSourceDates(const FileStatus& st, SourceDates& dates) {
    // File systems without a birth time: the last write is the earliest time known.
    dates.created = formatFileDateText(st.has(StatusField::Created) ? st.created : st.modified);
    dates.written = formatFileDateText(st.modified);
    dates.accessed = formatFileDateText(st.accessed);
}

// A path with links resolved, also when its last parts do not exist yet.
QString resolvedPath(const QString& path) {
    QString rest;
    QString existing = path;
    while (!existing.isEmpty()) {
        const QString resolved = QFileInfo(existing).canonicalFilePath();
        if (!resolved.isEmpty())
            return rest.isEmpty() ? resolved : resolved + QLatin1Char('/') + rest;
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        const QString name = existing.mid(slash + 1);
        if (!name.isEmpty())
            rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        existing = existing.left(slash);
    }
    return QString();
}

} // namespace

QString formatFileDateText(FileTimeNs t) {
    const QDateTime local = dateTimeFromFileTime(t);
    if (!local.isValid())
        return kTextInvalidDate;
    return local.toString(kDateTextFormat);
}

CompactPath::CompactPath(const QString& path) {
    if (path.isEmpty())
        return;
    m_parts = new Parts;
    m_parts->folder = path;
}

QString CompactPath::toString() const {
    if (!m_parts)
        return QString();
    if (m_length == 0)
        return m_parts->folder;
    QString out;
    assignTo(out);
    return out;
}

void CompactPath::assignTo(QString& out) const {
    if (!m_parts) {
        out.resize(0);
        return;
    }
    if (m_length == 0) {
        out = m_parts->folder;
        return;
    }
    // Copied straight into out's buffer, which keeps its room from one path to the next.
    const QString& folder = m_parts->folder;
    out.resize(folder.size() + qsizetype(m_length));
    QChar* to = out.data();
    std::copy_n(folder.constData(), folder.size(), to);
    std::copy_n(m_parts->names.constData() + m_offset, m_length, to + folder.size());
}

qsizetype CompactPath::size() const {
    return m_parts ? m_parts->folder.size() + qsizetype(m_length) : 0;
}

QString makeCandidateEntry(const QString& path, qint64 size) {
    QString entry;
    entry.reserve(path.size() + 24);
    appendCommaTextItem(entry, path);
    entry.append(QLatin1Char(','));
    appendNumber(entry, size);
    return entry;
}

QStringView candidatePathView(const QString& entry, QString& scratch, qint64& size) {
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
    const QStringList fields = splitCommaText(entry);
    scratch = fields.value(0);
    size = fields.size() > 1 ? fields.at(1).toLongLong(&ok) : 0;
    if (!ok)
        size = 0;
    return scratch;
}

void parseCandidateEntry(const QString& entry, QString& path, qint64& size) {
    QString scratch;
    const QStringView view = candidatePathView(entry, scratch, size);
    path = view.data() == scratch.constData() && !scratch.isEmpty() ? scratch : view.toString();
}

QString candidatePath(const QString& entry) {
    QString path;
    qint64 size;
    parseCandidateEntry(entry, path, size);
    return path;
}

CandidateRecords candidatesFromEntries(const QStringList& entries) {
    CandidateRecords out;
    QString path;
    for (const QString& entry : entries) {
        Candidate& c = out.emplace_back();
        parseCandidateEntry(entry, path, c.size);
        c.path = path;
    }
    return out;
}

QStringList entriesFromCandidates(CandidateRecords&& candidates) {
    QStringList out;
    out.reserve(qsizetype(candidates.size()));
    for (Candidate& c : candidates) {
        out.append(makeCandidateEntry(c.path, c.size));
        c.path = CompactPath(); // the list and the records are not held twice over
    }
    candidates.clear();
    return out;
}

void collectCandidates(const QString& Dir, CandidateRecords& Out, const WalkOptions& options, WalkFileSink* Sink,
                       WalkProblems* Problems) {
    const size_t first = Out.size();
    TreeWalker(Out, options, Sink, Problems, true).walk(Dir, true);
    if (Sink)
        for (size_t i = first; i < Out.size(); ++i)
            Out[i].walkIndex = qint32(i - first);
}

int CollectChangedFiles(const QString& Dir, QStringList& Out, bool Recurse, const QDateTime& Since, WalkFileSink* Sink,
                        WalkProblems* Problems) {
    CandidateRecords found;
    WalkOptions options;
    options.recurse = Recurse;
    options.since = fileTimeFromDateTime(Since);
    collectCandidates(Dir, found, options, Sink, Problems);
    Out.append(entriesFromCandidates(std::move(found)));
    return 0;
}

void collectListedCandidates(const QStringList& Paths, CandidateRecords& Out, FileTimeNs since,
                             WalkProblems* Problems) {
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
            Out.push_back({path, st.size, st.modified, st.changed, -1});
    }
}

int CollectListedFiles(const QStringList& Paths, QStringList& Out, const QDateTime& Since, WalkProblems* Problems) {
    CandidateRecords found;
    collectListedCandidates(Paths, found, fileTimeFromDateTime(Since), Problems);
    Out.append(entriesFromCandidates(std::move(found)));
    return 0;
}

QString upperCaseAscii(QStringView text) {
    QString out = text.toString();
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0, n = out.size(); i < n; ++i)
        if (p[i] >= u'a' && p[i] <= u'z')
            p[i] = char16_t(p[i] - (u'a' - u'A'));
    return out;
}

QStringList parseExclusionKeywords(const QString& JOGAI_EXT) {
    if (JOGAI_EXT.isEmpty())
        return {};
    return splitCommaText(upperCaseAscii(JOGAI_EXT));
}

bool isExcludedByDirectory(QStringView sourcePath, const QStringList& ExcludedDirs) {
    for (const QString& dir : ExcludedDirs)
        if (!dir.isEmpty() && sourcePath.contains(dir, Qt::CaseSensitive))
            return true;
    return false;
}

bool isExcludedByKeyword(QStringView upperCasedPath, const QStringList& Keywords) {
    for (const QString& keyword : Keywords)
        if (!keyword.isEmpty() && upperCasedPath.contains(keyword, Qt::CaseSensitive))
            return true;
    return false;
}

CopyStatus CopyStatus::fromFile(platform::ErrorCode error, const FileStatus& status) {
    CopyStatus copy;
    if (error != 0) {
        copy.state = platform::isMissingError(error) ? State::Absent : State::Unreadable;
        return copy;
    }
    // A folder under the copy's name is no copy; the copy step reports it.
    if (status.type == FileType::Directory)
        return copy;
    if (!status.has(StatusField::Modified)) {
        copy.state = State::Unreadable;
        return copy;
    }
    copy.state = State::Present;
    copy.size = status.has(StatusField::Size) ? status.size : -1;
    copy.modified = status.modified;
    return copy;
}

CopyStatus CopyStatus::fromTime(const QDateTime& time) {
    CopyStatus copy;
    if (time.isValid()) {
        copy.state = State::Present;
        copy.modified = fileTimeFromDateTime(time);
    }
    return copy;
}

CopyStatus readCopyStatus(const QString& target, platform::FolderStatCache* cache) {
    constexpr unsigned kWanted = StatusField::Type | StatusField::Size | StatusField::Modified;
    FileStatus st;
    const platform::ErrorCode error =
        cache ? cache->status(target, kWanted, st) : platform::readStatus(target, st, kWanted);
    return CopyStatus::fromFile(error, st);
}

CopyDecision DecideCopy(RunHost& host, Candidate& candidate, const CopyStatus& copy, const StoredTime& kept,
                        SourceDates* dates, platform::FolderStatCache* sourceCache) {
    SourceDates local;
    SourceDates& shown = dates ? *dates : local;
    shown.created = shown.written = shown.accessed = kTextInvalidDate;
    shown.lastWrite = kNoFileTime;

    // The walk read the times of its files; entries handed in are looked up now.
    qint64 sourceSize = candidate.size;
    FileStatus st;
    bool haveStatus = false;
    if (candidate.mtime == kNoFileTime || dates) {
        const platform::ErrorCode error = sourceCache ? sourceCache->status(candidate.path, StatusField::All, st)
                                                      : platform::readStatus(candidate.path, st, StatusField::All);
        if (error != 0 && platform::isMissingError(error)) {
            host.ShowMessage(kTextFileMissingPrefix + platform::displayName(candidate.path) + kTextFileMissingSuffix);
            return CopyDecision::Missing;
        }
        if (error != 0 || !st.has(StatusField::Modified))
            return askSkipForInvalidDate(host, candidate.path, shown);
        haveStatus = true;
        candidate.mtime = st.modified;
        candidate.ctime = st.changed;
        sourceSize = st.size;
        // The texts cost a time-zone conversion each: made only when someone reads them.
        if (dates)
            formatSourceDates(st, shown);
    }
    shown.lastWrite = candidate.mtime;

    switch (copy.state) {
    case CopyStatus::State::Absent:
        return CopyDecision::Copy;
    case CopyStatus::State::Unreadable:
        // The copy's time cannot be read (no permission on its folder, a link loop, ...).
        if (!haveStatus)
            haveStatus = platform::readStatus(candidate.path, st, StatusField::All) == 0;
        if (haveStatus)
            formatSourceDates(st, shown);
        return askSkipForInvalidDate(host, candidate.path, shown);
    case CopyStatus::State::Present:
        break;
    }
    // The quick check every copy tool makes: a copy of another size is no copy of this file, whatever its time.
    if (copy.size >= 0 && copy.size != sourceSize)
        return CopyDecision::Copy;
    if (kept.exact())
        return candidate.mtime > copy.modified ? CopyDecision::Copy : CopyDecision::Skip;
    // Rounding to the file system's step moves a time by less than one step, whichever way it rounds; a
    // change within one step after the copy cannot be told from the copy's time alone.
    return candidate.mtime - (copy.modified - kept.offset) >= kept.step ? CopyDecision::Copy : CopyDecision::Skip;
}

QString targetInsideSource(const QString& FromDir, const QString& ToDir) {
    const QString from = resolvedPath(expandFullPath(FromDir));
    const QString to = resolvedPath(expandFullPath(ToDir));
    const QString prefix = from.endsWith(QLatin1Char('/')) ? from : from + QLatin1Char('/');
    if (from.isEmpty() || to.isEmpty() || !to.startsWith(prefix))
        return QString();
    const QString base = FromDir.endsWith(QLatin1Char('/')) ? FromDir : FromDir + QLatin1Char('/');
    // A FromDir ending in "/" joins the rest straight onto ToDir: then the copies begin with ToDir's text alone.
    const bool joined = FromDir.endsWith(QLatin1Char('/')) && !ToDir.endsWith(QLatin1Char('/'));
    return base + to.mid(prefix.size()) + (joined ? QString() : QStringLiteral("/"));
}
