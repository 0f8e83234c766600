/*
 * Holds the run's profile table in global parallel lists and converts between a profile's
 * definition string and its parsed fields. A definition is one string of marker-prefixed values;
 * splitDefinition takes it apart for parsing and bucket listing, and composeProfileDefinition
 * builds it. loadProfileTable must run before lookups or storeProfile see the stored profiles.
 * storeProfile changes the lists, then writes the table and the profile's name list, restoring
 * both lists when a write throws.
 */
#include "settings/ProfileDefinition.h"

#include "settings/CommaText.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#include <array>

QStringList ProfileNames;
QStringList ProfileDefinitions;
QStringList GroupNames;

namespace {

// The order matters: splitDefinition ends each value where the nearest later marker in this order
// that is present begins.
enum Marker { FromDir, ToDir, Bucket, BtDir, Ext, Group, MarkerCount };

const std::array<QString, MarkerCount> kMarkers = {
    QStringLiteral("FROM_DIR="), QStringLiteral(">TO_DIR="), QStringLiteral(">BUCKET="),
    QStringLiteral(">BT_DIR="),  QStringLiteral(">EXT="),    QStringLiteral(">GROUP="),
};

struct DefinitionValues {
    std::array<QString, MarkerCount> value;
    // Lets parseProfileDefinition reject a string with no marker at all as not a profile.
    bool anyMarker = false;
};

// Each value runs from its marker to the marker found next in the string walking back from the end,
// so a marker out of order leaves the part before it empty.
DefinitionValues splitDefinition(const QString& d) {
    DefinitionValues result;
    std::array<qsizetype, MarkerCount> pos;
    for (int m = 0; m < MarkerCount; ++m) {
        pos[m] = d.indexOf(kMarkers[m], 0, Qt::CaseSensitive);
        if (pos[m] >= 0)
            result.anyMarker = true;
    }
    qsizetype end = -1;
    // For "FROM_DIR=/a>TO_DIR=/b", ">TO_DIR=" sits at 11, so ToDir runs from 19 to the end ("/b")
    // and end becomes 11; FromDir then runs from 9 for two characters ("/a").
    for (int m = MarkerCount - 1; m >= 0; --m) {
        if (pos[m] < 0)
            continue;
        const qsizetype start = pos[m] + kMarkers[m].size();
        if (end < 0)
            result.value[m] = d.mid(start);
        else if (end > start)
            result.value[m] = d.mid(start, end - start);
        end = pos[m];
    }
    return result;
}

} // namespace

// Linear scan, letter case ignored, first match wins.
int indexOfName(const QStringList& names, const QString& name) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int indexOfProfile(const QString& name) {
    return indexOfName(ProfileNames, name);
}

void loadProfileTable() {
    readIdNameList(Ini::File_Action::Section, Ini::File_Action::Limit, ProfileDefinitions, ProfileNames);
    ReadNameList(Ini::J_Group_NameList::Section, Ini::J_Group_NameList::Limit, GroupNames);
}

bool parseProfileDefinition(const QString& name, const QStringList& names, const QStringList& definitions,
                            TDirBuckupInfo& info, QStringList* exclusions) {
    if (exclusions)
        exclusions->clear();
    // Reset first so a false return leaves info empty instead of holding an earlier profile's
    // fields.
    info = TDirBuckupInfo{};
    const int i = indexOfName(names, name);
    // A definitions list shorter than names gives false instead of an out-of-range read.
    if (i < 0 || i >= definitions.size())
        return false;
    const DefinitionValues v = splitDefinition(definitions.at(i));
    if (!v.anyMarker)
        return false;
    info.ActionName = name;
    info.FromDir = v.value[FromDir];
    info.ToDir = v.value[ToDir];
    info.BucketName = v.value[Bucket];
    info.BucketDir = v.value[BtDir];
    info.JOGAI_EXT = v.value[Ext];
    info.GROUP_NAME = v.value[Group];
    // Storage is not read from the definition: a non-empty BUCKET value makes the profile cloud.
    info.Storage = info.BucketName.isEmpty() ? ProfileKind::OnPremises : ProfileKind::Cloud;
    if (exclusions) {
        // At most ReadLimit entries of name_OUTDIR are read; JOGAI_DIR keeps them joined as comma
        // text.
        ReadNameList(Ini::ProfileLists::outDirSection(name), Ini::ProfileLists::ReadLimit, *exclusions);
        info.JOGAI_DIR = commaText(*exclusions);
    }
    return true;
}

