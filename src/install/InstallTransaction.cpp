#include "install/InstallTransaction.h"

#include <algorithm>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include "install/ParallelSteps.h"
#include "platform/EventLoopBudget.h"
#include "platform/FolderListingCache.h"
#include "platform/Platform.h"

using Entry = InstallJournal::Entry;
using Step = InstallJournal::Step;

namespace {

bool isThere(InstallFileLayer& files, const QString& path) {
    return files.exists(path);
}

// The record of the game folder's last installation names the backups about to go: it goes first (the
// record earlier versions kept for all game folders too, when it is this one's).
void forgetLastInstall(InstallFileLayer& files, const QString& game) {
    if (files.exists(InstallJournal::lastInstallPath(game)))
        files.remove(InstallJournal::lastInstallPath(game), nullptr);
    QString why;
    const std::optional<InstallJournal> legacy =
        InstallJournal::load(files, &why, InstallJournal::legacyLastInstallPath());
    if (legacy && legacy->isOf(game))
        files.remove(InstallJournal::legacyLastInstallPath(), nullptr);
}

} // namespace

InstallTransaction::InstallTransaction(InstallFileLayer& files)
    : m_files(files)
    , m_stagedMark(temporaryBeside(QString(), QStringLiteral(".new-"))) {}

QString InstallTransaction::temporaryBeside(const QString& target, const QString& marker) {
    // The top bit set gives 13 digits in base 36, as the leftover cleaning expects of a temporary.
    return target + marker + QString::number(QRandomGenerator::global()->generate64() | quint64(1) << 63, 36);
}

void InstallTransaction::setGameFolder(const QString& path) {
    m_journal.game = path;
    if (!m_syncRoots.contains(path))
        m_syncRoots.append(path);
}

void InstallTransaction::addSyncRoot(const QString& path) {
    if (!m_syncRoots.contains(path))
        m_syncRoots.append(path);
}

void InstallTransaction::addFolder(const QString& path) {
    // Every file of a new folder names it again: the set keeps that from growing with the square.
    if (!m_plannedFolders.contains(path)) {
        m_plannedFolders.insert(path);
        m_journal.createdFolders.append(path);
    }
}

void InstallTransaction::addFile(const QString& target, const QByteArray* data, bool hadOld, bool backup,
                                 const QString& name, const QString& recordName, const QString& md5) {
    Entry e;
    e.name = name;
    e.target = target;
    e.stagedMark = m_stagedMark;
    e.hadOld = hadOld;
    e.asideIsBackup = backup && hadOld;
    if (hadOld)
        e.aside = backup ? target + QStringLiteral(".PreUpdate") : temporaryBeside(target, QStringLiteral(".old-"));
    // Mostly the same name: shared then, not held twice for every file of a large update.
    e.recordName = recordName == name ? name : recordName;
    e.md5 = md5;
    m_journal.entries.append(std::move(e));
    m_data.append(data);
}

bool InstallTransaction::makeFolders(QString* error) {
    // Made a depth at a time, each depth on the workers: a folder needs its parent, and a new compilation
    // brings thousands of folders, each of which costs the file system an inode and a block.
    const QStringList& folders = m_journal.createdFolders;
    std::vector<QString> failures(static_cast<size_t>(folders.size()));
    std::vector<qsizetype> depths(static_cast<size_t>(folders.size()));
    for (qsizetype i = 0; i < folders.size(); ++i)
        depths[size_t(i)] = folders.at(i).count(u'/');
    std::vector<qsizetype> order(depths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return depths[size_t(a)] < depths[size_t(b)]; });
    for (size_t from = 0; from < order.size();) {
        size_t to = from;
        while (to < order.size() && depths[order[to]] == depths[order[from]])
            ++to;
        auto make = [&](qsizetype k) {
            const qsizetype i = order[from + size_t(k)];
            QString why;
            if (m_files.makeFolder(folders.at(i), &why))
                return true;
            failures[size_t(i)] = QStringLiteral("The folder %1 could not be created: %2").arg(folders.at(i), why);
            return false;
        };
        EventLoopBudget events;
        // Within a depth the folders keep their order of creation: the first that failed is the one named.
        const qsizetype failed =
            ParallelSteps::run(qsizetype(to - from), m_threads, make, [&events](qsizetype) { events.yieldIfDue(); });
        if (failed >= 0) {
            *error = failures[size_t(order[from + size_t(failed)])];
            return false;
        }
        from = to;
    }
    // Folders made on other threads are not in this thread's cached listings.
    if (m_threads > 1) {
        for (const QString& folder : folders)
            FolderListingCache::invalidate(QFileInfo(folder).path());
    }
    return true;
}

