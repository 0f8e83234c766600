/*
 * Reads and writes an INI settings file kept on disk, or in memory when made by fromBytes. Each
 * read decodes the whole text again and sees one section through SectionValues: only the first
 * section of a name and the first key of a name, both compared without case. Each write runs
 * lockForWrite, loadBytesForWrite, an edit of an IniDocument, then saveBytes, in that order, so
 * the edit starts from bytes read under the lock. Lines the edit leaves alone keep their original
 * bytes and encoding. The in-memory form shares its bytes through Memory, takes no lock and
 * replaces those bytes on save.
 */
#include "settings/IniFile.h"

#include "settings/AppError.h"
#include "settings/SettingsKeys.h"

#include "platform/FileLock.h"
#include "platform/FileOperations.h"
#include "platform/LegacyEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>

#include <optional>
#include <vector>

namespace {

// The name readNameList gives an entry that has no NAME_ key.
const QString kUndefined = QStringLiteral("未定義");

// Only ASCII blanks are trimmed around names and values: a full-width space is part of a Japanese name.
QStringView blankTrimmed(QStringView t) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!t.isEmpty() && blank(t.front()))
        t = t.mid(1);
    while (!t.isEmpty() && blank(t.back()))
        t.chop(1);
    return t;
}

// All section and key matching, in both readers and IniDocument, goes through this
// case-insensitive comparison.
bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The section name of a header line; false when the line is not a header.
bool headerName(QStringView line, QStringView& name) {
    const QStringView t = blankTrimmed(line);
    if (!t.startsWith(u'['))
        return false;
    // A header with no closing bracket still counts, its name being everything after '['. Text
    // after ']' is ignored, so "[ Main ] x" gives Main.
    const qsizetype close = t.indexOf(u']', 1);
    name = blankTrimmed(close < 0 ? t.mid(1) : t.mid(1, close - 1));
    return true;
}

bool keyLine(QStringView line, QStringView& key, QStringView& value) {
    // The split is at the first '=', so a value may contain '='. A line such as "=x" has an empty
    // key and is not a key line.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    key = blankTrimmed(line.left(eq));
    value = blankTrimmed(line.mid(eq + 1));
    return !key.isEmpty();
}

// Calls f(line) for every line of text, without the line end (LF or CR LF).
template <typename F> void forEachLine(const QString& text, F f) {
    const QStringView all(text);
    qsizetype start = 0;
    // A trailing LF adds no final empty line. "a\r\nb" yields "a" and "b".
    while (start < all.size()) {
        qsizetype end = all.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? all.size() : end + 1;
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Returning false from f ends the walk early.
        if (!f(line))
            return;
        start = next;
    }
}

// A value is one line of text; a line break in it would split the entry in two.
QString oneLine(const QString& value) {
    QString v = value;
    // Each break character becomes one space, so "a\r\nb" becomes "a  b" with two spaces.
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');
    return v;
}

int parseInt(QStringView text) {
    const QStringView t = blankTrimmed(text);
    bool ok = false;
    // Hex is parsed as unsigned and then cast, so 0xFFFFFFFF comes back as -1. Text that doesn't
    // parse in full gives 0, not the caller's default.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const uint u = t.mid(2).toUInt(&ok, 16);
        return ok ? static_cast<int>(u) : 0;
    }
    const int i = t.toInt(&ok, 10);
    return ok ? i : 0;
}

// The keys of one section as readers see it: the first section of that name, the first key of a name.
class SectionValues {
public:
    SectionValues(const QString& text, const QString& section) {
        bool inside = false;
        // At the first header after the wanted section the walk stops, so a later section of the
        // same name is never read.
        forEachLine(text, [&](QStringView line) {
            QStringView name, key, value;
            if (headerName(line, name)) {
                if (inside)
                    return false;
                inside = sameName(name, section);
                m_found = m_found || inside;
            } else if (inside && keyLine(line, key, value)) {
                // Lookup keys are case-folded, while m_keys keeps the first spelling seen, in file
                // order.
                const QString folded = key.toString().toCaseFolded();
                if (!m_values.contains(folded)) {
                    m_values.insert(folded, value.toString());
                    m_keys << key.toString();
                }
            }
            return true;
        });
    }

