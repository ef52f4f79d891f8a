#include "install/Extraction.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QDir>
#include <QHash>
#include <QThread>

#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/MainWindowHooks.h"
#include "core/PreferenceKeys.h"
#include "core/RelativeNames.h"
#include "core/UpdateRecord.h"
#include "install/BlockInflater.h"
#include "install/DroppedFiles.h"
#include "install/FileVerification.h"
#include "install/InstallTransaction.h"
#include "install/ParallelSteps.h"
#include "install/PreUpdateBackups.h"
#include "install/UpdateRollback.h"
#include "layout/GamePlace.h"
#include "layout/LumraFunctions.h"
#include "layout/UpdateFindings.h"
#include "layout/UpdateRun.h"
#include "net/DownloadLimits.h"
#include "net/DownloadResult.h"
#include "platform/EventLoopBudget.h"
#include "platform/FolderListingCache.h"
#include "platform/Platform.h"

namespace FileCheckingAndInstallFunctions {

namespace {

const QString BackupSuffix = QStringLiteral(".PreUpdate");

LumoraPreferences& preferences(LumoraContext& context) {
    if (!context.installation.preferences)
        throw LumoraError(0, QStringLiteral("The installation has no preferences."));
    return *context.installation.preferences;
}

QString changeLogLine(const LumoraFile& file) {
    QString line;
    if (file.changeType == 1)
        line = QStringLiteral("Changed: ");
    else if (file.changeType == 2)
        line = QStringLiteral("New: ");
    return line + file.fileName + u'\n';
}

// The files from the failed one on (all of them once the transaction ran) were not written: none of
// them may be recorded as installed.
[[noreturn]] void stopInstallation(UpdateRun& update, const LumoraFileList& files, qint32 failed,
                                   const QString& message, bool allFiles = false) {
    update.record.noteFailed(files.at(failed)->fileName, message);
    for (qint32 j = allFiles ? 0 : failed; j < files.size(); ++j)
        files.at(j)->install = false;
    throw LumoraError(0, message);
}

// A chosen file that an entry of another kind keeps out is not installed: the user hears what to move, and
// the update does not end as if every file were in place.
void noteBlocked(UpdateRun& update, const QString& fileName, const FileItem& entry, const QString& needed) {
    update.findings.noteNotInstalled(fileName, entry, needed);
    update.record.noteFailed(fileName, QStringLiteral("%1 where %2 belongs; move it out of the game folder")
                                           .arg(UpdateFindings::describe(entry), needed));
}

// Whether the file may be written where its name leads. An addon that is a link is left alone and an entry
// of another kind in the way is left where it is, each noted for the user, and the file is left out; the
// game's own folders not being folders stops the installation.
bool placeIsClear(UpdateRun& update, const LumoraFileList& files, qint32 i, const GamePlace& place) {
    const LumoraFile& f = *files.at(i);
    switch (place.way) {
    case GamePlace::Way::Clear:
    case GamePlace::Way::MissingFolder:
        return true;
    case GamePlace::Way::Linked:
        update.findings.noteLeftAlone(place.addOnFolder, place.obstacle);
        return false;
    case GamePlace::Way::WrongKind:
        noteBlocked(update, f.fileName, place.obstacle, place.needed);
        return false;
    case GamePlace::Way::LayoutBroken:
        stopInstallation(update, files, i,
                         QStringLiteral("%1 cannot be installed: %2 where %3 belongs. Move it out of the way; the "
                                        "update then creates the folder.")
                             .arg(f.fileName, UpdateFindings::describe(place.obstacle), place.needed),
                         true);
    case GamePlace::Way::CannotCreate:
    case GamePlace::Way::Unsafe:
        break;
    }
    return false;
}

// The path of a folder below target (named with "\\") of which some folders are missing: those are added
// to the transaction, which makes them.
QString pathMakingFolders(const FileItem& target, QStringView folders, InstallTransaction& transaction) {
    FileItem at = target;
    QString path = target.absolutePath();
    bool missing = false;
    for (const QStringView part : folders.tokenize(u'\\')) {
        bool exists = false;
        if (!missing) {
            const FileItem child = at.child(part.toString(), &exists);
            if (exists) {
                at = child;
                path = child.absolutePath();
                continue;
            }
            missing = true;
        }
        path += u'/';
        path += part;
        transaction.addFolder(path);
    }
    return path;
}

// The blocks lie back to back in the order of the downloaded files; a running offset finds each one, and
// every block is passed whatever becomes of the one before it. blockOf gives each file's block, -1 for none.
std::vector<BlockInflater::Block> blocksOf(const DownloadResult& download, std::vector<qsizetype>& blockOf) {
    const LumoraFileList& files = download.files();
    std::vector<BlockInflater::Block> blocks;
    blockOf.assign(size_t(files.size()), -1);
    qint64 position = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const LumoraFile& f = *files.at(i);
        if (!f.download)
            continue;
        blockOf[size_t(i)] = qsizetype(blocks.size());
        blocks.push_back({position, f.CompressedSize, f.fileSize, f.md5Sum});
        if (f.CompressedSize >= 0)
            position += f.CompressedSize;
    }
    return blocks;
}

// Records the files as installed and puts the preferences on the disk (a save waits for the disk): a
// journal may go only after.
bool recordInstalledFiles(LumoraPreferences* prefs, const QList<InstallJournal::Entry>& installed, QString* why) {
    if (!prefs) {
        *why = QStringLiteral("the preferences are not loaded");
        return false;
    }
    for (const InstallJournal::Entry& e : installed)
        prefs->SetFile(prefs->GetFileIndex(e.recordName), makeLumoraFile(e.recordName, e.md5));
    try {
        prefs->SavePrefs();
    } catch (const LumoraError& error) {
        *why = error.message();
        return false;
    }
    return true;
}

// Inflating into memory that is let go at once, and writing many files (bound by the file system's work
// per file), spread over more threads than digesting does; none when digesting was set to run on the
// caller's thread alone.
int installThreads(const LumoraContext& context) {
    return digestThreads(context) == 0 ? 0 : std::clamp(QThread::idealThreadCount(), 2, 8);
}

} // namespace

