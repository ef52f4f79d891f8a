#pragma once

#include <QString>
#include <QtGlobal>

class LumoraPreferences;

/// What kind of text an option holds.
enum class PreferenceType {
    Flag,     ///< "1" for on, "0" for off; each reader states whether it is on unless "0" or only if "1"
    Integer,  ///< a decimal number
    Text,     ///< free text
    Choice,   ///< one of a few decimal codes
    Base64,   ///< Base64 text (the saved game folder)
    Position, ///< "left,top" in decimal
    Address,  ///< a web address (http or https)
    Secret,   ///< kept in the credential store, never in the file
};

/// One option of the preferences store.
struct PreferenceKey {
    /// The key as the file spells it (keys compare without regard to case).
    const char* name;
    PreferenceType type;
    /// What GenerateDefaults writes for a new preferences file; nullptr when it writes nothing.
    const char* written;
    /// What a missing key means to its readers; nullptr while nothing reads it.
    const char* missing;

    QString key() const { return QString::fromLatin1(name); }
    QString missingValue() const { return QString::fromLatin1(missing); }
    /// The missing value of an Integer key as a number.
    constexpr qint64 missingNumber() const {
        qint64 value = 0;
        for (const char* c = missing; c && *c >= '0' && *c <= '9'; ++c)
            value = value * 10 + (*c - '0');
        return value;
    }

    /// The stored text, or the missing value when the store has none (or there is no store).
    QString read(LumoraPreferences* prefs) const;
    /// The same for a reader whose own default differs from the missing value (see PreferenceKeys).
    QString read(LumoraPreferences* prefs, const char* readerDefault) const;
};

