/*
 * Builds a .zip with libarchive from a list of entries, passing names and link targets on
 * unchecked so that a test can make archives an ordinary tool would not. The entries are written
 * in list order, and the result is one flag for the whole archive.
 */
#pragma once

#include <utility>

#include <archive.h>
#include <archive_entry.h>

#include <QByteArray>
#include <QList>
#include <QString>

/// Writes a .zip for tests, entries as given: plain files and folders, and links or odd names on purpose.
struct ZipEntry {
    enum Kind { File, Folder, Symlink };
    ZipEntry(const char* entryName, QByteArray contents = {}, Kind entryKind = File, QByteArray linkTarget = {})
        : name(entryName)
        , data(std::move(contents))
        , kind(entryKind)
        , target(std::move(linkTarget)) {}
    QByteArray name;
    QByteArray data;
    Kind kind = File;
    QByteArray target; // of a link
};

inline bool writeZip(const QString& path, const QList<ZipEntry>& entries) {
    archive* a = archive_write_new();
    if (!a || archive_write_set_format_zip(a) != ARCHIVE_OK ||
        archive_write_open_filename(a, path.toLocal8Bit().constData()) != ARCHIVE_OK)
        return false;
    // Once false it stays false: later headers and data are skipped, but each entry is still freed
    // and the archive still closed.
    bool ok = true;
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        switch (e.kind) {
        case ZipEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // Has to be known before the header is written, since the data that follows is limited
            // to it.
            archive_entry_set_size(entry, e.data.size());
            break;
        case ZipEntry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ZipEntry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.target.constData());
            break;
        }
        archive_entry_set_perm(entry, e.kind == ZipEntry::Folder ? 0755 : 0644);
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        if (e.kind == ZipEntry::File && !e.data.isEmpty())
            ok = ok && archive_write_data(a, e.data.constData(), size_t(e.data.size())) == e.data.size();
        archive_entry_free(entry);
    }
    // The close stands first so that it runs even after a failure; it writes the zip's central
    // directory and can fail itself.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}