void ExtractFiles(LumoraContext& context, const DownloadResult& download, KeepContents keep) {
    const LumoraFileList files = download.files();
    const qint32 n = static_cast<qint32>(files.size()) - 1;
    context.progress().LumoraUpdateProgressBar(0, n);

    std::vector<qsizetype> blockOf;
    std::vector<BlockInflater::Block> blocks = blocksOf(download, blockOf);
    qint64 contentsSize = 0;
    // A size no block can inflate to fails anyway: it does not count.
    for (const BlockInflater::Block& block : blocks) {
        if (block.size > 0 && BlockInflater::claimFits(block.compressedSize, block.size))
            contentsSize += block.size;
    }
    const bool keepContents =
        keep == KeepContents::Always ||
        contentsSize <= DownloadLimits::fromPreferences(context.installation.preferences).maxInMemory;
    // Inflating and digesting run on worker threads ahead of this loop, which hands out the results in
    // order, reports progress and lets events run as before.
    // Blocks only checked leave nothing behind on the workers: then every core but this one's takes a share.
    BlockInflater inflater(download, std::move(blocks),
                           keepContents ? digestThreads(context) : ParallelSteps::onEveryCore(installThreads(context)),
                           keepContents);

    EventLoopBudget events;
    for (qint32 i = 0; i <= n; ++i) {
        LumoraFile& f = *files.at(i);
        if (UpdateRun::of(context).cancelRequested)
            break;
        events.yieldIfDue();
        if (!f.download)
            continue;
        context.progress().LumoraUpdateProgressText(QStringLiteral("Extracting ") + f.fileName, i);
        context.progress().LumoraUpdateProgressBar(i, n);
        std::optional<QByteArray> contents = inflater.take(size_t(blockOf[size_t(i)]));
        if (contents) {
            f.Decompressed = std::move(*contents);
        } else {
            if (f.changeType != 0)
                UpdateRun::of(context).record.noteFailed(f.fileName,
                                                         inflater.failureReason(size_t(blockOf[size_t(i)])));
            f.Decompressed.clear();
            f.changeType = 0;
            f.install = false;
        }
        events.yieldIfDue();
    }
}

