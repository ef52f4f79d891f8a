#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "install/InstallFileLayer.h"
#include "install/InstallJournal.h"

/// Puts a whole set of files into place, or none of them. Every file is first written under a temporary
/// name beside its target, the lot is put on the disk and read back, and only then are all renamed into
/// place in one pass, each replaced copy moved aside first (to its ".PreUpdate" backup, or to a temporary
/// when no backups are kept). A journal in the per-user data folder names each step before it begins, so
/// that a run stopped at any moment (killed, power lost) is finished or put back as a whole by recover()
/// at the next start: before every file was written and on the disk it is put back, from then on it is
/// finished.
class InstallTransaction {
public:
    explicit InstallTransaction(InstallFileLayer& files = InstallFileLayer::current());

    /// The folder whose file system holds the files (synchronised before the renames), and what the
    /// journal names as the game folder.
    void setGameFolder(const QString& path);
    /// Another file system the files reach (the program's own folder), synchronised as well.
    void addSyncRoot(const QString& path);
    /// A folder to create before the files, parents first.
    void addFolder(const QString& path);
    /// A file to install at the absolute target. data must outlive run(). With backup, a replaced copy
    /// stays as TARGET.PreUpdate; otherwise it is removed once everything is in place.
    void addFile(const QString& target, const QByteArray* data, bool hadOld, bool backup, const QString& name,
                 const QString& recordName, const QString& md5);
    qsizetype fileCount() const { return m_journal.entries.size(); }
    /// The index of the file whose write or rename failed the last run; -1 when none did.
    qsizetype failedFile() const { return m_failedFile; }

    /// Called once every new file is on the disk, before the first rename: deletes the backups of the
    /// previous installation, which the new ones replace.
    std::function<void()> cleanOldBackups;
    /// Called for each file as it is written, with its index.
    std::function<void(qsizetype)> progress;

    /// Installs everything. On failure nothing of it is left (the files, their temporaries and the
    /// folders it made are gone, every replaced file back in place) and error names the file, where and
    /// why; should even that fail, the journal stays for the next start to finish the work.
    bool run(QString* error);

    struct Outcome {
        enum class Kind { Nothing, Finished, PutBack, Failed };
        Kind kind = Kind::Nothing;
        /// What was found and done, for the run log and the user.
        QString message;
        /// The files of a finished installation, to record as installed.
        QList<InstallJournal::Entry> installed;
    };
    /// Resolves the journal of a stopped installation, if there is one.
    /// cleanOldBackups, given the journal's game folder, is called when the stop came before they were gone.
    static Outcome recover(InstallFileLayer& files = InstallFileLayer::current(),
                           const std::function<void(const QString&)>& cleanOldBackups = {});

    /// The temporary name beside a target, as the leftover cleaning recognises it.
    static QString temporaryBeside(const QString& target, const QString& marker);

private:
    bool stage(QString* error);
    /// Renames everything into place from where a run stopped; false (error set) when a rename fails.
    static bool rollForward(InstallFileLayer& files, const InstallJournal& journal, QString* error,
                            qsizetype* failed = nullptr);
    /// Puts everything back as the plan found it; false when that too fails.
    static bool putBack(InstallFileLayer& files, const InstallJournal& journal, QString* error);
    static bool finishUp(InstallFileLayer& files, InstallJournal& journal, QString* error);

    InstallFileLayer& m_files;
    InstallJournal m_journal;
    QList<const QByteArray*> m_data;
    QStringList m_syncRoots;
    qsizetype m_failedFile = -1;
};