    bool found() const { return m_found; }
    const QStringList& keys() const { return m_keys; }

    const QString* find(const QString& key) const {
        const auto it = m_values.constFind(key.toCaseFolded());
        return it == m_values.cend() ? nullptr : &*it;
    }
    QString string(const QString& key, const QString& def) const {
        const QString* v = find(key);
        // The default is cut to IniFile::kMaxStringLength characters just like a stored value.
        return (v ? *v : def).left(IniFile::kMaxStringLength);
    }
    int integer(const QString& key, int def) const {
        const QString* v = find(key);
        // A key that is present but unparsable gives 0, not def.
        return v ? parseInt(*v) : def;
    }

private:
    bool m_found = false;
    QHash<QString, QString> m_values;
    QStringList m_keys;
};

enum class TextEncoding { Utf8, CodePage932 };

// The encoding of a file's bytes and their text: UTF-8 when they are valid UTF-8, else code page 932.
TextEncoding encodingOf(QByteArrayView bytes, QString* text) {
    // Being stateless, the decoder keeps no partial sequence, so hasError reflects the whole
    // input, including a sequence cut off at the end.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (!utf8.hasError()) {
        if (decoded.startsWith(QChar(0xFEFF)))
            decoded.remove(0, 1);
        if (text)
            *text = std::move(decoded);
        return TextEncoding::Utf8;
    }
    if (text)
        *text = platform::decodeCodePage932(bytes);
    return TextEncoding::CodePage932;
}

// The whole file for writing: lines before the first section, then each section with its own lines,
// so that a change touches only the lines of its section. Each line read keeps its bytes, so lines the
// change does not touch are written back exactly as they were, whatever their encoding.
class IniDocument {
public:
    explicit IniDocument(const QByteArray& bytes) {
        // The encoding is decided once for the whole file, and addLine decodes every line with it.
        m_encoding = encodingOf(bytes, nullptr);
        qsizetype start = 0;
        while (start < bytes.size()) {
            // Lines split on LF only. A CR before it stays in the raw bytes and is taken off the
            // text in addLine.
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                end = bytes.size();
            addLine(QByteArrayView(bytes).sliced(start, end - start), start == 0);
            // After a final LF, start equals bytes.size(), so "a\n" gives one line while "a\n\n"
            // gives "a" and an empty line.
            start = end + 1;
        }
    }

    QByteArray bytes() const {
        std::optional<QByteArray> out = encodeAll(m_encoding);
        // A new value the code page has no place for: the file becomes UTF-8 rather than lose it.
        if (!out)
            out = encodeAll(TextEncoding::Utf8);
        return *out;
    }

    void set(const QString& section, const QString& key, const QString& value) {
        Section* s = find(section);
        if (!s) {
            // A missing section is added at the end of the file, with the new key as its only
            // line.
            m_sections.push_back({section, newLine(u'[' + section + u']'), {newLine(key + u'=' + oneLine(value))}});
            return;
        }
        const qsizetype at = findKey(*s, key);
        if (at >= 0) {
            // The key keeps its spelling in the file; only the value changes.
            QStringView stored, old;
            keyLine(s->lines[at].text, stored, old);
            const QString text = stored.toString() + u'=' + oneLine(value);
            // Setting the value a line already holds keeps its original bytes, so such a write
            // leaves those bytes unchanged.
            if (text != s->lines[at].text)
                s->lines[at] = newLine(text);
            return;
        }
        // After the section's last non-blank line, so blank lines before the next section stay there.
        qsizetype insertAt = qsizetype(s->lines.size());
        // For lines "a=1", "", "" insertAt stops at 1, so the new key goes between "a=1" and the
        // blank lines.
        while (insertAt > 0 && blankTrimmed(s->lines[insertAt - 1].text).isEmpty())
            --insertAt;
        s->lines.insert(s->lines.begin() + insertAt, newLine(key + u'=' + oneLine(value)));
    }