void SaveExtractedFiles(LumoraContext& context, const LumoraFileList& filesToSave, QString& changeLog,
                        const DownloadResult* download) {
    const LumoraFileList files = filesToSave;
    const bool backups = PreferenceKeys::UsePreUpdate.read(&preferences(context)) != QStringLiteral("0");
    const FileItem game = context.installation.GetWoWFolder();
    if (!game) {
        // Nothing is written, so nothing may be recorded as installed.
        for (const LumoraFilePtr& f : files)
            f->install = false;
        return;
    }
    const qint32 n = static_cast<qint32>(files.size()) - 1;
    context.progress().LumoraUpdateStatus(QStringLiteral("Installing files"));
    context.progress().LumoraUpdateProgressBar(0, n);
    const FileItem program = FileItem::fromPath(context.platform.applicationFolder());
    // Every name is looked up ignoring case: without the folders' listings kept for the loop, each lookup
    // of a file not yet there would read its folder again.
    FolderListingCache::Scope listings;

    InstallTransaction transaction(InstallFileLayer::current(context));
    transaction.setGameFolder(game.absolutePath());
    // The previous update's backups go only once this one is sure to be whole: a failed one keeps them.
    transaction.cleanOldBackups = [n, &transaction, &context, gamePath = game.absolutePath()] {
        // The folders this update made hold none of the earlier update's backups.
        const QStringList& made = transaction.createdFolders();
        const QSet<QString> skip(made.cbegin(), made.cend());
        Install::CleanPreUpdateFiles(context, n, &skip);
        // What the previous update removed belongs to the record that has just gone.
        DroppedFiles::forget(gamePath);
        context.progress().LumoraUpdateStatus(QStringLiteral("Installing files"));
    };
    std::vector<qint32> planned;
    std::vector<bool> replaces;
    transaction.reserve(files.size());
    // Where each file's block lies, for the files whose contents the extraction let go; blockOfPlanned
    // holds it by the file's place in the plan.
    std::vector<qsizetype> blockOfDownloaded;
    const std::vector<BlockInflater::Block> blocks =
        download ? blocksOf(*download, blockOfDownloaded) : std::vector<BlockInflater::Block>();
    QHash<const LumoraFile*, qsizetype> downloadedAt;
    if (download) {
        for (qsizetype j = 0; j < download->files().size(); ++j)
            downloadedAt.insert(download->files().at(j).get(), blockOfDownloaded[size_t(j)]);
    }
    std::vector<qsizetype> blockOfPlanned;
    // The folder the last file below a missing folder went to: its name as the list spells it (a view
    // of that file's name, which the list keeps) and the path the transaction makes of it.
    struct MissingFolders {
        FileItem target;
        QStringView name;
        QString path;
    };
    std::optional<MissingFolders> missingFolders;

    EventLoopBudget events;
    for (qint32 i = 0; i <= n; ++i) {
        LumoraFile& f = *files.at(i);
        if (!f.install)
            continue;
        FileItem target = game;
        context.progress().LumoraUpdateProgressBar(i, n);
        events.yieldIfDue();
        if (f.fileName.compare(QStringLiteral("Lumora.app"), Qt::CaseInsensitive) == 0) {
            target = program;
            transaction.addSyncRoot(program.absolutePath());
        }
        // A name that could leave the target folder is never mapped, its backup name included.
        if (!Core::IsSafeRelativeName(f.fileName)) {
            UpdateRun::of(context).record.noteFailed(f.fileName, QStringLiteral("its name leaves the game folder"));
            f.install = false;
            continue;
        }
        const GamePlace place = GamePlace::inspect(f.fileName, target, false, UpdateRun::of(context).findings);
        if (!placeIsClear(UpdateRun::of(context), files, i, place)) {
            f.install = false;
            continue;
        }
        // Below a missing folder there is no backup's place to look at.
        if (backups && place.way != GamePlace::Way::MissingFolder) {
            // A folder under the backup's name holds something of the user's: it is never deleted, and
            // without the backup's place the file is not replaced.
            const GamePlace oldBackup =
                GamePlace::inspect(f.fileName + BackupSuffix, target, false, UpdateRun::of(context).findings);
            if (oldBackup.item && oldBackup.shape.kind == FileItem::Kind::Folder && !oldBackup.shape.link &&
                !oldBackup.item.entries().isEmpty()) {
                noteBlocked(UpdateRun::of(context), f.fileName, oldBackup.item, QStringLiteral("the file's backup"));
                f.install = false;
                continue;
            }
        }
        QString path;
        bool hadOld = false;
        if (place.way == GamePlace::Way::Clear) {
            path = place.item.absolutePath();
            hadOld = place.shape.present();
        } else {
            // The folders on the way that are missing are made by the transaction, and removed again
            // should it fail. The files of a new folder follow each other: its path is worked out once.
            const qsizetype slash = f.fileName.lastIndexOf(u'\\');
            const QStringView folders = QStringView(f.fileName).left(std::max<qsizetype>(slash, 0));
            if (!missingFolders || missingFolders->target != target || missingFolders->name != folders)
                missingFolders = MissingFolders{target, folders, pathMakingFolders(target, folders, transaction)};
            path.reserve(missingFolders->path.size() + f.fileName.size() - slash);
            path += missingFolders->path;
            path += u'/';
            path += QStringView(f.fileName).mid(slash + 1);
        }
        // Contents the record holds are written as they are; the others come from the file's block.
        const bool atHand = f.Decompressed.size() == f.fileSize;
        const qsizetype block = atHand ? -1 : downloadedAt.value(&f, -1);
        if (!atHand && block < 0) {
            UpdateRun::of(context).record.noteFailed(f.fileName,
                                                     QStringLiteral("its contents are not in the download"));
            f.install = false;
            continue;
        }
        transaction.addFile(path, atHand ? &f.Decompressed : nullptr, hadOld, backups, f.fileName,
                            Core::EnabledName(f.fileName), f.md5Sum);
        blockOfPlanned.push_back(block);
        planned.push_back(i);
        replaces.push_back(hadOld);
    }
    if (planned.empty())
        return;

    transaction.progress = [&](qsizetype k) {
        const qint32 i = planned.at(size_t(k));
        context.progress().LumoraUpdateProgressText(QStringLiteral("Saving ") + files.at(i)->fileName, i);
        context.progress().LumoraUpdateProgressBar(i, n);
        events.yieldIfDue();
    };
    // Checked by the extraction already: the written copy is compared with the file's MD5 instead.
    transaction.contents = [&](qsizetype k, QString* why) {
        std::optional<QByteArray> contents =
            BlockInflater::inflate(*download, blocks[size_t(blockOfPlanned.at(size_t(k)))], /*checkDigest=*/false);
        if (!contents)
            *why = QStringLiteral("its block could not be read or decompressed again");
        return contents;
    };
    // A download kept on the game folder's disk is read no more: the synchronisation need not write it.
    if (download)
        transaction.contentsWritten = [download] {
            download->discardSpill();
        };
    transaction.recordInstalled = [&context](const QList<InstallJournal::Entry>& installed, QString* why) {
        return recordInstalledFiles(context.installation.preferences, installed, why);
    };
    transaction.setThreads(installThreads(context));
    QString error;
    const bool installed = transaction.run(&error);
    if (!installed && transaction.inPlace()) {
        // Every file is in place; only their records are not on the disk, which the next start makes up.
        for (size_t k = 0; k < planned.size(); ++k) {
            const LumoraFile& f = *files.at(planned.at(k));
            changeLog += changeLogLine(f);
            UpdateRun::of(context).record.noteInstalled(f.fileName);
        }
        throw LumoraError(0, error);
    }
    if (!installed) {
        // Nothing of the update is in place: none of it may be recorded as installed.
        const qsizetype failed = transaction.failedFile();
        stopInstallation(UpdateRun::of(context), files, failed >= 0 ? planned.at(size_t(failed)) : planned.front(),
                         error,
                         /*allFiles=*/true);
    }
    for (size_t k = 0; k < planned.size(); ++k) {
        const LumoraFile& f = *files.at(planned.at(k));
        changeLog += changeLogLine(f);
        UpdateRun::of(context).record.noteInstalled(f.fileName);
        if (backups && replaces.at(k))
            UpdateRun::of(context).record.noteBackedUp(f.fileName);
    }
}