QString composeProfileDefinition(ProfileKind kind, ProfileMode mode, const QString& source,
                                 const QString& targetOrBucket, const QString& folder, const QString& keywords,
                                 const QString& group, const QStringList& groupList) {
    const bool fileList = mode == ProfileMode::FileList;
    // A file-list profile writes kFromFileMarker instead of the source and never an EXT value, so
    // profileModeOf recognizes it on reading.
    QString d = kMarkers[FromDir] + (fileList ? kFromFileMarker : source);
    if (kind == ProfileKind::OnPremises) {
        d += kMarkers[ToDir] + targetOrBucket;
        if (!fileList && !keywords.isEmpty())
            d += kMarkers[Ext] + keywords;
        // The group is written only when it names a known group, letter case ignored; cloud
        // profiles get no GROUP value.
        if (!group.isEmpty() && indexOfName(groupList, group) >= 0)
            d += kMarkers[Group] + group;
    } else {
        d += kMarkers[Bucket] + targetOrBucket;
        // A folder of fewer than two characters is left out.
        if (folder.size() >= 2)
            d += kMarkers[BtDir] + folder;
        if (!fileList && !keywords.isEmpty())
            d += kMarkers[Ext] + keywords;
    }
    return d;
}

// Collects BT_DIR of each definition whose bucket matches exactly (letter case counts), keeping
// duplicates; returns whether any was found.
bool ListBucketFolders(const QString& bucket, const QStringList& definitions, QStringList& folders) {
    folders.clear();
    for (const QString& d : definitions) {
        const DefinitionValues v = splitDefinition(d);
        if (v.value[Bucket] == bucket && !v.value[BtDir].isEmpty())
            folders << v.value[BtDir];
    }
    return !folders.isEmpty();
}

void storeProfile(int index, const QString& name, const QString& definition, ProfileMode mode,
                  const QStringList& directoriesOrFiles) {
    // Copies taken before any change, so a throwing write can put back both lists.
    const QStringList oldNames = ProfileNames;
    const QStringList oldDefinitions = ProfileDefinitions;
    // Any index out of range, negative included, appends.
    if (index >= 0 && index < ProfileNames.size() && index < ProfileDefinitions.size()) {
        ProfileDefinitions[index] = definition;
        ProfileNames[index] = name;
    } else {
        ProfileDefinitions << definition;
        ProfileNames << name;
    }
    // A refused write leaves the lists and the stored table as they were: no profile without its list.
    bool tableWritten = false;
    try {
        WriteIdNameList(Ini::File_Action::Section, Ini::File_Action::Limit, ProfileDefinitions, ProfileNames);
        tableWritten = true;
        const QString section = mode == ProfileMode::Directory ? Ini::ProfileLists::outDirSection(name)
                                                               : Ini::ProfileLists::filesDirSection(name);
        WriteNameList(section, Ini::ProfileLists::WriteLimit, directoriesOrFiles);
    } catch (...) {
        ProfileNames = oldNames;
        ProfileDefinitions = oldDefinitions;
        // Only a table that already reached the file needs rewriting from the restored lists; a
        // failure of this rewrite is swallowed so the original exception is rethrown.
        if (tableWritten) {
            try {
                WriteIdNameList(Ini::File_Action::Section, Ini::File_Action::Limit, ProfileDefinitions, ProfileNames);
            } catch (...) {
                // The first error is the one the user reads.
            }
        }
        throw;
    }
}

bool isStorableProfileName(const QString& name) {
    // Characters at or below a space count as blanks, so a control character at either end is
    // refused too.
    if (name.isEmpty() || name.front() <= u' ' || name.back() <= u' ')
        return false;
    for (const QChar c : name) {
        if (c == u'=' || c == u'[' || c == u']' || c == u'\r' || c == u'\n')
            return false;
    }
    return true;
}

bool containsDefinitionMarker(const QString& text) {
    for (const QString& marker : kMarkers) {
        if (text.contains(marker, Qt::CaseSensitive))
            return true;
    }
    return false;
}