    bool eraseKey(const QString& section, const QString& key) {
        Section* s = find(section);
        const qsizetype at = s ? findKey(*s, key) : -1;
        if (at < 0)
            return false;
        s->lines.erase(s->lines.begin() + at);
        return true;
    }

    // Every section of that name goes, so no stale keys can surface from a later duplicate.
    bool eraseSection(const QString& section) {
        // Erasing shifts indices, so the cached index is dropped.
        m_cached = -1;
        const auto before = m_sections.size();
        std::erase_if(m_sections, [&](const Section& s) { return sameName(s.name, section); });
        return m_sections.size() != before;
    }

    int integer(const QString& section, const QString& key, int def) const {
        const Section* s = find(section);
        const qsizetype at = s ? findKey(*s, key) : -1;
        if (at < 0)
            return def;
        QStringView k, v;
        keyLine(s->lines[at].text, k, v);
        return parseInt(v);
    }

private:
    struct Line {
        QString text;   // without the line end
        QByteArray raw; // the bytes read, line end included but for the LF; null for a new or changed line
    };
    struct Section {
        QString name;
        Line header;
        std::vector<Line> lines;
    };

    // A null raw marks the line for encoding from its text in encodeAll.
    static Line newLine(QString text) { return {std::move(text), QByteArray()}; }

    void addLine(QByteArrayView raw, bool first) {
        Line line;
        line.raw = raw.toByteArray();
        if (line.raw.isNull())
            line.raw = QByteArray("", 0); // an empty line read is kept, too
        QByteArrayView content = raw;
        if (content.endsWith('\r')) {
            content.chop(1);
            // Only the first line decides the line end of new lines.
            if (first)
                m_lineEnd = "\r";
        }
        if (m_encoding == TextEncoding::Utf8) {
            line.text = QString::fromUtf8(content);
            // A BOM is looked for only at the start of the file.
            if (first && line.text.startsWith(QChar(0xFEFF)))
                line.text.remove(0, 1);
        } else {
            line.text = platform::decodeCodePage932(content);
        }
        QStringView name;
        // A header starts a new section and is kept as that section's header line. Lines before
        // any header form the preamble.
        if (headerName(line.text, name))
            m_sections.push_back({name.toString(), std::move(line), {}});
        else if (m_sections.empty())
            m_preamble.push_back(std::move(line));
        else
            m_sections.back().lines.push_back(std::move(line));
    }

    // Lines read keep their bytes unless the file changes its encoding; then every line is converted (bytes
    // that were not valid in the old one are left as U+FFFD, so the whole file is valid in the new one).
    std::optional<QByteArray> encodeAll(TextEncoding encoding) const {
        QByteArray out;
        bool ok = true;
        const auto append = [&](const Line& line) {
            // Raw bytes already hold the line's CR if it had one, so only the LF is added after
            // them.
            if (!line.raw.isNull() && encoding == m_encoding) {
                out += line.raw;
            } else if (encoding == TextEncoding::Utf8) {
                out += line.text.toUtf8();
                // New or converted lines get the file's line end: CR LF when the first line had
                // one, else LF alone.
                out += m_lineEnd;
            } else if (const auto encoded = platform::encodeCodePage932(line.text)) {
                out += *encoded;
                out += m_lineEnd;
            } else {
                // The walk goes on, but the result is dropped, and bytes() then encodes the whole
                // file as UTF-8.
                ok = false;
            }
            // Every line gets an LF, the last one too, so a file read without a final LF gains one
            // on write.
            out += '\n';
        };
        for (const Line& line : m_preamble)
            append(line);
        for (const Section& s : m_sections) {
            append(s.header);
            for (const Line& line : s.lines)
                append(line);
        }
        if (!ok)
            return std::nullopt;
        return out;
    }