QString RecoverStoppedInstallation(const QString& journal, bool* failed) {
    if (InstallJournal::isRollbackJournal(journal)) {
        const InstallTransaction::Outcome outcome = UpdateRollback::recover(journal);
        if (failed)
            *failed = outcome.kind == InstallTransaction::Outcome::Kind::Failed;
        return outcome.message;
    }
    const InstallTransaction::Outcome outcome = InstallTransaction::recover(
        InstallFileLayer::current(LumoraContext::current()), journal,
        [](const QString& gamePath) {
            const FileItem game = FileItem::fromPath(gamePath);
            const FileItem interface = game.child(QStringLiteral("Interface"));
            Install::CleanPreUpdateFilesIn(LumoraContext::current(), game,
                                           interface.isFolder() ? interface : FileItem());
            DroppedFiles::forget(gamePath);
        },
        [](const QList<InstallJournal::Entry>& installed, QString* why) {
            return recordInstalledFiles(LumoraContext::current().installation.preferences, installed, why);
        });
    if (failed)
        *failed = outcome.kind == InstallTransaction::Outcome::Kind::Failed;
    return outcome.message;
}

QString RecoverStoppedInstallation(bool* failed) {
    QStringList messages;
    bool anyFailed = false;
    for (const QString& journal : InstallJournal::leftJournals()) {
        bool thisFailed = false;
        const QString message = RecoverStoppedInstallation(journal, &thisFailed);
        anyFailed = anyFailed || thisFailed;
        if (!message.isEmpty())
            messages.append(message);
    }
    // What a stop while writing a journal left before the journal was there.
    const QDir journals(LumoraContext::current().platform.dataFolder() + QStringLiteral("/Install Journals"));
    for (const QString& key : journals.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        InstallJournal::removeTemporaries(InstallFileLayer::current(LumoraContext::current()), journals.filePath(key));
    if (failed)
        *failed = anyFailed;
    return messages.join(u' ');
}

void SaveFiles(LumoraContext& context, const LumoraFileList& files) {
    LumoraPreferences& prefs = preferences(context);
    for (const LumoraFilePtr& f : files) {
        if (!f->install)
            continue;
        const LumoraFilePtr record = makeLumoraFile(Core::EnabledName(f->fileName), f->md5Sum);
        prefs.SetFile(prefs.GetFileIndex(record->fileName), record);
    }
    prefs.SavePrefs();
}

} // namespace FileCheckingAndInstallFunctions
