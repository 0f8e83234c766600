#include "settings/IniFile.h"

#include "settings/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace {

const QString kMaxKey = QStringLiteral("MAX");
const QString kNameKey = QStringLiteral("NAME_");
const QString kIdKey = QStringLiteral("ID_");
const QString kUndefined = QStringLiteral("未定義");

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The section name of a header line, or nothing when the line is not a header.
bool headerName(const QString& line, QString& name) {
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return false;
    const qsizetype close = t.indexOf(u']', 1);
    name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    return true;
}

bool keyLine(const QString& line, QString& key, QString& value) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    key = line.left(eq).trimmed();
    if (key.isEmpty())
        return false;
    value = line.mid(eq + 1).trimmed();
    return true;
}

// A value is one line of text; a line break in it would split the entry in two.
QString oneLine(const QString& value) {
    QString v = value;
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');
    return v;
}

// The file's lines with the few operations the writers need. Only the first section of a name counts,
// and within it the first key of a name, as readers see them.
class IniLines {
public:
    explicit IniLines(QStringList lines) : m_lines(std::move(lines)) {}
    const QStringList& lines() const { return m_lines; }

    // [header, end) of the first section named section; header -1 when absent.
    std::pair<qsizetype, qsizetype> findSection(const QString& section) const {
        QString name;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (headerName(m_lines[i], name) && sameName(name, section)) {
                qsizetype end = i + 1;
                QString other;
                while (end < m_lines.size() && !headerName(m_lines[end], other))
                    ++end;
                return {i, end};
            }
        }
        return {-1, -1};
    }

    qsizetype findKey(qsizetype begin, qsizetype end, const QString& key, QString* value = nullptr) const {
        QString k, v;
        for (qsizetype i = begin; i < end; ++i) {
            if (keyLine(m_lines[i], k, v) && sameName(k, key)) {
                if (value)
                    *value = v;
                return i;
            }
        }
        return -1;
    }

    bool value(const QString& section, const QString& key, QString& value) const {
        const auto [header, end] = findSection(section);
        return header >= 0 && findKey(header + 1, end, key, &value) >= 0;
    }

    void set(const QString& section, const QString& key, const QString& value) {
        const QString line = key + u'=' + oneLine(value);
        const auto [header, end] = findSection(section);
        if (header < 0) {
            m_lines << (u'[' + section + u']') << line;
            return;
        }
        const qsizetype at = findKey(header + 1, end, key);
        if (at >= 0) {
            // The key keeps its spelling in the file; only the value changes.
            QString stored, old;
            keyLine(m_lines[at], stored, old);
            m_lines[at] = stored + u'=' + oneLine(value);
            return;
        }
        // After the section's last non-blank line, so blank lines before the next section stay there.
        qsizetype insertAt = end;
        while (insertAt > header + 1 && m_lines[insertAt - 1].trimmed().isEmpty())
            --insertAt;
        m_lines.insert(insertAt, line);
    }

    bool eraseKey(const QString& section, const QString& key) {
        const auto [header, end] = findSection(section);
        if (header < 0)
            return false;
        const qsizetype at = findKey(header + 1, end, key);
        if (at < 0)
            return false;
        m_lines.removeAt(at);
        return true;
    }

    // Every section of that name goes, so no stale keys can surface from a later duplicate.
    bool eraseSection(const QString& section) {
        bool erased = false;
        for (;;) {
            const auto [header, end] = findSection(section);
            if (header < 0)
                return erased;
            m_lines.remove(header, end - header);
            erased = true;
        }
    }

    int intValue(const QString& section, const QString& key, int def) const {
        QString v;
        if (!value(section, key, v))
            return def;
        return parseInt(v);
    }

    static int parseInt(const QString& text) {
        const QString t = text.trimmed();
        bool ok = false;
        if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            const uint u = t.mid(2).toUInt(&ok, 16);
            return ok ? static_cast<int>(u) : 0;
        }
        const int i = t.toInt(&ok, 10);
        return ok ? i : 0;
    }

private:
    QStringList m_lines;
};

// Read-side index: folded section -> folded key -> value, first occurrences only.
class IniIndex {
public:
    explicit IniIndex(const QStringList& lines) {
        QHash<QString, QString>* current = nullptr;
        QString name, key, value;
        for (const QString& line : lines) {
            if (headerName(line, name)) {
                const QString folded = name.toCaseFolded();
                current = m_sections.contains(folded) ? nullptr : &m_sections[folded];
                if (current)
                    m_order << name;
            } else if (current && keyLine(line, key, value)) {
                const QString folded = key.toCaseFolded();
                if (!current->contains(folded)) {
                    current->insert(folded, value);
                    m_keyOrder[name.toCaseFolded()] << key;
                }
            }
        }
    }