    Section* find(const QString& section) {
        const qsizetype i = indexOf(section);
        return i < 0 ? nullptr : &m_sections[i];
    }
    const Section* find(const QString& section) const {
        const qsizetype i = indexOf(section);
        return i < 0 ? nullptr : &m_sections[i];
    }
    qsizetype indexOf(const QString& section) const {
        // Lists write many keys into one section in a row.
        if (m_cached >= 0 && m_cached < qsizetype(m_sections.size()) && sameName(m_sections[m_cached].name, section))
            return m_cached;
        for (qsizetype i = 0; i < qsizetype(m_sections.size()); ++i) {
            if (sameName(m_sections[i].name, section))
                return m_cached = i;
        }
        return -1;
    }

    // Returns the first key line of that name, so a later duplicate key in the same section is
    // never changed or erased.
    static qsizetype findKey(const Section& s, const QString& key) {
        QStringView k, v;
        for (qsizetype i = 0; i < qsizetype(s.lines.size()); ++i) {
            if (keyLine(s.lines[i].text, k, v) && sameName(k, key))
                return i;
        }
        return -1;
    }

    TextEncoding m_encoding = TextEncoding::Utf8;
    QByteArray m_lineEnd; // before the LF of new lines: CR when the file's first line ends with CR LF
    std::vector<Line> m_preamble;
    std::vector<Section> m_sections;
    // Index of the last section found, or -1; only meaningful while m_sections is unchanged, which
    // is why eraseSection clears it.
    mutable qsizetype m_cached = -1;
};