bool InstallTransaction::stage(QString* error) {
    if (!makeFolders(error))
        return false;
    const qsizetype count = m_journal.entries.size();
    // Each step says why it failed in its own place, so that workers never share one.
    std::vector<QString> failures(static_cast<size_t>(count));
    auto write = [&](qsizetype i) {
        const Entry& e = m_journal.entries.at(i);
        const QByteArray* data = m_data.at(i);
        std::optional<QByteArray> fetched;
        QString why;
        if (!data) {
            fetched = contents ? contents(i, &why) : std::nullopt;
            if (!fetched) {
                failures[size_t(i)] =
                    QStringLiteral("The file %1 could not be made from the download: %2").arg(e.name, why);
                return false;
            }
            data = &*fetched;
        }
        if (!m_files.writeNew(e.staged(), *data, false, &why)) {
            failures[size_t(i)] = QStringLiteral("The file %1 could not be written: %2: %3").arg(e.name, e.target, why);
            return false;
        }
        return true;
    };
    const qsizetype unwritten = ParallelSteps::run(count, m_threads, write, progress);
    // Files made on other threads are not in this thread's cached listings.
    if (m_threads > 1) {
        for (const Entry& e : std::as_const(m_journal.entries))
            FolderListingCache::invalidate(QFileInfo(e.staged()).path());
    }
    if (unwritten >= 0) {
        m_failedFile = unwritten;
        *error = failures.at(size_t(unwritten));
        return false;
    }
    if (contentsWritten)
        contentsWritten();
    // The copies go to the disk while they are read back; both must succeed before anything is renamed.
    QString unsynced;
    auto sync = [&] {
        for (const QString& root : std::as_const(m_syncRoots)) {
            QString why;
            if (!m_files.syncFileSystem(root, &why)) {
                unsynced = QStringLiteral("The new files could not be put on the disk of %1: %2").arg(root, why);
                return;
            }
        }
    };
    // Joined however the read-back ends.
    std::jthread syncing;
    try {
        syncing = std::jthread(sync);
    } catch (const std::system_error&) {
        sync();
    }
    // Read back as the file system answers for the copies: one that took the bytes and lost them is caught
    // here, while the old release is still whole. Contents at hand are compared, the others by their MD5.
    auto readBack = [&](qsizetype i) {
        const Entry& e = m_journal.entries.at(i);
        const QByteArray* expected = m_data.at(i);
        const qint64 length = m_files.fileLength(e.staged());
        if (expected ? length != expected->size() : length < 0) {
            failures[size_t(i)] = QStringLiteral("The file %1 was not written whole: %2").arg(e.name, e.staged());
            return false;
        }
        bool ok = false;
        const bool same = expected ? m_files.read(e.staged(), &ok) == *expected
                                   : m_files.digest(e.staged(), &ok).compare(e.md5, Qt::CaseInsensitive) == 0;
        if (!ok || !same) {
            failures[size_t(i)] =
                QStringLiteral("The file %1 reads back other than it was written: %2").arg(e.name, e.staged());
            return false;
        }
        return true;
    };
    // Reading back is mostly digesting, which every core can share; the writes keep to their own threads.
    EventLoopBudget events;
    const qsizetype unread = ParallelSteps::run(count, ParallelSteps::onEveryCore(m_threads), readBack,
                                                [&events](qsizetype) { events.yieldIfDue(); });
    if (syncing.joinable())
        syncing.join();
    if (!unsynced.isEmpty()) {
        *error = unsynced;
        return false;
    }
    if (unread >= 0) {
        m_failedFile = unread;
        *error = failures.at(size_t(unread));
        return false;
    }
    m_failedFile = -1;
    return true;
}

