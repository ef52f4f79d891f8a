/*
 * Packs the WTF folder of a game folder into a zstd-compressed tar, lists and prunes those
 * archives, and puts one back whole or for a single addon. The folder on disk is the only index:
 * an archive's name is its id, and a small record beside it names the game folder it came from.
 * Before an install, takeBeforeInstall takes a snapshot and then prunes by the limits in the
 * preferences. A restore checks where the snapshot belongs, extracts into a staging folder inside
 * the game folder, and then swaps the files in, the replaced ones going to the trash. Failures
 * travel as LumoraError.
 */
#include "install/SavedVariablesSnapshots.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/MainWindowHooks.h"
#include "core/PreferenceKeys.h"
#include "install/ArchiveEntryNames.h"
#include "layout/LumraFunctions.h"
#include "platform/EventLoopBudget.h"
#include "platform/FileSystemCalls.h"
#include "platform/Platform.h"
#include "platform/Trash.h"

namespace {

const QString WtfName = QStringLiteral("WTF");
const QString ArchiveSuffix = QStringLiteral(".tar.zst");
// A partial archive is named with a leading dot and this ending, so the "*.tar.zst" pattern in
// list() does not match it.
const QString PartialSuffix = QStringLiteral(".part");
// Beside each archive: the game folder it was taken of, one line of UTF-8.
const QString FolderSuffix = QStringLiteral(".folder");
// Beside WTF in the game folder, so that moving the restored files into place is a rename.
const QString StagingName = QStringLiteral(".Lumora snapshot restore");
// Files are extracted in pieces of this size, so a large one is not held in memory as a whole
// during a restore.
constexpr qsizetype DataBlock = 256 * 1024;

// Freeing also closes an archive that is still open, but the result is dropped here. Code that
// must know whether the last bytes were written has to call archive_write_close itself first, as
// take() does.
struct WriteArchiveFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct ReadArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using WriteArchive = std::unique_ptr<archive, WriteArchiveFree>;
using ReadArchive = std::unique_ptr<archive, ReadArchiveFree>;
using Entry = std::unique_ptr<archive_entry, EntryFree>;

// The library's text, with the system's reason where it has one (its own text can be only "Write error").
QString archiveError(archive* a) {
    const char* text = archive_error_string(a);
    QString message = text ? QString::fromLocal8Bit(text) : QStringLiteral("the archive library gave no reason");
    const int number = archive_errno(a);
    // The library also uses negative numbers for errors of its own that have no system errno, and
    // strerror would make nonsense of those.
    if (number > 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(number));
        // The library often puts the system's reason into its own text already; it is appended
        // only when it is not there yet.
        if (!message.contains(reason))
            message += QStringLiteral(" (") + reason + u')';
    }
    return message;
}