    const QString* find(const QString& section, const QString& key) const {
        const auto s = m_sections.constFind(section.toCaseFolded());
        if (s == m_sections.cend())
            return nullptr;
        const auto k = s->constFind(key.toCaseFolded());
        return k == s->cend() ? nullptr : &*k;
    }

    QString string(const QString& section, const QString& key, const QString& def) const {
        const QString* v = find(section, key);
        return (v ? *v : def).left(IniFile::kMaxStringLength);
    }

    int integer(const QString& section, const QString& key, int def) const {
        const QString* v = find(section, key);
        return v ? IniLines::parseInt(*v) : def;
    }

    bool hasSection(const QString& section) const { return m_sections.contains(section.toCaseFolded()); }
    const QStringList& sections() const { return m_order; }
    QStringList keys(const QString& section) const { return m_keyOrder.value(section.toCaseFolded()); }

private:
    QHash<QString, QHash<QString, QString>> m_sections;
    QStringList m_order;
    QHash<QString, QStringList> m_keyOrder;
};

int limited(qsizetype n, int limit) {
    return static_cast<int>(limit > 0 && limit < n ? limit : n);
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::listKeyNumber(int position) {
    return QString::number(position).rightJustified(2, u'0');
}

QStringList IniFile::loadLines() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

void IniFile::saveLines(const QStringList& lines) const {
    const QString failure = QDir::toNativeSeparators(m_path) + QStringLiteral(" に書き込めません");
    // An existing file we cannot read would be replaced by the new key alone.
    if (QFileInfo::exists(m_path) && !QFileInfo(m_path).isReadable())
        throw AppError(failure);

    QByteArray data;
    for (const QString& line : lines) {
        data += line.toUtf8();
        data += '\n';
    }

    const bool exists = QFileInfo::exists(m_path);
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
    return IniIndex(loadLines()).string(section, key, def);
}

int IniFile::readInt(const QString& section, const QString& key, int def) const {
    return IniIndex(loadLines()).integer(section, key, def);
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    return IniIndex(loadLines()).find(section, key) != nullptr;
}

bool IniFile::hasSection(const QString& section) const {
    return IniIndex(loadLines()).hasSection(section);
}

QStringList IniFile::sectionNames() const {
    return IniIndex(loadLines()).sections();
}

QStringList IniFile::keyNames(const QString& section) const {
    return IniIndex(loadLines()).keys(section);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    IniLines lines(loadLines());
    lines.set(section, key, value);
    saveLines(lines.lines());
}

void IniFile::writeInt(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::eraseKey(const QString& section, const QString& key) {
    IniLines lines(loadLines());
    if (lines.eraseKey(section, key))
        saveLines(lines.lines());
}

void IniFile::eraseSection(const QString& section) {
    IniLines lines(loadLines());
    if (lines.eraseSection(section))
        saveLines(lines.lines());
}

QStringList IniFile::readNameList(const QString& section, int limit) const {
    const IniIndex index(loadLines());
    QStringList list;
    const int n = limited(index.integer(section, kMaxKey, -1), limit);
    for (int i = 1; i <= n; ++i)
        list << index.string(section, kNameKey + listKeyNumber(i), kUndefined);
    return list;
}

void IniFile::writeNameList(const QString& section, int limit, const QStringList& list) {
    IniLines lines(loadLines());
    const int n = limited(list.size(), limit);
    if (n < lines.intValue(section, kMaxKey, -1))
        lines.eraseSection(section);
    lines.set(section, kMaxKey, QString::number(n));
    for (int i = 1; i <= n; ++i)
        lines.set(section, kNameKey + listKeyNumber(i), list.at(i - 1));
    saveLines(lines.lines());
}

void IniFile::readIdNameList(const QString& section, int limit, QStringList& ids, QStringList& names) const {
    ids.clear();
    names.clear();
    const IniIndex index(loadLines());
    const int n = limited(index.integer(section, kMaxKey, -1), limit);
    for (int i = 1; i <= n; ++i) {
        const QString id = index.string(section, kIdKey + listKeyNumber(i), {});
        if (id.isEmpty())
            continue;
        ids << id;
        names << index.string(section, kNameKey + listKeyNumber(i), {});
    }
}

void IniFile::writeIdNameList(const QString& section, int limit, const QStringList& ids, const QStringList& names) {
    IniLines lines(loadLines());
    const int n = limited(ids.size(), limit);
    if (n < lines.intValue(section, kMaxKey, -1))
        lines.eraseSection(section);
    lines.set(section, kMaxKey, QString::number(n));
    for (int i = 1; i <= n; ++i) {
        lines.set(section, kIdKey + listKeyNumber(i), ids.at(i - 1));
        lines.set(section, kNameKey + listKeyNumber(i), names.value(i - 1));
    }
    saveLines(lines.lines());
}