QString InstallTransaction::unsettledJournal(InstallFileLayer& files, const QString& game) {
    for (const QString& at : {InstallJournal::path(game), InstallJournal::rollbackPath(game)}) {
        if (files.exists(at))
            return at;
    }
    // The one journal of earlier versions holds up only its own game folder (or any, when unreadable).
    QString why;
    const std::optional<InstallJournal> legacy = InstallJournal::load(files, &why, InstallJournal::legacyPath());
    if ((legacy && legacy->isOf(game)) || !why.isEmpty())
        return InstallJournal::legacyPath();
    return {};
}

bool InstallTransaction::run(QString* error) {
    m_inPlace = false;
    QString why;
    if (const QString left = unsettledJournal(m_files, m_journal.game); !left.isEmpty()) {
        *error = QStringLiteral("An earlier %1 was not finished (its journal %2 is still there): it must be "
                                "finished or put back first. Start the program again.")
                     .arg(InstallJournal::isRollbackJournal(left) ? QStringLiteral("roll-back")
                                                                  : QStringLiteral("installation"),
                          left);
        return false;
    }
    const QString journalPath = m_journal.where();
    // Left by a run stopped while writing the journal, before it was there; this run holds the game folder.
    InstallJournal::removeTemporaries(m_files, QFileInfo(journalPath).path());
    if (!m_journal.begin(m_files, &why)) {
        m_files.remove(journalPath, nullptr);
        *error = QStringLiteral("The install journal %1 could not be written: %2").arg(journalPath, why);
        return false;
    }
    auto giveUp = [&](const QString& message) {
        QString undoError;
        // Once renames began, a stop while putting back must go on putting back at the next start.
        if (m_journal.step == Step::Cleaned)
            m_journal.advance(m_files, Step::PuttingBack, nullptr);
        if (putBack(m_files, m_journal, &undoError) && m_journal.finish(m_files, &undoError)) {
            *error = message;
        } else {
            *error = message + QStringLiteral(" Putting the old files back failed as well (%1); the next start "
                                              "tries again, from the journal %2.")
                                   .arg(undoError, journalPath);
        }
        return false;
    };
    QString failure;
    if (!stage(&failure))
        return giveUp(failure);
    if (!m_journal.advance(m_files, Step::Committing, &why))
        return giveUp(QStringLiteral("The install journal %1 could not be written: %2").arg(journalPath, why));
    forgetLastInstall(m_files, m_journal.game);
    if (cleanOldBackups)
        cleanOldBackups();
    if (!m_journal.advance(m_files, Step::Cleaned, &why))
        return giveUp(QStringLiteral("The install journal %1 could not be written: %2").arg(journalPath, why));
    // A rename waits on its folder rather than on the disk: more of them at once keep more folders busy.
    if (!rollForward(m_files, m_journal, &failure, &m_failedFile, ParallelSteps::onEveryCore(m_threads)))
        return giveUp(failure);
    m_inPlace = true;
    for (const QString& root : std::as_const(m_syncRoots))
        m_files.syncFileSystem(root, nullptr);
    // Every file is in place: a failure from here on leaves the new release, and the next start tidies up.
    if (!m_journal.advance(m_files, Step::Installed, &why))
        return true;
    if (recordInstalled && !recordInstalled(m_journal.entries, &why)) {
        *error = QStringLiteral("The files of the update are in place, but they could not be recorded as "
                                "installed: %1. The next start records them from the journal %2; no update "
                                "runs until then.")
                     .arg(why, journalPath);
        return false;
    }
    finishUp(m_files, m_journal, nullptr);
    return true;
}