// A folder's identity: its path with links resolved when it is there, else its cleaned path.
QString identity(const QString& path) {
    // canonicalFilePath answers an empty string for a path that does not exist. A folder that is
    // gone is therefore compared by its spelling alone, and a link to it no longer counts as the
    // same folder.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The path must end in ".tar.zst", because that many characters are cut off unchecked:
// "ID.tar.zst" gives "ID.folder".
QString folderRecordOf(const QString& archivePath) {
    return archivePath.chopped(ArchiveSuffix.size()) + FolderSuffix;
}

void log(const QString& text) {
    if (LumoraContext::current().log)
        LumoraContext::current().log->LogString(text + u'\n');
}

const QRegularExpression& idPattern() {
    // The first group is the time stamp, the second the optional counter. A counter has no leading
    // zero and at most nine digits, so its largest value, 999999999, still fits an int.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{8}-\\d{6})(?:-([1-9]\\d{0,8}))?$"));
    return pattern;
}

// The same-second counter of an id: 1 for the first.
int sequenceOf(const QString& id) {
    // The counter is compared as a number because text order would put "-10" before "-9". An id
    // without a counter has an empty second group and counts as 1, which is why take() numbers the
    // next one 2.
    const QRegularExpressionMatch match = idPattern().match(id);
    return match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
}

// Writes the entries of one folder (links skipped: they could lead out of WTF) and recurses into its folders.
void addFolder(archive* a, const QString& folderPath, const QString& entryName, EventLoopBudget& events) {
    // Hidden and system entries are asked for explicitly, as QDir leaves them out otherwise.
    // Sorting by name gives the archive a repeatable order.
    const QFileInfoList infos =
        QDir(folderPath)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos) {
        // A large WTF folder takes a while; the window keeps redrawing meanwhile.
        events.yieldIfDue();
        // The link test is needed besides the other two because isDir and isFile follow links, so
        // a link to a folder would otherwise be walked into. Pipes, sockets and the like are
        // neither file nor folder and are skipped as well.
        if (info.isSymLink() || (!info.isDir() && !info.isFile()))
            continue;
        const QString name = entryName + u'/' + info.fileName();
        // The whole file is read before its header is written, because a tar header states the
        // size in advance. Taking the size from the bytes really read keeps header and data in
        // step even if the file changes meanwhile. For a folder it stays empty, so the size is 0.
        QByteArray data;
        if (info.isFile()) {
            QFile file(info.absoluteFilePath());
            if (!file.open(QIODevice::ReadOnly))
                throw LumoraError(0, QStringLiteral("The file %1 could not be read: %2")
                                         .arg(info.absoluteFilePath(), file.errorString()));
            data = file.readAll();
            // readAll has no failure result of its own; without this test a read that broke off
            // would be stored as a shorter file.
            if (file.error() != QFileDevice::NoError)
                throw LumoraError(0, QStringLiteral("The file %1 could not be read: %2")
                                         .arg(info.absoluteFilePath(), file.errorString()));
        }
        const Entry entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), info.isDir() ? AE_IFDIR : AE_IFREG);
        // Fixed permissions are recorded instead of the ones on disk.
        archive_entry_set_perm(entry.get(), info.isDir() ? 0755 : 0644);
        archive_entry_set_size(entry.get(), data.size());
        archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
        // Results below ARCHIVE_WARN are failures; a mere warning still leaves the entry written,
        // so the snapshot goes on.
        if (archive_write_header(a, entry.get()) < ARCHIVE_WARN)
            throw LumoraError(0, QStringLiteral("%1 could not be added to the archive: %2").arg(name, archiveError(a)));
        // A short count is a failure too, since the entry would hold less than its header
        // announced.
        if (!data.isEmpty() && archive_write_data(a, data.constData(), size_t(data.size())) != data.size())
            throw LumoraError(0, QStringLiteral("%1 could not be added to the archive: %2").arg(name, archiveError(a)));
        // The folder's own entry is written before those inside it, so a reader meets parents
        // first.
        if (info.isDir())
            addFolder(a, info.absoluteFilePath(), name, events);
    }
}

// The components below WTF of an entry read back from an archive, or why the entry is refused. The names
// come from a file anyone could have replaced, so nothing but plain files and folders below WTF passes.
QStringList checkedComponents(archive_entry* entry, QString* refusal) {
    // An empty result has two meanings, and the caller must look at *refusal to tell them apart:
    // with a text there the entry is refused, without one there is nothing below WTF to extract.
    QStringList components = ArchiveEntryNames::components(entry, {false, QStringLiteral("the WTF folder")}, refusal);
    if (components.isEmpty())
        return {};
    if (components.first().compare(WtfName, Qt::CaseInsensitive) != 0) {
        *refusal = QStringLiteral("the entry \"%1\" lies outside the WTF folder").arg(ArchiveEntryNames::name(entry));
        return {};
    }
    // "WTF/Account/NAME" becomes Account, NAME, while the entry "WTF" itself becomes an empty list
    // with no refusal.
    components.removeFirst();
    return components;
}

// The item below the folder, each component found ignoring case; missing folders are made when asked.
FileItem resolveBelow(FileItem folder, const QStringList& components, bool makeFolders) {
    // With makeFolders, each missing component except the last is made: for
    // Account/NAME/SavedVariables/Foo.lua the three folders are, the file is not. The item
    // returned may therefore not exist yet. The walk stops at the first null item, and a folder
    // that cannot be made gives a null item as well.
    for (qsizetype i = 0; i < components.size() && folder; ++i) {
        bool exists = false;
        const FileItem next = folder.child(components.at(i), &exists);
        if (i + 1 < components.size() && makeFolders && !exists && !next.createAsFolder())
            return {};
        folder = next;
    }
    return folder;
}

