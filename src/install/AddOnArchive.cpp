/*
 * Unpacks a zip with libarchive in a single pass over its entries. Each entry's name is checked
 * and split into components, then resolved below the target folder, and only then is its data
 * streamed into a file in blocks. The order matters: the name check comes before the test for
 * entries to leave out, so a refused name stops the archive even inside a folder that would be
 * skipped. Failures leave through exceptions, with the archive handle released by its owner.
 */
#include "install/AddOnArchive.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <archive.h>
#include <archive_entry.h>

#include <QFile>

#include "core/LumoraError.h"
#include "install/ArchiveEntryNames.h"

namespace {

struct ReadArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ReadArchive = std::unique_ptr<archive, ReadArchiveFree>;

constexpr qsizetype kDataBlock = 256 * 1024;

// Only a positive number is a system error that strerror can name; libarchive also uses -1 for
// errors of its own. The system's reason is added only when the message does not hold it yet.
QString archiveError(archive* a) {
    const char* text = archive_error_string(a);
    QString message = text ? QString::fromLocal8Bit(text) : QStringLiteral("the archive library gave no reason");
    const int number = archive_errno(a);
    if (number > 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(number));
        if (!message.contains(reason))
            message += QStringLiteral(" (") + reason + u')';
    }
    return message;
}

// The entry's name as components, or why it is refused (a non-empty refusal).
QStringList checkedComponents(archive_entry* entry, QString* refusal) {
    return ArchiveEntryNames::components(entry, {true, QStringLiteral("the addon's folder")}, refusal);
}

// The item below the folder, each component found ignoring case as the game folder does; missing folders
// on the way are made.
FileItem resolveBelow(FileItem folder, const QStringList& components, QString* reason) {
    // A null item ends the walk and is returned as it is, which the caller takes as failure.
    for (qsizetype i = 0; i < components.size() && folder; ++i) {
        bool exists = false;
        const FileItem next = folder.child(components.at(i), &exists);
        // Only the components before the last must be folders: for "X/lib/a.lua" X and lib are
        // made, while a.lua is just looked up and left to unpack.
        if (i + 1 < components.size()) {
            // A link is refused even when it leads to a folder, because writing through it could
            // land outside the target.
            if (exists && (!next.isFolder() || next.isAlias())) {
                *reason = QStringLiteral("is given both as a file and as a folder");
                return {};
            }
            if (!exists && !next.createAsFolder(reason))
                return {};
        }
        folder = next;
    }
    return folder;
}

// Looks at the top component only, so "X/.hidden" is still unpacked. The list must not be empty.
bool leftOut(const QStringList& components) {
    const QString& top = components.first();
    return top.startsWith(u'.') || top.compare(QStringLiteral("__MACOSX"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool AddOnArchive::isArchiveName(const QString& path) {
    return path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive);
}

QStringList AddOnArchive::unpack(const QString& archivePath, const FileItem& into, qint64 sizeLimit,
                                 qint64 entryLimit) {
    // Only builds the error; each caller has to throw it.
    const auto fail = [&archivePath](const QString& why) {
        return LumoraError(0, QStringLiteral("The archive %1 was not installed: %2.").arg(archivePath, why));
    };
    const ReadArchive a(archive_read_new());
    if (!a || archive_read_support_format_zip(a.get()) != ARCHIVE_OK ||
        archive_read_open_filename(a.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        throw LumoraError(0, QStringLiteral("The archive %1 could not be opened: %2")
                                 .arg(archivePath, a ? archiveError(a.get()) : QStringLiteral("out of memory")));
    QStringList folders;
    qint64 entries = 0;
    qint64 bytes = 0;
    archive_entry* entry = nullptr;
    int result = ARCHIVE_OK;
    // One buffer serves every entry. It needs no initial contents, since only the bytes just read
    // are written out.
    QByteArray block(kDataBlock, Qt::Uninitialized);
    while ((result = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        // Counts every header, including entries left out below. With a limit of 3 the third entry
        // passes and the fourth raises.
        if (++entries > entryLimit)
            throw fail(QStringLiteral("it holds more than %1 entries").arg(entryLimit));
        QString refusal;
        const QStringList components = checkedComponents(entry, &refusal);
        if (!refusal.isEmpty())
            throw fail(refusal);
        const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
        // The data of a skipped entry needs no reading: the next header call passes over it, and
        // it does not count towards the size limit.
        if (leftOut(components) || (components.size() == 1 && !folder))
            continue;
        const QString entryName = components.join(u'/');
        QString reason;
        const FileItem target = resolveBelow(into, components, &reason);
        if (!target)
            throw fail(QStringLiteral("the entry \"%1\" could not be unpacked into %2: %3")
                           .arg(entryName, into.absolutePath(),
                                reason.isEmpty() ? QStringLiteral("no folder could be made for it") : reason));
        // "X/a.lua" and "x/b.lua" belong to one folder, listed once. A folder is listed from the
        // first entry in it, even when the archive has no entry for the folder itself.
        bool known = false;
        for (const QString& f : std::as_const(folders))
            known = known || f.compare(components.first(), Qt::CaseInsensitive) == 0;
        if (!known)
            folders.append(into.child(components.first()).name());
        // A folder may already exist, made on the way to a file that came earlier or by a repeated
        // entry, and that is accepted.
        if (folder) {
            if (target.exists() && !target.isFolder())
                throw fail(QStringLiteral("the entry \"%1\" is given both as a file and as a folder").arg(entryName));
            if (!target.exists() && !target.createAsFolder(&reason))
                throw fail(QStringLiteral("the folder %1 could not be made: %2").arg(target.absolutePath(), reason));
            continue;
        }
        if (target.exists() && (target.isFolder() || target.isAlias()))
            throw fail(QStringLiteral("the entry \"%1\" is given both as a file and as a folder").arg(entryName));
        // A name given twice: the later entry wins, as an extraction would leave it.
        QFile file(target.absolutePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw fail(QStringLiteral("%1 could not be written: %2").arg(target.absolutePath(), file.errorString()));
        for (;;) {
            const la_ssize_t read = archive_read_data(a.get(), block.data(), size_t(block.size()));
            if (read < 0)
                throw fail(
                    QStringLiteral("the entry \"%1\" could not be read: %2").arg(entryName, archiveError(a.get())));
            if (read == 0)
                break;
            // Counted as written, not as the entry's header says: a header can lie.
            bytes += read;
            // Tested before the write, so the block that crosses the limit never reaches the disk.
            // The sum runs over all files of the archive.
            if (bytes > sizeLimit)
                throw fail(QStringLiteral("it unpacks to more than %1 MB").arg(sizeLimit / (1024 * 1024)));
            if (file.write(block.constData(), read) != read)
                throw fail(
                    QStringLiteral("%1 could not be written: %2").arg(target.absolutePath(), file.errorString()));
        }
        // QFile buffers its writes, so a full disk may show only here; closing in the destructor
        // could not report it.
        if (!file.flush())
            throw fail(QStringLiteral("%1 could not be written: %2").arg(target.absolutePath(), file.errorString()));
    }
    // The loop ends on any result but ARCHIVE_OK, warnings included. Only the end of the archive
    // counts as success.
    if (result != ARCHIVE_EOF)
        throw fail(QStringLiteral("it could not be read: %1").arg(archiveError(a.get())));
    return folders;
}