bool InstallTransaction::rollForward(InstallFileLayer& files, const InstallJournal& journal, QString* error,
                                     qsizetype* failed, int threads) {
    std::vector<QString> failures(static_cast<size_t>(journal.entries.size()));
    // Each entry is renamed on its own: the journal tells for every one, in any order, how far it got.
    auto place = [&](qsizetype i) {
        const Entry& e = journal.entries.at(i);
        // A temporary gone means its file is in place already.
        if (!isThere(files, e.staged()))
            return true;
        QString why;
        if (e.hadOld && isThere(files, e.target)) {
            // Whatever holds the aside name while the old file is still in place is not of this run: a
            // backup the cleaning could not remove, or the updater's own.
            if (isThere(files, e.aside) && !files.remove(e.aside, &why)) {
                failures[size_t(i)] =
                    QStringLiteral("The old backup of %1 could not be deleted: %2: %3").arg(e.name, e.aside, why);
                return false;
            }
            if (!files.rename(e.target, e.aside, &why)) {
                failures[size_t(i)] =
                    QStringLiteral("The file %1 could not be moved aside: %2: %3").arg(e.name, e.target, why);
                return false;
            }
        }
        if (!files.rename(e.staged(), e.target, &why)) {
            failures[size_t(i)] =
                QStringLiteral("The file %1 could not be put in place: %2: %3").arg(e.name, e.target, why);
            return false;
        }
        return true;
    };
    EventLoopBudget events;
    const qsizetype unplaced =
        ParallelSteps::run(journal.entries.size(), threads, place, [&events](qsizetype) { events.yieldIfDue(); });
    if (failed)
        *failed = unplaced;
    if (unplaced >= 0) {
        *error = failures.at(size_t(unplaced));
        return false;
    }
    return true;
}

bool InstallTransaction::putBack(InstallFileLayer& files, const InstallJournal& journal, QString* error) {
    bool whole = true;
    auto note = [&](const QString& what, const QString& path, const QString& why) {
        if (whole && error)
            *error = QStringLiteral("%1 %2: %3").arg(what, path, why);
        whole = false;
    };
    // Before the renames began, the files in place are all the old ones.
    const bool renamesBegan = journal.step == Step::Cleaned || journal.step == Step::PuttingBack;
    for (qsizetype i = journal.entries.size() - 1; i >= 0; --i) {
        const Entry& e = journal.entries.at(i);
        QString why;
        if (isThere(files, e.staged())) {
            if (!files.remove(e.staged(), &why))
                note(QStringLiteral("could not remove"), e.staged(), why);
            if (renamesBegan && e.hadOld && !isThere(files, e.target) && isThere(files, e.aside) &&
                !files.rename(e.aside, e.target, &why))
                note(QStringLiteral("could not put back"), e.target, why);
            continue;
        }
        if (!renamesBegan)
            continue;
        // The new file is in place (or this entry was put back already).
        if (e.hadOld) {
            if (isThere(files, e.aside) && !files.rename(e.aside, e.target, &why))
                note(QStringLiteral("could not put back"), e.target, why);
        } else if (isThere(files, e.target) && !files.remove(e.target, &why)) {
            note(QStringLiteral("could not remove"), e.target, why);
        }
    }
    // The folders made for new files, deepest first; one that holds something else now stays.
    for (qsizetype i = journal.createdFolders.size() - 1; i >= 0; --i) {
        if (isThere(files, journal.createdFolders.at(i)))
            files.remove(journal.createdFolders.at(i), nullptr);
    }
    return whole;
}

