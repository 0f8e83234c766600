#pragma once

#include <QString>
#include <QStringList>

inline const QString kFromFileMarker = QStringLiteral("FROM_FILE");

// What a profile backs up to (stored as Storage: 0 on-premises, 1 cloud) and what it takes.
enum class ProfileKind : quint32 { OnPremises = 0, Cloud = 1 };
enum class ProfileMode { Directory, FileList };

// One parsed backup profile.
struct TDirBuckupInfo {
    QString ActionName;
    QString FromDir; // source directory, or kFromFileMarker for a file-list profile
    QString ToDir;
    QString BucketName;
    QString BucketDir;
    QString JOGAI_EXT;
    QString JOGAI_DIR; // excluded directories as comma text, filled only when asked for
    QString GROUP_NAME;
    ProfileKind Storage = ProfileKind::OnPremises; // cloud when the profile names a bucket
    qint32 Back_mode = 0;
    QString BIKOU;
    QString KOUSIN_NITIJI;
};

// A file-list profile takes the files of its _FILESDIR list, a directory profile the tree of FromDir.
inline ProfileMode profileModeOf(const TDirBuckupInfo& info) {
    return info.FromDir == kFromFileMarker ? ProfileMode::FileList : ProfileMode::Directory;
}

// The profile table (parallel lists, display order) and the groups, for the whole run.
extern QStringList ProfileNames;
extern QStringList ProfileDefinitions;
extern QStringList GroupNames;

// Loads ProfileDefinitions/ProfileNames from File_Action and GroupNames from J_Group_NameList.
void loadProfileTable();
// Position of name in ProfileNames, letter case ignored, first match; -1 when absent.
int indexOfProfile(const QString& name);
int indexOfName(const QStringList& names, const QString& name);

bool parseProfileDefinition(const QString& name, const QStringList& names, const QStringList& definitions,
                            TDirBuckupInfo& info, QStringList* exclusions = nullptr);

// source is ignored for a file list (FROM_FILE is written); targetOrBucket is the target directory of an
// on-premises profile or the bucket of a cloud profile.
QString composeProfileDefinition(ProfileKind kind, ProfileMode mode, const QString& source,
                                 const QString& targetOrBucket, const QString& folder, const QString& keywords,
                                 const QString& group, const QStringList& groupList);

bool ListBucketFolders(const QString& bucket, const QStringList& definitions, QStringList& folders);

// Appends (index < 0) or replaces the profile at index in ProfileNames/ProfileDefinitions, writes the
// table, then the excluded directories (directory mode, name_OUTDIR) or the files (name_FILESDIR).
// A refused write throws AppError and leaves the lists and the stored table as they were.
void storeProfile(int index, const QString& name, const QString& definition, ProfileMode mode,
                  const QStringList& directoriesOrFiles);

// Names that read back under the same section and key: no "=", "[", "]" or line break, no leading or
// trailing blank.
bool isStorableProfileName(const QString& name);
// True when text holds one of the definition markers and so would not read back from a definition.
bool containsDefinitionMarker(const QString& text);
