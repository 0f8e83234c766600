#pragma once

#include <QString>

// Every section and key of the settings file and of the credentials file, spelled here and nowhere else.
// One namespace per section: Section is the section's name, the other constants are its keys, each named
// as it is spelled in the file. The list limits of a section stand beside its keys (0: no limit).
// Sections and keys are compared without regard to letter case, so only the spelling written matters.
namespace Ini {

// Layout of a name list (MAX, NAME_01 …) and of an id/name pair list (MAX, ID_01, NAME_01 …).
namespace NameList {
inline const QString MAX = QStringLiteral("MAX");
inline const QString NAME_ = QStringLiteral("NAME_");
inline const QString ID_ = QStringLiteral("ID_");
} // namespace NameList

// The profile table: a pair list of definition strings (ID_) and profile names (NAME_), in display order.
namespace File_Action {
inline const QString Section = QStringLiteral("File_Action");
inline constexpr int Limit = 200;
} // namespace File_Action

// A profile's companion sections: the profile's name followed by a suffix, each a name list.
namespace ProfileLists {
// The excluded directories of a directory-mode profile.
inline const QString OUTDIR = QStringLiteral("_OUTDIR");
// Written whole by the wizards; a profile reads its first ReadLimit entries.
inline constexpr int WriteLimit = 200;
inline constexpr int ReadLimit = 100;
// The source files of a file-list profile, full paths.
inline const QString FILESDIR = QStringLiteral("_FILESDIR");

inline QString outDirSection(const QString& profileName) {
    return profileName + OUTDIR;
}
inline QString filesDirSection(const QString& profileName) {
    return profileName + FILESDIR;
}
} // namespace ProfileLists

// The group names, a name list with no limit.
namespace J_Group_NameList {
inline const QString Section = QStringLiteral("J_Group_NameList");
inline constexpr int Limit = 0;
} // namespace J_Group_NameList

// The start time of each profile's last successful run; the key is the profile's name.
namespace LAST_UpDateTime {
inline const QString Section = QStringLiteral("LAST_UpDateTime");
// Beside it, the same moment as a UTC instant ("yyyy-MM-ddThh:mm:ssZ"), a comma and the local text it was
// written with: a time-zone change does not move the moment. Used only while the local text is unchanged.
inline const QString UtcSection = QStringLiteral("LAST_UpDateTime_UTC");
} // namespace LAST_UpDateTime

// Window positions "left,top,width,height"; the key is the window's component name (objectName).
namespace LAST_Position {
inline const QString Section = QStringLiteral("LAST_Position");
} // namespace LAST_Position

// The main window's own keys, in the section named after its component name.
namespace fmFileSave {
inline const QString Section = QStringLiteral("fmFileSave");
// Index of the selected profile at exit, -1 for none.
inline const QString LAST_INDEX = QStringLiteral("LAST_INDEX");
// Names of the profiles checked at start, joined by "," without quotes.
inline const QString SAVE_ALL = QStringLiteral("SAVE_ALL");
// 0 fast, 1 full scan at exit; written only, every start is fast.
inline const QString COPY_MODE = QStringLiteral("COPY_MODE");
// The abort-recovery threshold in bytes.
inline const QString BACKUP_TEMP_SIZE = QStringLiteral("BACKUP_TEMP_SIZE");
} // namespace fmFileSave

// The maker's lines of the version box and the address of "開発元"; a missing key keeps the built-in text.
namespace MAKER_INFO {
inline const QString Section = QStringLiteral("MAKER_INFO");
inline const QString DEVELOPMENT = QStringLiteral("DEVELOPMENT");
inline const QString WEB = QStringLiteral("WEB");
inline const QString MAIL = QStringLiteral("MAIL");
inline const QString NOTICE = QStringLiteral("NOTICE");
inline const QString URL = QStringLiteral("URL");
} // namespace MAKER_INFO

// List printing: whether the printer dialog is shown, and the label sheets' prefecture line.
namespace PRINTER {
inline const QString Section = QStringLiteral("PRINTER");
inline const QString Setting_Dlg = QStringLiteral("Setting_Dlg");
} // namespace PRINTER

namespace QR_LABEL {
inline const QString Section = QStringLiteral("QR_LABEL");
inline const QString print_ken = QStringLiteral("print_ken");
} // namespace QR_LABEL

// The update check: the publisher's Ed25519 public key (PEM or base64); empty keeps the built-in key.
namespace UPDATE {
inline const QString Section = QStringLiteral("UPDATE");
inline const QString PublicKey = QStringLiteral("PublicKey");
} // namespace UPDATE

// ---- The credentials file, beside the settings file ----------------------------------------------------

inline const QString CredentialsFileName = QStringLiteral("amazon_Security.ini");

// The account: the access key ID and secret key (scrambled with the owner key) and the owner key.
namespace keys {
inline const QString Section = QStringLiteral("keys");
inline const QString AccessKey = QStringLiteral("AccessKey");
inline const QString SecretAccessKey = QStringLiteral("SecretAccessKey");
inline const QString SecretOnerKey = QStringLiteral("SecretOnerKey");
} // namespace keys

// Where and how the S3 service is reached; a missing key keeps the default.
namespace connection {
inline const QString Section = QStringLiteral("connection");
inline const QString Region = QStringLiteral("Region");
inline const QString Endpoint = QStringLiteral("Endpoint");
inline const QString Protocol = QStringLiteral("Protocol");
inline const QString PathStyle = QStringLiteral("PathStyle");
inline const QString CaFile = QStringLiteral("CaFile");
// How many uploads a cloud run keeps in flight at once.
inline const QString Transfers = QStringLiteral("Transfers");
inline constexpr int TransfersDefault = 8;
inline constexpr int TransfersMaximum = 64;
// How many objects a restore downloads at once; unset, twice Transfers (downloads of small objects wait on
// round trips, not on the disk or the link's width).
inline const QString Downloads = QStringLiteral("Downloads");
// Seconds a transfer may go without progress before it counts as stalled and is tried again.
inline const QString StallSeconds = QStringLiteral("StallSeconds");
inline constexpr int StallSecondsDefault = 10;
inline constexpr int StallSecondsMaximum = 3600;
// Milliseconds before a failed or stalled request is first tried again; each later retry waits twice as long.
inline const QString RetryMilliseconds = QStringLiteral("RetryMilliseconds");
inline constexpr int RetryMillisecondsDefault = 1000;
inline constexpr int RetryMillisecondsMaximum = 60000;
} // namespace connection

} // namespace Ini