bool InstallTransaction::finishUp(InstallFileLayer& files, InstallJournal& journal, QString* error) {
    for (const Entry& e : std::as_const(journal.entries)) {
        if (e.hadOld && !e.asideIsBackup && isThere(files, e.aside))
            files.remove(e.aside, nullptr);
    }
    // Kept as the record of what the installation replaced and added, for a roll-back.
    return journal.keepAsLastInstall(files, error);
}

InstallTransaction::Outcome
InstallTransaction::recover(InstallFileLayer& files, const QString& at,
                            const std::function<void(const QString&)>& cleanOldBackups,
                            const std::function<bool(const QList<InstallJournal::Entry>&, QString*)>& record) {
    Outcome outcome;
    QString why;
    std::optional<InstallJournal> journal = InstallJournal::load(files, &why, at);
    if (!journal) {
        if (!why.isEmpty()) {
            outcome.kind = Outcome::Kind::Failed;
            outcome.message = why + QStringLiteral(". Check the game folder with a complete check, then remove the "
                                                   "journal.");
        }
        return outcome;
    }
    // A journal or record being written when the program stopped leaves its temporary, never itself.
    InstallJournal::removeTemporaries(files, QFileInfo(at).path());
    const QString where = journal->game.isEmpty() ? QStringLiteral("the game folder") : journal->game;
    if (journal->step == Step::Staging || journal->step == Step::PuttingBack) {
        if (putBack(files, *journal, &why) && journal->finish(files, &why)) {
            outcome.kind = Outcome::Kind::PutBack;
            outcome.message = QStringLiteral("An installation into %1 was stopped before its files were all "
                                             "in place; the files it had written were removed and the old ones "
                                             "are back in place.")
                                  .arg(where);
        } else {
            outcome.kind = Outcome::Kind::Failed;
            outcome.message =
                QStringLiteral("An installation into %1 was stopped, and its new files could not be removed: %2")
                    .arg(where, why);
        }
        return outcome;
    }
    if (journal->step == Step::Committing) {
        forgetLastInstall(files, journal->game);
        if (cleanOldBackups)
            cleanOldBackups(journal->game);
        journal->advance(files, Step::Cleaned, nullptr);
    }
    const bool wasInstalled = journal->step == Step::Installed;
    journal->step = Step::Cleaned;
    QString failure;
    if (!rollForward(files, *journal, &failure)) {
        journal->advance(files, Step::PuttingBack, nullptr);
        if (putBack(files, *journal, &why) && journal->finish(files, &why)) {
            outcome.kind = Outcome::Kind::PutBack;
            outcome.message = QStringLiteral("An installation into %1 was stopped and could not be finished (%2); "
                                             "the old files are back in place.")
                                  .arg(where, failure);
        } else {
            outcome.kind = Outcome::Kind::Failed;
            outcome.message = QStringLiteral("An installation into %1 was stopped and could neither be finished "
                                             "(%2) nor put back (%3).")
                                  .arg(where, failure, why);
        }
        return outcome;
    }
    files.syncFileSystem(journal->game.isEmpty() ? journal->entries.value(0).target : journal->game, nullptr);
    if (wasInstalled)
        journal->step = Step::Installed;
    else
        journal->advance(files, Step::Installed, nullptr);
    // The journal goes only once the files are recorded: else the next update would take them for changed.
    if (record && !record(journal->entries, &why)) {
        outcome.kind = Outcome::Kind::Failed;
        outcome.message = QStringLiteral("An installation into %1 was stopped after its files were all in place, "
                                         "and they could not be recorded as installed: %2. Its journal %3 stays "
                                         "until they are.")
                              .arg(where, why, at);
        return outcome;
    }
    finishUp(files, *journal, nullptr);
    outcome.kind = Outcome::Kind::Finished;
    outcome.message =
        QStringLiteral("An installation into %1 was stopped after its %2 files were written; it was finished.")
            .arg(where)
            .arg(journal->entries.size());
    outcome.installed = journal->entries;
    return outcome;
}
