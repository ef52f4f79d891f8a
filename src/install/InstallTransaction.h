#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "install/InstallFileLayer.h"
#include "install/InstallJournal.h"

/// Puts a whole set of files into place, or none of them. Every file is first written under a temporary
/// name beside its target, the lot is put on the disk and read back, and only then are all renamed into
/// place in one pass, each replaced copy moved aside first (to its ".PreUpdate" backup, or to a temporary
/// when no backups are kept). A journal of the game folder, in the per-user data folder, names each step before it
/// begins, so that a run stopped at any moment (killed, power lost) is finished or put back as a whole by recover() at
/// the next start: before every file was written and on the disk it is put back, from then on it is finished.
class InstallTransaction {
public:
    explicit InstallTransaction(InstallFileLayer& files);

    /// The folder whose file system holds the files (synchronised before the renames), and what the
    /// journal names as the game folder.
    void setGameFolder(const QString& path);
    /// Another file system the files reach (the program's own folder), synchronised as well.
    void addSyncRoot(const QString& path);
    /// A folder to create before the files, parents first.
    void addFolder(const QString& path);
    /// A file to install at the absolute target, md5 the MD5 of its contents. data must outlive run(); with
    /// none, the contents come from the contents function when the file is written. With backup, a
    /// replaced copy stays as TARGET.PreUpdate; otherwise it is removed once everything is in place.
    void addFile(const QString& target, const QByteArray* data, bool hadOld, bool backup, const QString& name,
                 const QString& recordName, const QString& md5);
    /// Writes and reads back the new files on that many worker threads (0, the default: on the caller's,
    /// in order). The file layer, contents and progress must then bear being called from them.
    void setThreads(int threads) { m_threads = threads; }
    /// Room for that many files, so that a large plan does not grow by copies.
    void reserve(qsizetype files) {
        m_journal.entries.reserve(files);
        m_data.reserve(files);
    }
    qsizetype fileCount() const { return m_journal.entries.size(); }
    /// The folders it creates, parents first.
    const QStringList& createdFolders() const { return m_journal.createdFolders; }
    /// The index of the file whose write or rename failed the last run; -1 when none did.
    qsizetype failedFile() const { return m_failedFile; }

    /// Called once every new file is on the disk, before the first rename: deletes the backups of the
    /// previous installation, which the new ones replace.
    std::function<void()> cleanOldBackups;
    /// Called on the caller's thread for each file written, with its index (with threads, the index
    /// counts the files written so far).
    std::function<void(qsizetype)> progress;
    /// The contents of the file of that index added without data, or nothing with why set.
    std::function<std::optional<QByteArray>(qsizetype, QString*)> contents;
    /// Called once every file is written, before they are put on the disk: what held their contents
    /// (and would be put on the disk with them) may go.
    std::function<void()> contentsWritten;
    /// Called once every file is in place, before the journal goes: records them as installed, on the
    /// disk, or answers false with why set. Until it succeeds the journal stays, so that no later update
    /// takes the new files for changed ones (and their backups for the old release's).
    std::function<bool(const QList<InstallJournal::Entry>&, QString*)> recordInstalled;

    /// Installs everything. On failure nothing of it is left (the files, their temporaries and the
    /// folders it made are gone, every replaced file back in place) and error names the file, where and
    /// why; should even that fail, the journal stays for the next start to finish the work. When only
    /// recording them failed, the files are in place (inPlace()), and the journal stays for the next start
    /// to record them.
    bool run(QString* error);
    /// Whether the last run put every file in place.
    bool inPlace() const { return m_inPlace; }

    struct Outcome {
        enum class Kind { Nothing, Finished, PutBack, Failed };
        Kind kind = Kind::Nothing;
        /// What was found and done, for the run log and the user.
        QString message;
        /// The files of a finished installation, to record as installed.
        QList<InstallJournal::Entry> installed;
    };
    /// Resolves the journal at the path that a stopped installation left, if there is one.
    /// cleanOldBackups, given the journal's game folder, is called when the stop came before they were gone;
    /// record, as recordInstalled, before the journal of a finished one goes (the journal stays when it
    /// fails).
    static Outcome recover(InstallFileLayer& files, const QString& journal,
                           const std::function<void(const QString&)>& cleanOldBackups = {},
                           const std::function<bool(const QList<InstallJournal::Entry>&, QString*)>& record = {});
    /// Why an installation into the game folder may not begin: the journal of an installation or a
    /// roll-back of it that is still there; empty when there is none.
    static QString unsettledJournal(InstallFileLayer& files, const QString& game);

    /// The temporary name beside a target, as the leftover cleaning recognises it.
    static QString temporaryBeside(const QString& target, const QString& marker);

private:
    bool makeFolders(QString* error);
    bool stage(QString* error);
    /// Renames everything into place from where a run stopped; false (error set) when a rename fails.
    static bool rollForward(InstallFileLayer& files, const InstallJournal& journal, QString* error,
                            qsizetype* failed = nullptr, int threads = 0);
    /// Puts everything back as the plan found it; false when that too fails.
    static bool putBack(InstallFileLayer& files, const InstallJournal& journal, QString* error);
    static bool finishUp(InstallFileLayer& files, InstallJournal& journal, QString* error);

    InstallFileLayer& m_files;
    InstallJournal m_journal;
    QList<const QByteArray*> m_data;
    QStringList m_syncRoots;
    QSet<QString> m_plannedFolders;
    /// Ends every new file's temporary name: the files' own paths keep the names apart.
    const QString m_stagedMark;
    int m_threads = 0;
    qsizetype m_failedFile = -1;
    bool m_inPlace = false;
};