// The restore's own folder beside WTF goes whatever becomes of the restore.
class StagingFolder {
public:
    // Gives the restore an empty staging folder with an empty WTF in it. Whatever stood under the
    // staging name is removed first, so leftovers cannot mix with the files of this snapshot.
    explicit StagingFolder(const FileItem& game)
        : m_item(game.child(StagingName)) {
        // Left by a restore that was stopped; a link there is removed, never followed.
        if (m_item.isAlias())
            QFile::remove(m_item.absolutePath());
        else if (m_item.exists())
            QDir(m_item.absolutePath()).removeRecursively();
        if (!m_item.createAsFolder() || !m_item.child(WtfName).createAsFolder())
            throw LumoraError(0, QStringLiteral("The folder %1 could not be made for the restore.").arg(path()));
    }
    // Runs on success and on every throw after construction. By then a successful restore has
    // moved its files out, so what is deleted is only what was not used.
    ~StagingFolder() {
        if (!m_item.isAlias())
            QDir(m_item.absolutePath()).removeRecursively();
    }
    // A copy would delete the folder on disk while the other object still needs it.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    FileItem wtf() const { return m_item.child(WtfName); }
    QString path() const { return m_item.absolutePath(); }

private:
    FileItem m_item;
};

// Writes the data of the entry whose header was read last, so it must be called before the next
// header is read. NewOnly makes an existing file an error, which is why the restore removes an
// earlier entry of the same name first.
void writeEntryData(archive* a, const QString& path, const QString& entryName) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw LumoraError(0,
                          QStringLiteral("%1 could not be written to %2: %3").arg(entryName, path, file.errorString()));
    QByteArray block(DataBlock, Qt::Uninitialized);
    for (;;) {
        // A negative count is an error and 0 the end of this entry's data; only the bytes counted
        // are written, as the rest of the block is uninitialized.
        const la_ssize_t read = archive_read_data(a, block.data(), size_t(block.size()));
        if (read < 0)
            throw LumoraError(
                0, QStringLiteral("%1 could not be read from the snapshot: %2").arg(entryName, archiveError(a)));
        if (read == 0)
            break;
        if (file.write(block.constData(), read) != read)
            throw LumoraError(
                0, QStringLiteral("%1 could not be written to %2: %3").arg(entryName, path, file.errorString()));
    }
    // QFile buffers its writes, so a full disk may show only here; the close in the destructor
    // could not report it.
    if (!file.flush())
        throw LumoraError(0,
                          QStringLiteral("%1 could not be written to %2: %3").arg(entryName, path, file.errorString()));
}

} // namespace

SavedVariablesSnapshots::SavedVariablesSnapshots(QString folder)
    : m_folder(std::move(folder)) {}

QString SavedVariablesSnapshots::defaultFolder() {
    return LumoraContext::current().platform.dataFolder() + QStringLiteral("/snapshots");
}

QList<SavedVariablesSnapshots::Snapshot> SavedVariablesSnapshots::list() const {
    QList<Snapshot> snapshots;
    // Rebuilds the list from the folder at each call. Files whose names are not ids are passed
    // over silently.
    const QFileInfoList infos = QDir(m_folder).entryInfoList({QStringLiteral("*") + ArchiveSuffix}, QDir::Files);
    for (const QFileInfo& info : infos) {
        const QString id = info.fileName().chopped(ArchiveSuffix.size());
        const QRegularExpressionMatch match = idPattern().match(id);
        if (!match.hasMatch() || info.isSymLink())
            continue;
        // The pattern checks digits only, so a stamp with month 13 matches it and is dropped here.
        const QDateTime taken = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        if (!taken.isValid())
            continue;
        // The stamp in the name is UTC, but fromString reads it as local time; date and time are
        // therefore taken over as they stand and marked UTC, without a conversion.
        Snapshot snapshot{id,          QDateTime(taken.date(), taken.time(), Qt::UTC),
                          info.size(), FileItem::fromPath(info.absoluteFilePath()),
                          QString(),   false};
        QFile record(folderRecordOf(info.absoluteFilePath()));
        if (record.open(QIODevice::ReadOnly)) {
            snapshot.gameFolder = QString::fromUtf8(record.readLine(64 * 1024)).trimmed();
            snapshot.folderRecorded = !snapshot.gameFolder.isEmpty();
        }
        // A record that is missing, unreadable or blank falls back to the stored game folder;
        // folderRecorded stays false so that a caller can tell the difference.
        if (!snapshot.folderRecorded)
            snapshot.gameFolder = unrecordedFolder();
        snapshots.append(snapshot);
    }
    // Newest first is a promise that prune() relies on. Snapshots of the same second are ordered
    // by their counter.
    std::sort(snapshots.begin(), snapshots.end(), [](const Snapshot& a, const Snapshot& b) {
        if (a.taken != b.taken)
            return a.taken > b.taken;
        return sequenceOf(a.id) > sequenceOf(b.id);
    });
    return snapshots;
}

