#include "settings/IniFile.h"

#include "settings/AppError.h"
#include "settings/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <vector>

namespace {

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

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The section name of a header line; false when the line is not a header.
bool headerName(QStringView line, QStringView& name) {
    const QStringView t = blankTrimmed(line);
    if (!t.startsWith(u'['))
        return false;
    const qsizetype close = t.indexOf(u']', 1);
    name = blankTrimmed(close < 0 ? t.mid(1) : t.mid(1, close - 1));
    return true;
}

bool keyLine(QStringView line, QStringView& key, QStringView& value) {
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
    while (start < all.size()) {
        qsizetype end = all.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? all.size() : end + 1;
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!f(line))
            return;
        start = next;
    }
}

// A value is one line of text; a line break in it would split the entry in two.
QString oneLine(const QString& value) {
    QString v = value;
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');
    return v;
}

int parseInt(QStringView text) {
    const QStringView t = blankTrimmed(text);
    bool ok = false;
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
        forEachLine(text, [&](QStringView line) {
            QStringView name, key, value;
            if (headerName(line, name)) {
                if (inside)
                    return false;
                inside = sameName(name, section);
                m_found = m_found || inside;
            } else if (inside && keyLine(line, key, value)) {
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
        return (v ? *v : def).left(IniFile::kMaxStringLength);
    }
    int integer(const QString& key, int def) const {
        const QString* v = find(key);
        return v ? parseInt(*v) : def;
    }

private:
    bool m_found = false;
    QHash<QString, QString> m_values;
    QStringList m_keys;
};

// The whole file for writing: lines before the first section, then each section with its own lines,
// so that a change touches only the lines of its section.
class IniDocument {
public:
    explicit IniDocument(const QString& text) {
        forEachLine(text, [&](QStringView line) {
            QStringView name;
            if (headerName(line, name))
                m_sections.push_back({name.toString(), line.toString(), {}});
            else if (m_sections.empty())
                m_preamble << line.toString();
            else
                m_sections.back().lines << line.toString();
            return true;
        });
    }

    QString text() const {
        QString out;
        const auto append = [&out](const QString& line) {
            out += line;
            out += u'\n';
        };
        for (const QString& line : m_preamble)
            append(line);
        for (const Section& s : m_sections) {
            append(s.header);
            for (const QString& line : s.lines)
                append(line);
        }
        return out;
    }

    void set(const QString& section, const QString& key, const QString& value) {
        Section* s = find(section);
        if (!s) {
            m_sections.push_back({section, u'[' + section + u']', {key + u'=' + oneLine(value)}});
            return;
        }
        const qsizetype at = findKey(*s, key);
        if (at >= 0) {
            // The key keeps its spelling in the file; only the value changes.
            QStringView stored, old;
            keyLine(s->lines[at], stored, old);
            s->lines[at] = stored.toString() + u'=' + oneLine(value);
            return;
        }
        // After the section's last non-blank line, so blank lines before the next section stay there.
        qsizetype insertAt = s->lines.size();
        while (insertAt > 0 && blankTrimmed(s->lines[insertAt - 1]).isEmpty())
            --insertAt;
        s->lines.insert(insertAt, key + u'=' + oneLine(value));
    }

    bool eraseKey(const QString& section, const QString& key) {
        Section* s = find(section);
        const qsizetype at = s ? findKey(*s, key) : -1;
        if (at < 0)
            return false;
        s->lines.removeAt(at);
        return true;
    }

    // Every section of that name goes, so no stale keys can surface from a later duplicate.
    bool eraseSection(const QString& section) {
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
        keyLine(s->lines[at], k, v);
        return parseInt(v);
    }

private:
    struct Section {
        QString name;
        QString header;
        QStringList lines;
    };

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

    static qsizetype findKey(const Section& s, const QString& key) {
        QStringView k, v;
        for (qsizetype i = 0; i < s.lines.size(); ++i) {
            if (keyLine(s.lines[i], k, v) && sameName(k, key))
                return i;
        }
        return -1;
    }

    QStringList m_preamble;
    std::vector<Section> m_sections;
    mutable qsizetype m_cached = -1;
};

int limited(qsizetype n, int limit) {
    return static_cast<int>(limit > 0 && limit < n ? limit : n);
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::listKeyNumber(int position) {
    return QString::number(position).rightJustified(2, u'0');
}

QString IniFile::loadText() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

void IniFile::saveText(const QString& text) const {
    const QString failure = QDir::toNativeSeparators(m_path) + QStringLiteral(" に書き込めません");
    // An existing file we cannot read would be replaced by the new key alone.
    const bool exists = QFileInfo::exists(m_path);
    if (exists && !QFileInfo(m_path).isReadable())
        throw AppError(failure);

    const QByteArray data = text.toUtf8();
    const QFile::Permissions existing = QFile::permissions(m_path);
    QSaveFile file(m_path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(failure);
    const QFile::Permissions ownerBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    if (exists)
        file.setPermissions(m_ownerOnly ? (existing & ownerBits) : existing);
    else if (m_ownerOnly)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(data) != data.size() || !file.commit())
        throw AppError(failure);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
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
    IniDocument doc(loadText());
    doc.set(section, key, value);
    saveText(doc.text());
}

void IniFile::writeInt(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::eraseKey(const QString& section, const QString& key) {
    IniDocument doc(loadText());
    if (doc.eraseKey(section, key))
        saveText(doc.text());
}

void IniFile::eraseSection(const QString& section) {
    IniDocument doc(loadText());
    if (doc.eraseSection(section))
        saveText(doc.text());
}

QStringList IniFile::readNameList(const QString& section, int limit) const {
    const SectionValues values(loadText(), section);
    QStringList list;
    const int n = limited(values.integer(Ini::NameList::MAX, -1), limit);
    for (int i = 1; i <= n; ++i)
        list << values.string(Ini::NameList::NAME_ + listKeyNumber(i), kUndefined);
    return list;
}

void IniFile::writeNameList(const QString& section, int limit, const QStringList& list) {
    IniDocument doc(loadText());
    const int n = limited(list.size(), limit);
    if (n < doc.integer(section, Ini::NameList::MAX, -1))
        doc.eraseSection(section);
    doc.set(section, Ini::NameList::MAX, QString::number(n));
    for (int i = 1; i <= n; ++i)
        doc.set(section, Ini::NameList::NAME_ + listKeyNumber(i), list.at(i - 1));
    saveText(doc.text());
}

void IniFile::readIdNameList(const QString& section, int limit, QStringList& ids, QStringList& names) const {
    ids.clear();
    names.clear();
    const SectionValues values(loadText(), section);
    const int n = limited(values.integer(Ini::NameList::MAX, -1), limit);
    for (int i = 1; i <= n; ++i) {
        const QString id = values.string(Ini::NameList::ID_ + listKeyNumber(i), {});
        if (id.isEmpty())
            continue;
        ids << id;
        names << values.string(Ini::NameList::NAME_ + listKeyNumber(i), {});
    }
}

void IniFile::writeIdNameList(const QString& section, int limit, const QStringList& ids, const QStringList& names) {
    IniDocument doc(loadText());
    const int n = limited(ids.size(), limit);
    if (n < doc.integer(section, Ini::NameList::MAX, -1))
        doc.eraseSection(section);
    doc.set(section, Ini::NameList::MAX, QString::number(n));
    for (int i = 1; i <= n; ++i) {
        doc.set(section, Ini::NameList::ID_ + listKeyNumber(i), ids.at(i - 1));
        doc.set(section, Ini::NameList::NAME_ + listKeyNumber(i), names.value(i - 1));
    }
    saveText(doc.text());
}