int limited(qsizetype n, int limit) {
    // A limit of zero or below means no limit. With n = 30 and limit 20 the result is 20, and with
    // limit 0 it is 30. An n of -1 (no MAX key) stays -1, so the callers' loops run zero times.
    return static_cast<int>(limit > 0 && limit < n ? limit : n);
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::listKeyNumber(int position) {
    // Two digits at least: 7 gives 07, 12 gives 12, 100 gives 100.
    return QString::number(position).rightJustified(2, u'0');
}

QString IniFile::writeFailure() const {
    return QDir::toNativeSeparators(m_path) + QStringLiteral(" に書き込めません");
}

bool IniFile::isUsableSectionName(QStringView name) {
    // Rejects a name with leading or trailing spaces or tabs, which the reader would trim. It also
    // rejects a ']' that would end the header early, and any line break.
    return !name.isEmpty() && blankTrimmed(name).size() == name.size() && !name.contains(u']') &&
           !name.contains(u'\n') && !name.contains(u'\r');
}

bool IniFile::isUsableKeyName(QStringView name) {
    // A '=' would split the key, and a leading '[' would make the line read as a header.
    return !name.isEmpty() && blankTrimmed(name).size() == name.size() && !name.contains(u'=') &&
           !name.startsWith(u'[') && !name.contains(u'\n') && !name.contains(u'\r');
}

void IniFile::checkNames(const QString& section, const QString* key) const {
    // The section is checked first. A null bad means every checked name is usable, and a null key
    // pointer checks only the section.
    const QString& bad = !isUsableSectionName(section) ? section : (key && !isUsableKeyName(*key) ? *key : QString());
    if (!bad.isNull())
        throw AppError(writeFailure() + QStringLiteral("\r\n「%1」は「=」「[」「]」を含むか前後に空白があるため、"
                                                       "設定ファイルに書き込めません")
                                            .arg(bad));
}

IniFile IniFile::fromBytes(QByteArray bytes) {
    // An in-memory file has an empty path and is never read from or written to disk.
    IniFile ini{QString()};
    ini.m_memory = std::make_shared<Memory>();
    ini.m_memory->bytes = std::move(bytes);
    return ini;
}

QByteArray IniFile::bytes() const {
    return m_memory ? m_memory->bytes : QByteArray();
}

std::optional<QString> IniFile::readProblem() const {
    if (m_memory)
        return std::nullopt;
    QByteArray bytes;
    const platform::ErrorCode error = platform::readWholeFile(m_path, bytes);
    // A missing file is not a problem: reads then see empty text.
    if (error == 0 || platform::isMissingError(error))
        return std::nullopt;
    return platform::systemErrorText(error);
}

QString IniFile::loadText() const {
    if (m_memory) {
        // The decoded text is cached until saveBytes replaces the bytes.
        if (!m_memory->decoded) {
            encodingOf(m_memory->bytes, &m_memory->text);
            m_memory->decoded = true;
        }
        return m_memory->text;
    }
    QByteArray bytes;
    // Any read failure, a missing file included, gives empty text, so every read returns its
    // default.
    if (platform::readWholeFile(m_path, bytes) != 0)
        return {};
    QString text;
    encodingOf(bytes, &text);
    return text;
}

std::unique_ptr<platform::FileLock> IniFile::lockForWrite() const {
    if (m_memory)
        return nullptr;
    // The lock is held on a separate file next to the settings file, which is itself replaced on
    // save. The returned object keeps it held through the whole read, edit and save.
    auto lock = std::make_unique<platform::FileLock>(m_path + QStringLiteral(".lock"));
    if (!lock->lock())
        throw AppError(writeFailure());
    return lock;
}

QByteArray IniFile::loadBytesForWrite() const {
    if (m_memory)
        return m_memory->bytes;
    QByteArray bytes;
    const platform::ErrorCode error = platform::readWholeFile(m_path, bytes);
    // A file that exists but cannot be read would be replaced by the new key alone.
    if (error != 0 && !platform::isMissingError(error))
        throw AppError(writeFailure());
    return bytes;
}

void IniFile::saveBytes(const QByteArray& data) const {
    if (m_memory) {
        m_memory->bytes = data;
        m_memory->decoded = false;
        return;
    }
    // Existence and permissions are read before writing so the replacing file can take them over.
    const bool exists = QFileInfo::exists(m_path);
    const QFile::Permissions existing = QFile::permissions(m_path);
    QSaveFile file(m_path);
    // With the direct-write fallback off, a file that can't be replaced through a temporary copy
    // fails to open instead of being overwritten in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(writeFailure());
    const QFile::Permissions ownerBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    // With m_ownerOnly, existing group and other bits are dropped, and a new file gets owner read
    // and write only. Otherwise a new file keeps QSaveFile's default permissions.
    if (exists)
        file.setPermissions(m_ownerOnly ? (existing & ownerBits) : existing);
    else if (m_ownerOnly)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // When the write is short or commit fails, QSaveFile drops its temporary copy and the file on
    // disk stays as it was.
    if (file.write(data) != data.size() || !file.commit())
        throw AppError(writeFailure());
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    // Each read loads and decodes the file again, so calls in a row each see the file as it is at
    // that moment.
    return SectionValues(loadText(), section).string(key, def);
}

int IniFile::readInt(const QString& section, const QString& key, int def) const {
    return SectionValues(loadText(), section).integer(key, def);
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    return SectionValues(loadText(), section).find(key) != nullptr;
}

bool IniFile::hasSection(const QString& section) const {
    return SectionValues(loadText(), section).found();
}

// Names come in order of first appearance; duplicates differing only in case count once, and the
// first spelling is kept.
QStringList IniFile::sectionNames() const {
    QStringList names;
    forEachLine(loadText(), [&](QStringView line) {
        QStringView name;
        if (headerName(line, name)) {
            bool seen = false;
            for (const QString& n : std::as_const(names))
                seen = seen || sameName(n, name);
            if (!seen)
                names << name.toString();
        }
        return true;
    });
    return names;
}

QStringList IniFile::keyNames(const QString& section) const {
    return SectionValues(loadText(), section).keys();
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    // Names are checked before the lock is taken, so a bad name leaves the file untouched.
    checkNames(section, &key);
    const auto lock = lockForWrite();
    IniDocument doc(loadBytesForWrite());
    doc.set(section, key, value);
    saveBytes(doc.bytes());
}

void IniFile::writeStrings(const QString& section, const QList<std::pair<QString, QString>>& values) {
    // Every key is checked before any change, so one bad key stops the whole batch.
    for (const auto& value : values)
        checkNames(section, &value.first);
    const auto lock = lockForWrite();
    IniDocument doc(loadBytesForWrite());
    // The batch costs one lock, one read and one save.
    for (const auto& [key, value] : values)
        doc.set(section, key, value);
    saveBytes(doc.bytes());
}

void IniFile::writeInt(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::eraseKey(const QString& section, const QString& key) {
    const auto lock = lockForWrite();
    IniDocument doc(loadBytesForWrite());
    // Nothing is written when the key was not there.
    if (doc.eraseKey(section, key))
        saveBytes(doc.bytes());
}

void IniFile::eraseSection(const QString& section) {
    const auto lock = lockForWrite();
    IniDocument doc(loadBytesForWrite());
    // Nothing is written when no section of that name was there.
    if (doc.eraseSection(section))
        saveBytes(doc.bytes());
}

QStringList IniFile::readNameList(const QString& section, int limit) const {
    const SectionValues values(loadText(), section);
    QStringList list;
    // Entries are read from NAME_01, NAME_02 and so on, up to the MAX key capped at limit. With no
    // MAX key, n is -1 and the list is empty.
    const int n = limited(values.integer(Ini::NameList::MAX, -1), limit);
    for (int i = 1; i <= n; ++i)
        list << values.string(Ini::NameList::NAME_ + listKeyNumber(i), kUndefined);
    return list;
}

void IniFile::writeNameList(const QString& section, int limit, const QStringList& list) {
    checkNames(section, nullptr);
    const auto lock = lockForWrite();
    IniDocument doc(loadBytesForWrite());
    const int n = limited(list.size(), limit);
    // A list shorter than the stored MAX drops every section of that name and rewrites it at the
    // end of the file. With stored MAX 5 and a new list of 3, NAME_04 and NAME_05 don't survive.
    // Any other keys in that section go too.
    if (n < doc.integer(section, Ini::NameList::MAX, -1))
        doc.eraseSection(section);
    // A new section gets MAX as its first line, with the entries following it in order.
    doc.set(section, Ini::NameList::MAX, QString::number(n));
    for (int i = 1; i <= n; ++i)
        doc.set(section, Ini::NameList::NAME_ + listKeyNumber(i), list.at(i - 1));
    saveBytes(doc.bytes());
}

void IniFile::readIdNameList(const QString& section, int limit, QStringList& ids, QStringList& names) const {
    ids.clear();
    names.clear();
    const SectionValues values(loadText(), section);
    const int n = limited(values.integer(Ini::NameList::MAX, -1), limit);
    for (int i = 1; i <= n; ++i) {
        const QString id = values.string(Ini::NameList::ID_ + listKeyNumber(i), {});
        // Entries without an ID are skipped, so ids and names stay the same length but can hold
        // fewer than n entries.
        if (id.isEmpty())
            continue;
        ids << id;
        names << values.string(Ini::NameList::NAME_ + listKeyNumber(i), {});
    }
}

void IniFile::writeIdNameList(const QString& section, int limit, const QStringList& ids, const QStringList& names) {
    checkNames(section, nullptr);
    const auto lock = lockForWrite();
    IniDocument doc(loadBytesForWrite());
    const int n = limited(ids.size(), limit);
    if (n < doc.integer(section, Ini::NameList::MAX, -1))
        doc.eraseSection(section);
    doc.set(section, Ini::NameList::MAX, QString::number(n));
    for (int i = 1; i <= n; ++i) {
        doc.set(section, Ini::NameList::ID_ + listKeyNumber(i), ids.at(i - 1));
        // names.value gives an empty name where names is shorter than ids.
        doc.set(section, Ini::NameList::NAME_ + listKeyNumber(i), names.value(i - 1));
    }
    saveBytes(doc.bytes());
}