std::optional<SavedVariablesSnapshots::Snapshot> SavedVariablesSnapshots::find(const QString& id) const {
    // The id is compared with the names found in the folder and is not built into a path, so only
    // something list() accepts can be reached through it.
    for (const Snapshot& snapshot : list()) {
        if (snapshot.id == id)
            return snapshot;
    }
    return std::nullopt;
}

// Answers nothing when there is no WTF folder to save, and throws when there is one but it could
// not be saved. The archive is written under a partial name, synced, given its record and renamed
// last, so list() does not see it before it is complete.
std::optional<SavedVariablesSnapshots::Snapshot> SavedVariablesSnapshots::take(const FileItem& game,
                                                                               const QDateTime& now) {
    bool exists = false;
    const FileItem wtf = game ? game.child(WtfName, &exists) : FileItem();
    if (!exists || !wtf.isFolder())
        return std::nullopt;
    if (!QDir().mkpath(m_folder)) {
        const QFileInfo inTheWay(m_folder);
        throw LumoraError(0, QStringLiteral("The folder %1 for the snapshots could not be made: %2.")
                                 .arg(m_folder, inTheWay.exists() && !inTheWay.isDir()
                                                    ? QStringLiteral("a file of that name is in the way")
                                                    : QString::fromLocal8Bit(std::strerror(errno))));
    }
    // What a stopped earlier snapshot left behind was never listed and is of no use.
    for (const QFileInfo& left :
         QDir(m_folder).entryInfoList({QStringLiteral(".*") + PartialSuffix}, QDir::Files | QDir::Hidden))
        QFile::remove(left.absoluteFilePath());

    // UTC keeps the ids in order when the time zone or daylight saving changes.
    const QString base = now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString id = base;
    // Three snapshots within one second become ID, ID-2 and ID-3.
    for (int n = 2; QFileInfo::exists(m_folder + u'/' + id + ArchiveSuffix); ++n)
        id = base + u'-' + QString::number(n);
    const QString finalPath = m_folder + u'/' + id + ArchiveSuffix;
    const QString partialPath = m_folder + QStringLiteral("/.") + id + ArchiveSuffix + PartialSuffix;

    try {
        const WriteArchive a(archive_write_new());
        // The null test comes first because the other calls need an archive; the message below
        // repeats it, since a null archive has no error text to ask for.
        if (!a || archive_write_set_format_pax_restricted(a.get()) != ARCHIVE_OK ||
            archive_write_add_filter_zstd(a.get()) != ARCHIVE_OK ||
            archive_write_open_filename(a.get(), QFile::encodeName(partialPath).constData()) != ARCHIVE_OK)
            throw LumoraError(0, QStringLiteral("The archive %1 could not be created: %2")
                                     .arg(partialPath, a ? archiveError(a.get()) : QStringLiteral("out of memory")));
        // The WTF folder gets an entry of its own even when it is empty, because restore() refuses
        // an archive without entries.
        const Entry top(archive_entry_new());
        archive_entry_set_pathname_utf8(top.get(), WtfName.toUtf8().constData());
        archive_entry_set_filetype(top.get(), AE_IFDIR);
        archive_entry_set_perm(top.get(), 0755);
        if (archive_write_header(a.get(), top.get()) < ARCHIVE_WARN)
            throw LumoraError(
                0, QStringLiteral("The archive %1 could not be written: %2").arg(partialPath, archiveError(a.get())));
        EventLoopBudget events;
        addFolder(a.get(), wtf.absolutePath(), WtfName, events);
        // Closing writes out what the compressor still holds and the end of the archive. It is
        // done by hand because the deleter would swallow a failure, and it must precede the sync.
        if (archive_write_close(a.get()) != ARCHIVE_OK)
            throw LumoraError(
                0, QStringLiteral("The archive %1 could not be written: %2").arg(partialPath, archiveError(a.get())));
        // The data must be on the disk before the rename; otherwise a power cut could leave the
        // final name on an incomplete archive.
        if (!FileSystemCalls::syncFile(partialPath, nullptr))
            throw LumoraError(0, QStringLiteral("The archive %1 could not be written to the disk.").arg(partialPath));
        // The folder is recorded first: a listed snapshot always says which game folder it belongs to.
        QString why;
        if (!FileItem::fromPath(folderRecordOf(finalPath))
                 .writeAtomically(identity(game.absolutePath()).toUtf8() + '\n', &why))
            throw LumoraError(0, QStringLiteral("The record of the game folder of the snapshot, %1, could not be "
                                                "written: %2")
                                     .arg(folderRecordOf(finalPath), why));
        // QFile::rename does not overwrite, so an archive that took the name in the meantime
        // survives and this snapshot fails.
        if (!QFile::rename(partialPath, finalPath))
            throw LumoraError(0,
                              QStringLiteral("The archive %1 could not be renamed to %2.").arg(partialPath, finalPath));
    } catch (...) {
        // The archive object is already destroyed here, so the partial file is closed. The record
        // goes only when no archive has the final name; otherwise it would be taken from an
        // archive that needs it.
        QFile::remove(partialPath);
        if (!QFileInfo::exists(finalPath))
            QFile::remove(folderRecordOf(finalPath));
        throw;
    }
    // Makes the rename itself last through a power cut. The result is not used, as the snapshot is
    // already in place.
    FileSystemCalls::syncFolder(m_folder, nullptr);
    // Matches what list() would report, except that the time may carry milliseconds, which the id
    // does not hold.
    const Snapshot snapshot{
        id,  now.toUTC(), QFileInfo(finalPath).size(), FileItem::fromPath(finalPath), identity(game.absolutePath()),
        true};
    log(QStringLiteral("Saved variables snapshot %1 of %2 taken: %3 bytes")
            .arg(id, wtf.absolutePath())
            .arg(snapshot.size));
    return snapshot;
}

