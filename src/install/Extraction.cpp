#include "install/Extraction.h"

#include <optional>
#include <vector>

#include "core/LumoraConstants.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/MainWindowHooks.h"
#include "core/PreferenceKeys.h"
#include "core/UpdateRecord.h"
#include "install/BlockInflater.h"
#include "install/FileVerification.h"
#include "install/PreUpdateBackups.h"
#include "layout/GamePlace.h"
#include "layout/LumraFunctions.h"
#include "layout/UpdateFindings.h"
#include "net/DownloadResult.h"
#include "platform/FolderListingCache.h"
#include "platform/Platform.h"

namespace FileCheckingAndInstallFunctions {

namespace {

const QString BackupSuffix = QStringLiteral(".PreUpdate");

LumoraPreferences& preferences() {
    if (!LumoraConstants::gPreferences)
        throw LumoraError(0, QStringLiteral("The installation has no preferences."));
    return *LumoraConstants::gPreferences;
}

bool isSafeRelativeName(const QString& relativeName) {
    QString name = relativeName;
    if (name.endsWith(u'\\'))
        name.chop(1);
    const QStringList components = name.split(u'\\');
    for (const QString& component : components) {
        if (!FileItem::isSafeComponent(component))
            return false;
    }
    return true;
}

QString changeLogLine(const LumoraFile& file) {
    QString line;
    if (file.changeType == 1)
        line = QStringLiteral("Changed: ");
    else if (file.changeType == 2)
        line = QStringLiteral("New: ");
    return line + file.fileName + u'\n';
}

// The files from the failed one on were not written: none of them may be recorded as installed.
[[noreturn]] void stopInstallation(const LumoraFileList& files, qint32 failed, const QString& message) {
    UpdateRecord::noteFailed(files.at(failed)->fileName, message);
    for (qint32 j = failed; j < files.size(); ++j)
        files.at(j)->install = false;
    throw LumoraError(0, message);
}

// A chosen file that an entry of another kind keeps out is not installed: the user hears what to move, and
// the update does not end as if every file were in place.
void noteBlocked(const QString& fileName, const FileItem& entry, const QString& needed) {
    UpdateFindings::current().noteNotInstalled(fileName, entry, needed);
    UpdateRecord::noteFailed(fileName, QStringLiteral("%1 where %2 belongs; move it out of the game folder")
                                           .arg(UpdateFindings::describe(entry), needed));
}

// Whether the file may be written where its name leads. An addon that is a link is left alone and an entry
// of another kind in the way is left where it is, each noted for the user, and the file is left out; the
// game's own folders not being folders stops the installation.
bool placeIsClear(const LumoraFileList& files, qint32 i, const GamePlace& place) {
    const LumoraFile& f = *files.at(i);
    switch (place.way) {
    case GamePlace::Way::Clear:
    case GamePlace::Way::MissingFolder:
        return true;
    case GamePlace::Way::Linked:
        UpdateFindings::current().noteLeftAlone(place.addOnFolder, place.obstacle);
        return false;
    case GamePlace::Way::WrongKind:
        noteBlocked(f.fileName, place.obstacle, place.needed);
        return false;
    case GamePlace::Way::LayoutBroken:
        stopInstallation(files, i,
                         QStringLiteral("%1 cannot be installed: %2 where %3 belongs. Move it out of the way; the "
                                        "update then creates the folder.")
                             .arg(f.fileName, UpdateFindings::describe(place.obstacle), place.needed));
    case GamePlace::Way::CannotCreate:
    case GamePlace::Way::Unsafe:
        break;
    }
    return false;
}

} // namespace

void ExtractFiles(const DownloadResult& download) {
    const LumoraFileList files = download.files();
    const qint32 n = static_cast<qint32>(files.size()) - 1;
    MainWindow::progressBar(0, n);

    // The blocks lie back to back in the order of the downloaded files; a running offset finds each one,
    // and every block is passed whatever becomes of the one before it.
    std::vector<BlockInflater::Block> blocks;
    std::vector<qsizetype> blockOf(files.size(), -1);
    qint64 position = 0;
    for (qint32 i = 0; i <= n; ++i) {
        const LumoraFile& f = *files.at(i);
        if (!f.download)
            continue;
        blockOf[size_t(i)] = qsizetype(blocks.size());
        blocks.push_back({position, f.CompressedSize, f.fileSize, f.md5Sum});
        if (f.CompressedSize >= 0)
            position += f.CompressedSize;
    }
    // Inflating and digesting run on worker threads ahead of this loop, which hands out the results in
    // order, reports progress and lets events run as before.
    BlockInflater inflater(download, std::move(blocks), digestThreads());

    for (qint32 i = 0; i <= n; ++i) {
        LumoraFile& f = *files.at(i);
        if (gFCCancel)
            break;
        Platform::yieldToEventLoop();
        if (!f.download)
            continue;
        MainWindow::progressText(QStringLiteral("Extracting ") + f.fileName, i);
        MainWindow::progressBar(i, n);
        std::optional<QByteArray> contents = inflater.take(size_t(blockOf[size_t(i)]));
        if (contents) {
            f.Decompressed = std::move(*contents);
        } else {
            if (f.changeType != 0)
                UpdateRecord::noteFailed(f.fileName, inflater.failureReason(size_t(blockOf[size_t(i)])));
            f.Decompressed.clear();
            f.changeType = 0;
            f.install = false;
        }
        Platform::yieldToEventLoop();
    }
}

void SaveExtractedFiles(const LumoraFileList& filesToSave, QString& changeLog) {
    const LumoraFileList files = filesToSave;
    const bool backups = PreferenceKeys::UsePreUpdate.read(&preferences()) != QStringLiteral("0");
    const FileItem game = LumraFunctions::GetWoWFolder();
    if (!game) {
        // Nothing is written, so nothing may be recorded as installed.
        for (const LumoraFilePtr& f : files)
            f->install = false;
        return;
    }
    const qint32 n = static_cast<qint32>(files.size()) - 1;
    LumraFunctions::CleanPreUpdateFiles(n);
    MainWindow::status(QStringLiteral("Installing files"));
    MainWindow::progressBar(0, n);
    const FileItem program = FileItem::fromPath(Platform::applicationFolder());
    bool wroteProgram = false;
    // Every name is looked up ignoring case: without the folders' listings kept for the loop, each lookup
    // of a file not yet there would read its folder again.
    FolderListingCache::Scope listings;

    for (qint32 i = 0; i <= n; ++i) {
        LumoraFile& f = *files.at(i);
        if (!f.install)
            continue;
        FileItem target = game;
        MainWindow::progressText(QStringLiteral("Saving ") + f.fileName, i);
        MainWindow::progressBar(i, n);
        Platform::yieldToEventLoop();
        if (f.fileName.compare(QStringLiteral("Lumora.app"), Qt::CaseInsensitive) == 0)
            target = program;
        // A name that could leave the target folder is never mapped, its backup name included.
        if (!isSafeRelativeName(f.fileName)) {
            UpdateRecord::noteFailed(f.fileName, QStringLiteral("its name leaves the game folder"));
            f.install = false;
            Platform::yieldToEventLoop();
            continue;
        }

        if (!placeIsClear(files, i, GamePlace::inspect(f.fileName, target, false))) {
            f.install = false;
            Platform::yieldToEventLoop();
            continue;
        }

        FileItem backup;
        QString replacedName;
        if (backups) {
            const GamePlace oldBackup = GamePlace::inspect(f.fileName + BackupSuffix, target, false);
            if (oldBackup.item && oldBackup.shape.present()) {
                QString why;
                if (!oldBackup.item.remove(&why)) {
                    // A folder under the backup's name holds something of the user's: it is never deleted,
                    // and without the backup's place the file is not replaced.
                    if (oldBackup.shape.kind == FileItem::Kind::Folder && !oldBackup.shape.link) {
                        noteBlocked(f.fileName, oldBackup.item, QStringLiteral("the file's backup"));
                        f.install = false;
                        Platform::yieldToEventLoop();
                        continue;
                    }
                    stopInstallation(files, i,
                                     QStringLiteral("The old backup of %1 could not be deleted: %2: %3")
                                         .arg(f.fileName, oldBackup.item.absolutePath(), why));
                }
            }
            const GamePlace current = GamePlace::inspect(f.fileName, target, false);
            if (current.item && current.shape.present()) {
                // A link to nothing is renamed itself, never what it names.
                replacedName = current.item.name();
                QString why;
                if (!current.item.renameTo(replacedName + BackupSuffix, &why))
                    stopInstallation(files, i,
                                     QStringLiteral("The file %1 could not be renamed to its backup: %2: %3")
                                         .arg(f.fileName, current.item.absolutePath(), why));
                backup = current.item.parent().child(replacedName + BackupSuffix);
                UpdateRecord::noteBackedUp(f.fileName);
            }
        }

        const GamePlace destination = GamePlace::inspect(f.fileName, target, true);
        QString error;
        if (destination.way == GamePlace::Way::CannotCreate) {
            if (backup)
                backup.renameTo(replacedName);
            stopInstallation(files, i,
                             QStringLiteral("The folder %1 for %2 could not be created: %3")
                                 .arg(destination.obstacle.absolutePath(), f.fileName, destination.reason));
        } else if (destination.way != GamePlace::Way::Clear) {
            if (backup)
                backup.renameTo(replacedName);
            UpdateRecord::noteFailed(f.fileName, QStringLiteral("its place in the game folder could not be made"));
            f.install = false;
        } else if (!destination.item.writeAtomically(f.Decompressed, &error, FileItem::Durability::Deferred)) {
            // The replaced copy goes back into place; should that fail too, it stays as the backup.
            if (backup)
                backup.renameTo(replacedName);
            stopInstallation(files, i,
                             QStringLiteral("The file %1 could not be written: %2: %3")
                                 .arg(f.fileName, destination.item.absolutePath(), error));
        } else {
            changeLog += changeLogLine(f);
            UpdateRecord::noteInstalled(f.fileName);
            wroteProgram = wroteProgram || target == program;
        }
        Platform::yieldToEventLoop();
    }
    // Each file was swapped in whole by its rename, without waiting for the disk. Before SaveFiles records
    // them as installed, they must be on the disk: otherwise a crash of the system could leave the record
    // saying installed over a file that never arrived, and the quick check would trust it. One wait for
    // the whole file system costs about what writing the files did; a wait per file cost many times more.
    game.syncFileSystem();
    if (wroteProgram)
        program.syncFileSystem();
}

void SaveFiles(const LumoraFileList& files) {
    LumoraPreferences& prefs = preferences();
    for (const LumoraFilePtr& f : files) {
        if (!f->install)
            continue;
        const LumoraFilePtr record = makeLumoraFile(LumraFunctions::EnabledName(f->fileName), f->md5Sum);
        prefs.SetFile(prefs.GetFileIndex(record->fileName), record);
    }
    prefs.SavePrefs();
}

} // namespace FileCheckingAndInstallFunctions
