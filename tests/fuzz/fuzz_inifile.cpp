// The settings file reader and writer on any bytes: every read terminates without error, and a write
// changes exactly the key it writes, whatever the file held (any encoding, line ends, duplicates, junk).

#include "FuzzCheck.h"
#include "settings/AppError.h"
#include "settings/IniFile.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace {

struct Entry {
    QString section;
    QString key;
    QString value;
};

std::vector<Entry> readAll(const IniFile& ini) {
    std::vector<Entry> entries;
    for (const QString& section : ini.sectionNames()) {
        for (const QString& key : ini.keyNames(section))
            entries.push_back({section, key, ini.readString(section, key)});
        (void)ini.readNameList(section, 0);
        QStringList ids, names;
        ini.readIdNameList(section, 200, ids, names);
        FUZZ_CHECK(ids.size() == names.size(), "pair lists stay parallel");
        (void)ini.readInt(section, QStringLiteral("MAX"), -1);
    }
    return entries;
}

bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Every value read before reads the same after a write, but the one written.
void checkUnchanged(const IniFile& ini, const std::vector<Entry>& before, const QString& section, const QString& key) {
    for (const Entry& e : before) {
        if (same(e.section, section) && same(e.key, key))
            continue;
        FUZZ_CHECK(ini.readString(e.section, e.key) == e.value, "a write leaves other keys as they were");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // In memory: the reader and writer are what is fuzzed, not the disk.
    IniFile ini = IniFile::fromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const std::vector<Entry> before = readAll(ini);

    try {
        // A new key in a section that may or may not exist.
        const QString value = QStringLiteral("値 ① 123");
        ini.writeString(QStringLiteral("FuzzSection"), QStringLiteral("FuzzKey"), value);
        FUZZ_CHECK(ini.readString(QStringLiteral("FuzzSection"), QStringLiteral("FuzzKey")) == value,
                   "a written key reads back");
        checkUnchanged(ini, before, QStringLiteral("FuzzSection"), QStringLiteral("FuzzKey"));

        // An existing key, where its name can be written at all.
        for (const Entry& e : before) {
            if (!IniFile::isUsableSectionName(e.section) || !IniFile::isUsableKeyName(e.key))
                continue;
            const std::vector<Entry> current = readAll(ini);
            ini.writeString(e.section, e.key, QStringLiteral("changed"));
            FUZZ_CHECK(ini.readString(e.section, e.key) == QStringLiteral("changed"), "a changed key reads back");
            checkUnchanged(ini, current, e.section, e.key);
            break;
        }

        // Lists round-trip, and erasing leaves nothing of the section.
        const QStringList list{QStringLiteral("a"), QStringLiteral("日本語"), QString()};
        ini.writeNameList(QStringLiteral("FuzzList"), 0, list);
        FUZZ_CHECK(ini.readNameList(QStringLiteral("FuzzList"), 0) == list, "a name list reads back");
        if (!before.empty()) {
            ini.eraseSection(before.front().section);
            FUZZ_CHECK(!ini.hasSection(before.front().section), "an erased section is gone");
        }
    } catch (const AppError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
        FUZZ_CHECK(false, "a write into a writable file succeeds");
    }
    return 0;
}