QList<SavedVariablesSnapshots::Snapshot> SavedVariablesSnapshots::prune(const Retention& retention) {
    const QList<Snapshot> snapshots = list();
    QList<Snapshot> deleted;
    qint64 total = 0;
    bool keeping = true;
    // Walks from newest to oldest; the newest stays even if it alone is over the limits. With a
    // limit of 100 bytes and sizes 60, 30, 20 and 5, the first two stay (90), the 20 would make
    // 110 and goes, and the 5 goes too although it would fit.
    for (qsizetype i = 0; i < snapshots.size(); ++i) {
        const Snapshot& snapshot = snapshots.at(i);
        // Once one is over the limits every older one goes too, so what stays is always the newest run.
        keeping = keeping && (i == 0 || (i < retention.count && total + snapshot.size <= retention.maxBytes));
        if (keeping) {
            total += snapshot.size;
            continue;
        }
        // The archive goes first and its record after it, so an archive that cannot be deleted
        // keeps its record. Such a one is logged, left out of the result, and does not stop the
        // loop.
        if (QFile::remove(snapshot.file.absolutePath())) {
            QFile::remove(folderRecordOf(snapshot.file.absolutePath()));
            deleted.append(snapshot);
        } else
            log(QStringLiteral("The old snapshot %1 could not be deleted").arg(snapshot.file.absolutePath()));
    }
    return deleted;
}

