#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

class InstallFileLayer;

/// The journal of one installation, kept in the per-user data folder while it runs: the plan (every file
/// with its temporary name beside the target and the name its replaced copy is moved to, the folders the
/// installation creates) is written whole before anything else, then one line per step is appended, each
/// on the disk before the step's work begins. A journal still there at the next start names an
/// installation that was stopped; its last step says whether to finish it or to put everything back.
class InstallJournal {
public:
    enum class Step {
        Staging,     ///< the new files are being written under their temporary names
        Committing,  ///< all are written and on the disk: from here the installation is finished
        Cleaned,     ///< the backups of the previous installation are gone; the renames are under way
        Installed,   ///< every file is in place; what is left is tidying up
        PuttingBack, ///< the renames failed: everything goes back as it was
    };

    struct Entry {
        QString target; ///< absolute path of the file to install
        /// What follows the target's path in its temporary beside it; one text for all files of an
        /// installation, so that a large one does not hold a second path for every file.
        QString stagedMark;
        QString staged() const { return target + stagedMark; } ///< absolute path of its temporary
        QString aside;       ///< where the replaced copy goes: its ".PreUpdate" backup or a temporary
        bool hadOld = false; ///< the target existed when the plan was made
        bool asideIsBackup = false;
        QString name;       ///< the relative name as installed, for messages
        QString recordName; ///< the relative name the stored file list knows it by
        QString md5;
    };

    QString game;
    Step step = Step::Staging;
    /// Where the journal lies: path(game) (when empty) while the installation runs; the record of the last
    /// one after.
    QString file;
    QString where() const { return file.isEmpty() ? path(game) : file; }
    /// Whether the journal is of that game folder (however its path ends).
    bool isOf(const QString& folder) const;
    QStringList createdFolders; ///< in the order of creation
    QList<Entry> entries;

    /// The per-user files of one game folder: "Install Journals/<GameFolderLock::folderKey>" in the data
    /// folder, so that updates of two game folders at once each have their own journal.
    static QString folderFor(const QString& game);
    /// The journal of an installation into the game folder while it runs: "Install Journal.txt" there.
    static QString path(const QString& game);
    /// What a finished installation's journal becomes, the record of what it replaced and added, until
    /// the backups it names are cleaned: "Last Install.txt" beside the journal.
    static QString lastInstallPath(const QString& game);
    /// The journal of a roll-back of the last update while it runs: "Rollback Journal.txt" beside it.
    static QString rollbackPath(const QString& game);
    /// Where earlier versions kept the one journal and record of all game folders, read still:
    /// "Install Journal.txt" and "Last Install.txt" in the data folder itself.
    static QString legacyPath();
    static QString legacyLastInstallPath();
    /// The journals (of installations and roll-backs) left on the disk: every game folder's, then the one
    /// of earlier versions.
    static QStringList leftJournals();
    static bool isRollbackJournal(const QString& at);

    /// Writes the plan as the journal, at step Staging (through a temporary and a rename, so a journal is
    /// either whole or not there).
    bool begin(InstallFileLayer& files, QString* error);
    /// Records that the step begins.
    bool advance(InstallFileLayer& files, Step next, QString* error);
    /// Removes the journal: the installation is over, one way or the other.
    bool finish(InstallFileLayer& files, QString* error);
    /// Keeps the journal of a finished installation as the record of the last one.
    bool keepAsLastInstall(InstallFileLayer& files, QString* error);
    /// Writes the journal anew at file, whole, with its current step.
    bool rewrite(InstallFileLayer& files, QString* error);

    /// The journal left on disk at the path, if any; one that cannot be read, or that names a path outside
    /// its game folder, gives nullopt with error set (naming the journal, the line and why).
    static std::optional<InstallJournal> load(InstallFileLayer& files, QString* error, const QString& at);
    /// Removes the temporaries a stop while writing a journal or record in the folder left.
    static void removeTemporaries(InstallFileLayer& files, const QString& folder);

    static QString stepName(Step step);
};
