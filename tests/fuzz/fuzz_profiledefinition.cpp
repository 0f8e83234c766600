// Profile definitions: any text parses without error, and a definition composed of values that hold no
// marker reads back as those values.

#include "FuzzCheck.h"
#include "settings/ProfileDefinition.h"

#include <cstdint>

// Each input gets two checks: the raw text is parsed as a profile definition and as a
// bucket-folder listing, and text that splits on U+0001 into at least five marker-free parts is
// composed and parsed back for each kind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    TDirBuckupInfo info;
    const QString name = QStringLiteral("Profile");
    // The profile is listed second in the name list, paired with the fuzzed text, beside an
    // unrelated name whose definition is empty.
    if (parseProfileDefinition(name, {QStringLiteral("other"), name}, {QString(), text}, info))
        FUZZ_CHECK(info.ActionName == name, "the parsed profile carries its name");
    else
        FUZZ_CHECK(info.FromDir.isEmpty() && info.ToDir.isEmpty() && info.BucketName.isEmpty(),
                   "a failed parse is empty");
    QStringList folders;
    // Both definitions are the same text, so the folder count stays even whatever one definition
    // adds.
    FUZZ_CHECK(ListBucketFolders(info.BucketName, {text, text}, folders) == !folders.isEmpty(), "folders found");
    FUZZ_CHECK(folders.size() % 2 == 0, "each definition adds its folder");

    // Source, target or bucket, folder, keywords and group, separated by U+0001.
    const QStringList parts = text.split(QChar(1));
    // Fewer than five parts cannot fill source, target, folder, keywords and group.
    if (parts.size() < 5)
        return 0;
    for (const QString& part : parts) {
        // Only values without a marker are expected to read back, so a part holding one ends the
        // check.
        if (containsDefinitionMarker(part))
            return 0;
    }
    const QString& source = parts[0];
    const QString& target = parts[1];
    const QString& folder = parts[2];
    const QString& keywords = parts[3];
    const QString& group = parts[4];
    // A source equal to the file-list marker selects file-list mode; any other source is a
    // directory.
    const ProfileMode mode = source == kFromFileMarker ? ProfileMode::FileList : ProfileMode::Directory;
    for (const ProfileKind kind : {ProfileKind::OnPremises, ProfileKind::Cloud}) {
        if (kind == ProfileKind::Cloud && target.isEmpty())
            continue; // a cloud profile always names its bucket
        const QString d = composeProfileDefinition(kind, mode, source, target, folder, keywords, group, {group});
        TDirBuckupInfo back;
        FUZZ_CHECK(parseProfileDefinition(name, {name}, {d}, back), "a composed definition parses");
        FUZZ_CHECK(back.FromDir == source, "source");
        FUZZ_CHECK(back.Storage == kind, "kind");
        FUZZ_CHECK(profileModeOf(back) == mode, "mode");
        const bool fileList = mode == ProfileMode::FileList;
        if (kind == ProfileKind::OnPremises) {
            FUZZ_CHECK(back.ToDir == target && back.BucketName.isEmpty(), "target");
            FUZZ_CHECK(back.GROUP_NAME == group, "group");
        } else {
            FUZZ_CHECK(back.BucketName == target && back.ToDir.isEmpty(), "bucket");
            // A folder shorter than two characters reads back empty: "x" gives an empty BucketDir,
            // while "ab" comes back as "ab".
            FUZZ_CHECK(back.BucketDir == (folder.size() >= 2 ? folder : QString()), "folder");
            FUZZ_CHECK(back.GROUP_NAME.isEmpty(), "no group in the cloud");
        }
        // A file-list profile reads back with no keywords, whatever was composed.
        FUZZ_CHECK(back.JOGAI_EXT == (fileList ? QString() : keywords), "keywords");
    }
    return 0;
}