// An empty addon restores the whole WTF folder; otherwise only that addon's saved variables are
// replaced, file by file. The entire archive is read and staged before anything in WTF is touched,
// so a damaged snapshot leaves it as it was. A failure in the later file-by-file step leaves the
// files already put back in place.
SavedVariablesSnapshots::Restored SavedVariablesSnapshots::restore(const QString& id, const FileItem& game,
                                                                   const QString& addon) {
    const std::optional<Snapshot> snapshot = find(id);
    if (!snapshot)
        throw LumoraError(0, QStringLiteral("There is no snapshot %1 in %2.").arg(id, m_folder));
    if (!game || !game.isFolder())
        throw LumoraError(0, QStringLiteral("The game folder %1 is not there.").arg(game.absolutePath()));
    // Another game folder's saved variables would replace this one's: each flavour keeps its own.
    if (!belongsTo(*snapshot, game))
        throw LumoraError(0, snapshot->gameFolder.isEmpty()
                                 ? QStringLiteral("The snapshot %1 does not record its game folder, and no game folder "
                                                  "is stored to take it for; nothing was restored.")
                                       .arg(id)
                                 : QStringLiteral("The snapshot %1 was taken of the game folder %2, not of %3; nothing "
                                                  "was restored. A snapshot goes back only into its own game folder.")
                                       .arg(id, snapshot->gameFolder, game.absolutePath()));
    const QString archivePath = snapshot->file.absolutePath();

    // Made only after the checks above, and outside the block that reads the archive, because the
    // staged files are needed after the archive is closed.
    StagingFolder staging(game);
    QList<QStringList> stagedFiles;
    QSet<QString> stagedKeys;
    {
        const ReadArchive a(archive_read_new());
        if (!a || archive_read_support_filter_all(a.get()) != ARCHIVE_OK ||
            archive_read_support_format_tar(a.get()) != ARCHIVE_OK ||
            archive_read_open_filename(a.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
            throw LumoraError(0, QStringLiteral("The snapshot %1 could not be opened: %2")
                                     .arg(archivePath, a ? archiveError(a.get()) : QStringLiteral("out of memory")));
        // The entry belongs to the archive and is reused for each header, so it is not freed and
        // must not be kept past the loop step.
        archive_entry* entry = nullptr;
        int result = ARCHIVE_OK;
        bool anyEntry = false;
        while ((result = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
            anyEntry = true;
            QString refusal;
            // Each entry is checked before the addon filter, so a refused one stops the restore
            // even if it has nothing to do with the addon.
            const QStringList components = checkedComponents(entry, &refusal);
            if (!refusal.isEmpty())
                throw LumoraError(0, QStringLiteral("The snapshot %1 was not restored: %2; nothing was changed.")
                                         .arg(archivePath, refusal));
            const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
            // An entry for WTF itself needs nothing, as the staging folder has it already. For a
            // single addon the folder entries are passed over, since the folders its files need
            // are made on the way; this keeps unrelated empty folders out.
            if (components.isEmpty() || (folder && !addon.isEmpty()))
                continue;
            if (!folder && !addon.isEmpty() && !isAddonFile(components.join(u'/'), addon))
                continue;
            const QString entryName = WtfName + u'/' + components.join(u'/');
            // Missing parents are made here, so an archive that lists a file without its folders
            // can still be restored.
            const FileItem target = resolveBelow(staging.wtf(), components, true);
            if (!target)
                throw LumoraError(
                    0, QStringLiteral("The folder for %1 could not be made in %2.").arg(entryName, staging.path()));
            if (folder) {
                if (!target.isFolder() && !target.createAsFolder())
                    throw LumoraError(
                        0, QStringLiteral("The folder %1 could not be made in %2.").arg(entryName, staging.path()));
                continue;
            }
            // A name given twice: the later entry wins, as an extraction would leave it.
            if (target.exists() && (target.isFolder() || !target.remove()))
                throw LumoraError(0, QStringLiteral("The snapshot %1 was not restored: the entry \"%2\" is given "
                                                    "both as a file and as a folder; nothing was changed.")
                                         .arg(archivePath, entryName));
            writeEntryData(a.get(), target.absolutePath(), entryName);
            // Names that differ only in case are one file here, as in the game folder.
            const QString key = components.join(u'/').toCaseFolded();
            // Each file is counted and later moved once: "Account/A.lua" and "account/a.lua" share
            // a key, and the first spelling is the one kept in the list.
            if (!stagedKeys.contains(key)) {
                stagedKeys.insert(key);
                stagedFiles.append(components);
            }
        }
        // The loop ends at anything but ARCHIVE_OK, a warning included, and only the regular end
        // of the archive is accepted. Without this test a truncated snapshot would be restored in
        // part.
        if (result != ARCHIVE_EOF)
            throw LumoraError(0, QStringLiteral("The snapshot %1 could not be read: %2; nothing was changed.")
                                     .arg(archivePath, archiveError(a.get())));
        // Every snapshot holds at least the WTF folder itself: an empty one would only empty WTF.
        if (!anyEntry)
            throw LumoraError(0,
                              QStringLiteral("The snapshot %1 holds nothing; nothing was changed.").arg(archivePath));
    }

    // From here on the game folder itself is changed.
    Trash& trash = LumoraContext::current().platform.trash();
    auto trashFailure = [&trash](const FileItem& item) {
        const QString reason =
            trash.lastError().isEmpty() ? QStringLiteral("the trash gave no reason") : trash.lastError();
        return QStringLiteral("%1 could not be moved to the trash: %2").arg(item.absolutePath(), reason);
    };
    Restored restored;
    bool wtfExists = false;
    FileItem current = game.child(WtfName, &wtfExists);

    if (addon.isEmpty()) {
        // The name is read before the move to the trash, while the folder is still there to ask.
        const QString name = wtfExists ? current.name() : WtfName;
        if (wtfExists) {
            // The old folder must go first, since the staged one takes over its name.
            if (!trash.moveToTrash(current))
                throw LumoraError(0, trashFailure(current) + QStringLiteral("; nothing was changed."));
            restored.trashed = 1;
        }
        // The folder keeps the name it had, in whatever case the game folder spelled it.
        const FileItem staged = staging.wtf();
        // Stays empty when the rename fails, as only moveInto fills it; the message then supplies
        // its own reason. After the rename the folder is looked up again under its new name.
        QString error;
        if ((name != WtfName && !staged.renameTo(name)) || !staged.parent().child(name).moveInto(game, &error))
            throw LumoraError(
                0, QStringLiteral("The snapshot's WTF folder could not be moved into %1: %2. The "
                                  "replaced WTF folder is in the trash.")
                       .arg(game.absolutePath(), error.isEmpty() ? QStringLiteral("the rename failed") : error));
        restored.files = int(stagedFiles.size());
        log(QStringLiteral("Snapshot %1 restored into %2: %3 files").arg(id, game.absolutePath()).arg(restored.files));
        return restored;
    }

    // Checked before WTF is created or anything is trashed, so an addon unknown to the snapshot
    // changes nothing.
    if (stagedFiles.isEmpty())
        throw LumoraError(0, QStringLiteral("The snapshot %1 holds no saved variables of the addon %2; nothing was "
                                            "changed.")
                                 .arg(id, addon));
    if (!wtfExists && !current.createAsFolder())
        throw LumoraError(0, QStringLiteral("The folder %1 could not be made.").arg(current.absolutePath()));
    for (const QStringList& components : std::as_const(stagedFiles)) {
        // The staged file exists already, so no folders are made on this side. On the game's side
        // missing ones are, and existing ones are used in whatever case they are spelled.
        const FileItem staged = resolveBelow(staging.wtf(), components, false);
        const FileItem target = resolveBelow(current, components, true);
        if (!target)
            throw LumoraError(0, QStringLiteral("The folder for %1 could not be made in %2.")
                                     .arg(components.join(u'/'), current.absolutePath()));
        if (target.exists()) {
            // A real folder in the file's place is refused, but a link to a folder is treated like
            // a file and goes to the trash.
            if (target.isFolder() && !target.isAlias())
                throw LumoraError(0, QStringLiteral("%1 is a folder, not saved variables; it was left alone.")
                                         .arg(target.absolutePath()));
            if (!trash.moveToTrash(target))
                throw LumoraError(0, trashFailure(target));
            ++restored.trashed;
        }
        QString error;
        // The staged file takes the spelling of the file it replaces, so "foo.lua" in the game
        // folder does not come back as "Foo.lua".
        if ((staged.name() != target.name() && !staged.renameTo(target.name())) ||
            !staged.parent().child(target.name()).moveInto(target.parent(), &error))
            throw LumoraError(
                0, QStringLiteral("%1 could not be put back: %2")
                       .arg(target.absolutePath(), error.isEmpty() ? QStringLiteral("the rename failed") : error));
        ++restored.files;
    }
    log(QStringLiteral("Saved variables of %1 restored from snapshot %2 into %3: %4 files")
            .arg(addon, id, game.absolutePath())
            .arg(restored.files));
    return restored;
}

QString SavedVariablesSnapshots::unrecordedFolder() const {
    // A folder set on this object takes precedence over the installation's, even when it is empty;
    // an empty one means that snapshots without a record belong nowhere.
    const QString stored = m_unrecordedFolder ? *m_unrecordedFolder : LumoraContext::current().installation.wowPath;
    return stored.isEmpty() ? QString() : identity(stored);
}

bool SavedVariablesSnapshots::belongsTo(const Snapshot& snapshot, const FileItem& game) {
    // Both sides go through identity(), so a path through a link and the real path match. A
    // snapshot with no known game folder belongs to none.
    return game && !snapshot.gameFolder.isEmpty() && identity(snapshot.gameFolder) == identity(game.absolutePath());
}

bool SavedVariablesSnapshots::isAddonFile(const QString& nameBelowWtf, const QString& addon) {
    // A name that could not be a single path component matches no file.
    if (!FileItem::isSafeComponent(addon))
        return false;
    const QStringList parts = nameBelowWtf.split(u'/');
    // Four parts are the account's variables, Account/NAME/SavedVariables/Foo.lua; six are a
    // character's, Account/NAME/REALM/CHARACTER/SavedVariables/Foo.lua. Five parts or any other
    // number is refused.
    if (parts.size() != 4 && parts.size() != 6)
        return false;
    auto same = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    };
    const QString& file = parts.last();
    // The whole file name is compared, so the addon Foo gets Foo.lua and Foo.lua.bak but not
    // FooBar.lua.
    const QString lua = addon + QStringLiteral(".lua");
    return same(parts.first(), QStringLiteral("Account")) &&
           same(parts.at(parts.size() - 2), QStringLiteral("SavedVariables")) &&
           (same(file, lua) || same(file, lua + QStringLiteral(".bak")));
}

bool SavedVariablesSnapshots::enabled(LumoraPreferences* prefs) {
    // Only the exact text "0" turns snapshots off; any other value leaves them on.
    return PreferenceKeys::Snapshots.read(prefs) != QStringLiteral("0");
}

SavedVariablesSnapshots::Retention SavedVariablesSnapshots::retention(LumoraPreferences* prefs) {
    Retention retention;
    bool ok = false;
    const int count = PreferenceKeys::SnapshotCount.read(prefs).trimmed().toInt(&ok);
    // Text that is no number, zero, a negative number or one too large for an int gives the
    // preference's default instead.
    retention.count = ok && count > 0 ? count : int(PreferenceKeys::SnapshotCount.missingNumber());
    const qint64 megabytes = PreferenceKeys::SnapshotMaxSize.read(prefs).trimmed().toLongLong(&ok);
    const qint64 mb = ok && megabytes > 0 ? megabytes : PreferenceKeys::SnapshotMaxSize.missingNumber();
    // Megabytes are decimal: 500 means 500000000 bytes.
    constexpr qint64 megabyte = 1'000'000;
    // The test divides instead of multiplying, since the product could overflow: above
    // 9223372036854 megabytes the limit becomes the largest qint64.
    retention.maxBytes =
        mb > std::numeric_limits<qint64>::max() / megabyte ? std::numeric_limits<qint64>::max() : mb * megabyte;
    return retention;
}

// True means that a snapshot was taken; false that none was called for or there was nothing to
// save, and the install may go on. A throw is meant to stop the install, so this has to run before
// any file is written.
bool SavedVariablesSnapshots::takeBeforeInstall(const LumoraFileList& files) {
    // One file marked for installing is enough; null entries in the list are passed over.
    const bool installs =
        std::any_of(files.begin(), files.end(), [](const LumoraFilePtr& f) { return f && f->install; });
    LumoraPreferences* prefs = LumoraContext::current().installation.preferences;
    if (!installs || !enabled(prefs))
        return false;
    const FileItem game = LumoraContext::current().installation.GetWoWFolder();
    if (!game)
        return false;
    LumoraContext::current().progress().LumoraUpdateStatus(statusText());
    SavedVariablesSnapshots snapshots;
    std::optional<Snapshot> taken;
    try {
        taken = snapshots.take(game);
    } catch (const LumoraError& error) {
        const QString where =
            prefs && prefs->theFile ? prefs->theFile.absolutePath() : QStringLiteral("the preferences");
        // The error is thrown again with its number kept and with the way to turn snapshots off
        // added to the text.
        throw LumoraError(error.number(),
                          QStringLiteral("The snapshot of the saved variables in %1 failed: %2\n\nThe update was "
                                         "stopped before any file was written. To update without a snapshot, turn "
                                         "snapshots off: set the preference Snapshots to 0 in %3.")
                              .arg(game.child(WtfName).absolutePath(), error.message(), where));
    }
    if (!taken)
        return false;
    // Old snapshots are deleted only once the new one is in place, so a failed attempt costs none
    // of them.
    for (const Snapshot& old : snapshots.prune(retention(prefs)))
        log(QStringLiteral("Old snapshot %1 deleted").arg(old.id));
    return true;
}