/// Every option of the preferences store, with its type, what a new file gets and what a missing key
/// means. Readers go through this table; the few whose default differs name it below.
namespace PreferenceKeys {

// Written by GenerateDefaults, in the order it writes them.
inline constexpr PreferenceKey KeepClean{"KeepClean", PreferenceType::Flag, "0", "0"};
inline constexpr PreferenceKey DBVersion{"DBVersion", PreferenceType::Integer, "0", "0"};
/// Missing or "1" starts the game through its launcher.
inline constexpr PreferenceKey UseLauncher{"UseLauncher", PreferenceType::Flag, "0", ""};
inline constexpr PreferenceKey AutoPatch{"AutoPatch", PreferenceType::Flag, "0", "0"};
inline constexpr PreferenceKey Windowed{"Windowed", PreferenceType::Flag, "0", "0"};
inline constexpr PreferenceKey Muted{"Muted", PreferenceType::Flag, "0", "0"};
inline constexpr PreferenceKey OpenGL{"OpenGL", PreferenceType::Flag, "0", "0"};
inline constexpr PreferenceKey AutoRun{"AutoRun", PreferenceType::Flag, "0", "0"};
inline constexpr PreferenceKey UseDistribution{"UseDistribution", PreferenceType::Integer, "1", "1"};
inline constexpr PreferenceKey UnifiedNoPatch{"UnifiedNoPatch", PreferenceType::Flag, "1", "0"};
/// Written "1" for a new file, but a missing key means no backups.
inline constexpr PreferenceKey UsePreUpdate{"UsePreUpdate", PreferenceType::Flag, "1", "0"};
/// On only if "1": without the key an update shows no installer.
inline constexpr PreferenceKey ShowInstaller{"ShowInstaller", PreferenceType::Flag, "1", "0"};
inline constexpr PreferenceKey ShowOnlyChanged{"ShowOnlyChanged", PreferenceType::Flag, "1", "1"};
/// Written for a new file; nothing reads it.
inline constexpr PreferenceKey RunSetup{"RunSetup", PreferenceType::Flag, "1", nullptr};

// Not written for a new file: the missing value applies until the user sets them.
inline constexpr PreferenceKey DeleteCleaned{"DeleteCleaned", PreferenceType::Flag, nullptr, "0"};
inline constexpr PreferenceKey CleanBlizzard{"CleanBlizzard", PreferenceType::Flag, nullptr, "0"};
inline constexpr PreferenceKey WoWPath{"WoWPath", PreferenceType::Base64, nullptr, ""};
/// The game folder the stored file list was made in (Base64, as WoWPath): the quick check trusts the list
/// only there. A file written before the key existed gets its WoWPath when it is loaded.
inline constexpr PreferenceKey FilesWoWPath{"FilesWoWPath", PreferenceType::Base64, nullptr, ""};
inline constexpr PreferenceKey AlwaysCompleteCheck{"AlwaysCompleteCheck", PreferenceType::Flag, nullptr, "0"};
inline constexpr PreferenceKey DontAutoUpdate{"DontAutoUpdate", PreferenceType::Flag, nullptr, "1"};
inline constexpr PreferenceKey SkipMissing{"SkipMissing", PreferenceType::Flag, nullptr, "0"};
inline constexpr PreferenceKey RemoveFileProtection{"RemoveFileProtection", PreferenceType::Flag, nullptr, "0"};
inline constexpr PreferenceKey ClearAddOnSelections{"ClearAddOnSelections", PreferenceType::Flag, nullptr, "0"};
/// the context's installSetsProtected is true exactly when it is "0" or missing.
inline constexpr PreferenceKey InstallSetsProtected{"InstallSetsProtected", PreferenceType::Flag, nullptr, "0"};
inline constexpr PreferenceKey FileUpdateNum{"FileUpdateNum", PreferenceType::Integer, nullptr, "1"};
inline constexpr PreferenceKey DontShowChangeLog{"DontShowChangeLog", PreferenceType::Flag, nullptr, "0"};
inline constexpr PreferenceKey HideProgressText{"HideProgressText", PreferenceType::Flag, nullptr, "0"};
inline constexpr PreferenceKey UseAdvanceFeatures{"UseAdvanceFeatures", PreferenceType::Flag, nullptr, "0"};
inline constexpr PreferenceKey UseTestServer{"UseTestServer", PreferenceType::Flag, nullptr, "0"};
/// Empty or missing uploads as "anonymous".
inline constexpr PreferenceKey UserName{"UserName", PreferenceType::Text, nullptr, ""};
inline constexpr PreferenceKey Password{"Password", PreferenceType::Secret, nullptr, ""};
/// "0" no upload, "1" with each update, "2" when the program opens.
inline constexpr PreferenceKey UploadData{"UploadData", PreferenceType::Choice, nullptr, "0"};
inline constexpr PreferenceKey LogLevel{"LogLevel", PreferenceType::Integer, nullptr, "0"};
/// The run log is written unless the key is present with another text than "1".
inline constexpr PreferenceKey EnableLogging{"EnableLogging", PreferenceType::Flag, nullptr, "1"};
inline constexpr PreferenceKey ScreenPosition{"ScreenPosition", PreferenceType::Position, nullptr, "0,0"};
// Per game cache file: how many of its bytes the last upload took.
inline constexpr PreferenceKey wdbCreatureCache{"wdbCreatureCache", PreferenceType::Integer, nullptr, "0"};
inline constexpr PreferenceKey wdbQuestCache{"wdbQuestCache", PreferenceType::Integer, nullptr, "0"};
inline constexpr PreferenceKey wdbItemCache{"wdbItemCache", PreferenceType::Integer, nullptr, "0"};
inline constexpr PreferenceKey wdbNpcCache{"wdbNpcCache", PreferenceType::Integer, nullptr, "0"};
inline constexpr PreferenceKey wdbItemNameCache{"wdbItemNameCache", PreferenceType::Integer, nullptr, "0"};
inline constexpr PreferenceKey wdbPageTextCache{"wdbPageTextCache", PreferenceType::Integer, nullptr, "0"};
inline constexpr PreferenceKey wdbGameObjectCache{"wdbGameObjectCache", PreferenceType::Integer, nullptr, "0"};

// Settings of this program beyond the original table.
/// HOST or HOST:PORT; missing or empty is the built-in server.
inline constexpr PreferenceKey UpdateServer{"UpdateServer", PreferenceType::Text, nullptr, ""};
// Bounds on the server's replies in bytes; a malformed or non-positive value keeps the missing one.
inline constexpr PreferenceKey MaxFileSize{"MaxFileSize", PreferenceType::Integer, nullptr, "1073741824"};
inline constexpr PreferenceKey MaxDownloadSize{"MaxDownloadSize", PreferenceType::Integer, nullptr, "4294967296"};
inline constexpr PreferenceKey MaxListSize{"MaxListSize", PreferenceType::Integer, nullptr, "67108864"};
inline constexpr PreferenceKey MaxTocSize{"MaxTocSize", PreferenceType::Integer, nullptr, "1048576"};
/// The largest download whose blocks, and whose files' contents, are held in memory; a larger one is kept
/// on the disk and its files are inflated one at a time.
inline constexpr PreferenceKey MaxDownloadInMemory{"MaxDownloadInMemory", PreferenceType::Integer, nullptr, "33554432"};
/// Seconds the distribution fetch of the very first start may take.
inline constexpr PreferenceKey DistroFetchTimeout{"DistroFetchTimeout", PreferenceType::Integer, nullptr, "30"};
/// Seconds without any traffic after which a game-data upload gives up.
inline constexpr PreferenceKey UploadTimeout{"UploadTimeout", PreferenceType::Integer, nullptr, "60"};
/// Seconds an unattended run waits for a server that sends nothing before the update fails; 0 waits for
/// ever. The window waits as long as its user does.
inline constexpr PreferenceKey IdleTimeout{"IdleTimeout", PreferenceType::Integer, nullptr, "120"};
/// The game's flavour, which picks an addon's .toc among its flavour files ("Mainline", "Classic", ...).
inline constexpr PreferenceKey TocFlavor{"TocFlavor", PreferenceType::Text, nullptr, "Mainline"};
// The compilation's web addresses; a stored text that is not an http or https address keeps the missing one.
inline constexpr PreferenceKey HomeURL{"HomeURL", PreferenceType::Address, nullptr, "https://lumora.example.org/"};
inline constexpr PreferenceKey UsersGuideURL{"UsersGuideURL", PreferenceType::Address, nullptr,
                                             "https://lumora.example.org/guide/"};
inline constexpr PreferenceKey LorekeepURL{"LorekeepURL", PreferenceType::Address, nullptr,
                                           "https://lorekeep.example.org/"};
inline constexpr PreferenceKey IconDesignerURL{"IconDesignerURL", PreferenceType::Address, nullptr,
                                               "https://icons.example.org/"};
// Archives of the game's WTF folder taken before each update that writes files; on unless "0".
inline constexpr PreferenceKey Snapshots{"Snapshots", PreferenceType::Flag, nullptr, "1"};
/// How many snapshots are kept, newest first; a malformed or non-positive value keeps the missing one.
inline constexpr PreferenceKey SnapshotCount{"SnapshotCount", PreferenceType::Integer, nullptr, "10"};
/// Megabytes (10^6 bytes) all kept snapshots may take together; the newest is kept whatever its size.
inline constexpr PreferenceKey SnapshotMaxSize{"SnapshotMaxSize", PreferenceType::Integer, nullptr, "500"};

/// Every key of the table, in its order.
inline constexpr const PreferenceKey* all[] = {
    &KeepClean,
    &DBVersion,
    &UseLauncher,
    &AutoPatch,
    &Windowed,
    &Muted,
    &OpenGL,
    &AutoRun,
    &UseDistribution,
    &UnifiedNoPatch,
    &UsePreUpdate,
    &ShowInstaller,
    &ShowOnlyChanged,
    &RunSetup,
    &DeleteCleaned,
    &CleanBlizzard,
    &WoWPath,
    &FilesWoWPath,
    &AlwaysCompleteCheck,
    &DontAutoUpdate,
    &SkipMissing,
    &RemoveFileProtection,
    &ClearAddOnSelections,
    &InstallSetsProtected,
    &FileUpdateNum,
    &DontShowChangeLog,
    &HideProgressText,
    &UseAdvanceFeatures,
    &UseTestServer,
    &UserName,
    &Password,
    &UploadData,
    &LogLevel,
    &EnableLogging,
    &ScreenPosition,
    &wdbCreatureCache,
    &wdbQuestCache,
    &wdbItemCache,
    &wdbNpcCache,
    &wdbItemNameCache,
    &wdbPageTextCache,
    &wdbGameObjectCache,
    &UpdateServer,
    &MaxFileSize,
    &MaxDownloadSize,
    &MaxListSize,
    &MaxTocSize,
    &MaxDownloadInMemory,
    &DistroFetchTimeout,
    &UploadTimeout,
    &IdleTimeout,
    &TocFlavor,
    &HomeURL,
    &UsersGuideURL,
    &LorekeepURL,
    &IconDesignerURL,
    &Snapshots,
    &SnapshotCount,
    &SnapshotMaxSize,
};

// Readers whose own default differs from the key's missing value.

/// The installer window, once open, reads a missing ShowInstaller as shown (its "Don't Show" box clear).
inline constexpr const char* ShowInstallerInTheInstaller = "1";
/// The distribution chooser compares the choice with a missing UseDistribution as "0", so any choice
/// counts as a change and empties the stored file list.
inline constexpr const char* UseDistributionInTheChooser = "0";
// The configuration window shows a missing key of these as a new preferences file would have it (and a
// missing distribution as none chosen, a missing progress step as off).
inline constexpr const char* UseDistributionInTheConfigWindow = "-1";
inline constexpr const char* UseLauncherInTheConfigWindow = "0";
inline constexpr const char* UnifiedNoPatchInTheConfigWindow = "1";
inline constexpr const char* UsePreUpdateInTheConfigWindow = "1";
inline constexpr const char* ShowInstallerInTheConfigWindow = "1";
inline constexpr const char* FileUpdateNumInTheConfigWindow = "0";

} // namespace PreferenceKeys
