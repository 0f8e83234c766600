#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace platform {
class FileLock;
}

// An INI file on disk with private-profile semantics: section and key names compared without regard
// to case, first occurrence wins, new keys appended at the end of their section, new sections at the end
// of the file. Nothing is cached: every read loads the file, every write replaces it atomically.
// Program copies sharing a file take turns for each read-modify-write (an advisory lock on "<file>.lock"
// beside it), so no write undoes another's; reads take no lock, as the replace is atomic.
// New files are UTF-8 without byte-order mark. A file that is not valid UTF-8 is read as code page 932
// (Shift-JIS, as written on Japanese Windows) and written back in it. A write re-encodes only the lines it
// changes; every other line keeps its bytes and line end. CR LF is accepted on reading.
class IniFile {
public:
    // Longest text a string read returns; longer stored values come back cut to this length.
    static constexpr int kMaxStringLength = 2047;

    explicit IniFile(QString path);
    // The same reader and writer on bytes held in memory: reads and writes work on them and nothing touches a
    // disk (no lock, no temporary file). Copies share the bytes.
    static IniFile fromBytes(QByteArray bytes);
    // The bytes of an object made by fromBytes, as the writes left them.
    QByteArray bytes() const;

    const QString& path() const { return m_path; }

    // When set, a file this object creates is readable and writable by its owner only (credentials).
    // An existing file keeps its own permissions either way.
    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }
    bool ownerOnly() const { return m_ownerOnly; }

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // Decimal, or hexadecimal with a leading "0x"; def when the key is missing, 0 when it is not a number.
    int readInt(const QString& section, const QString& key, int def = 0) const;
    bool hasKey(const QString& section, const QString& key) const;
    bool hasSection(const QString& section) const;
    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;

    // Nothing when the file can be read or does not exist; else the system's reason why it cannot be read
    // (a read then gives the defaults, and a write is refused rather than replace the unread content).
    std::optional<QString> readProblem() const;

    // A section or key that would not read back as itself: blanks at either end, a line break, a "]" in a
    // section, an "=" or a leading "[" in a key. Writing one is refused, as its line would be read as
    // another section's or key's.
    static bool isUsableSectionName(QStringView name);
    static bool isUsableKeyName(QStringView name);

    // Writes throw AppError("<file> に書き込めません") when the file cannot be replaced, cannot be read
    // first, or the section or key cannot be written.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInt(const QString& section, const QString& key, int value);
    // Several keys of one section in one replace of the file: a reader sees all of them changed or none.
    void writeStrings(const QString& section, const QList<std::pair<QString, QString>>& values);
    void eraseKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);

    // Name list: MAX = count, entries under NAME_01, NAME_02 ... A limit of 0 or less means no limit.
    QStringList readNameList(const QString& section, int limit) const;
    void writeNameList(const QString& section, int limit, const QStringList& list);
    // Pair list: MAX, ID_nn and NAME_nn. Positions with an empty ID are skipped on reading.
    void readIdNameList(const QString& section, int limit, QStringList& ids, QStringList& names) const;
    void writeIdNameList(const QString& section, int limit, const QStringList& ids, const QStringList& names);

    // The number part of a list key: 1 -> "01", 9 -> "09", 100 -> "100".
    static QString listKeyNumber(int position);

private:
    QString loadText() const;
    // Waits for other writers, then reads the content a write starts from. Throws when it cannot.
    std::unique_ptr<platform::FileLock> lockForWrite() const;
    QByteArray loadBytesForWrite() const;
    void checkNames(const QString& section, const QString* key) const;
    void saveBytes(const QByteArray& data) const;
    QString writeFailure() const;

    QString m_path;
    bool m_ownerOnly = false;
    // Set by fromBytes: the bytes held in memory, and their text once decoded (reads outnumber writes).
    struct Memory {
        QByteArray bytes;
        QString text;
        bool decoded = false;
    };
    std::shared_ptr<Memory> m_memory;
};
