#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "core/LumoraFile.h"
#include "platform/FileItem.h"

class LumoraPreferences;

/// Snapshots of the game's WTF folder, where the game keeps the players' saved variables and settings: one
/// tar archive compressed with zstd per snapshot, in the folder "snapshots" of the per-user data folder.
/// One is taken before every update that writes files; the oldest go once there are more than the
/// preference SnapshotCount or together they take more than SnapshotMaxSize megabytes (the newest stays
/// whatever its size). A snapshot is restored whole or for one addon, the files it replaces going to the
/// trash.
///
/// An archive is written under a temporary name, synced and only then given its own name, so every listed
/// snapshot is whole, however the program was stopped. Links in the WTF folder are not followed and not
/// archived. Restoring treats an archive as outside input: every entry must be a plain file or folder below
/// WTF, each name component checked (no absolute names, no "..", no links of any kind), or the whole
/// archive is refused before anything is written; the files are then written into a fresh folder beside
/// WTF and only moved into place once all of them are there.
class SavedVariablesSnapshots {
public:
    struct Snapshot {
        /// "YYYYMMDD-HHMMSS", the time taken in UTC, with "-2", "-3", ... for later ones in the same second.
        QString id;
        QDateTime taken;
        /// The archive's size in bytes.
        qint64 size = 0;
        FileItem file;
        /// The game folder whose WTF folder it holds. A snapshot taken before snapshots recorded their folder
        /// is taken to be of the stored game folder (unrecordedFolder()); empty when that is not known either.
        QString gameFolder;
        bool folderRecorded = false;
    };
    struct Retention {
        int count = 10;
        qint64 maxBytes = 500'000'000;
    };
    struct Restored {
        /// Files put back from the snapshot.
        int files = 0;
        /// Items of the game folder moved to the trash to make room for them.
        int trashed = 0;
    };

    /// The snapshots kept in a folder of their own (created when the first is taken).
    explicit SavedVariablesSnapshots(QString folder = defaultFolder());
    /// "snapshots" in the per-user data folder.
    static QString defaultFolder();
    QString folder() const { return m_folder; }
    /// The game folder a snapshot that does not record its own is taken to be of: the one given here, by
    /// default the stored game folder (the installation's wowPath).
    void setUnrecordedFolder(const QString& path) { m_unrecordedFolder = path; }
    QString unrecordedFolder() const;
    /// Whether the snapshot was taken of that game folder (the same folder, however its path is spelled).
    static bool belongsTo(const Snapshot& snapshot, const FileItem& game);

    /// Every whole snapshot, newest first.
    QList<Snapshot> list() const;
    std::optional<Snapshot> find(const QString& id) const;

    /// Archives the WTF folder of the game folder (found ignoring case); nothing when there is none. Raises
    /// a LumoraError naming what could not be read or written, where and why, and then leaves no archive.
    std::optional<Snapshot> take(const FileItem& game, const QDateTime& now = QDateTime::currentDateTimeUtc());
    /// Deletes the oldest snapshots beyond the retention, the newest always kept; answers the deleted ones.
    QList<Snapshot> prune(const Retention& retention);
    /// Puts the snapshot's WTF folder back in place of the current one, which goes to the trash; with an
    /// addon name, only that addon's saved variables (isAddonFile), the current ones going to the trash.
    /// Only into the game folder the snapshot was taken of. Raises a LumoraError naming what failed, where
    /// and why; a restore refused before anything moved changes nothing.
    Restored restore(const QString& id, const FileItem& game, const QString& addon = {});

    /// Whether a name below WTF (components separated by "/") is one of the addon's saved-variables files:
    /// Account/ACCOUNT/SavedVariables/NAME.lua or Account/ACCOUNT/REALM/CHARACTER/SavedVariables/NAME.lua,
    /// or either with ".bak" appended (the game's own backup), every component compared ignoring case.
    static bool isAddonFile(const QString& nameBelowWtf, const QString& addon);

    /// Snapshots on unless the preference Snapshots is "0".
    static bool enabled(LumoraPreferences* prefs);
    static Retention retention(LumoraPreferences* prefs);
    /// The step of an update just before it writes files: when any of the files is marked to install and
    /// snapshots are on, shows the status text, takes a snapshot of the game folder's WTF and applies the
    /// retention. Answers whether a snapshot was taken. A snapshot that fails raises a LumoraError saying
    /// what, where and why, and that the update was stopped before writing anything.
    static bool takeBeforeInstall(const LumoraFileList& files);
    static QString statusText() { return QStringLiteral("Saving saved variables snapshot"); }

private:
    QString m_folder;
    std::optional<QString> m_unrecordedFolder;
};
