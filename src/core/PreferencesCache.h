#pragma once

#include <QList>
#include <QString>

#include "core/PreferencesReader.h"
#include "platform/FileItem.h"

/// What the reader made of one version of the preferences file, kept beside it in a form that reads many
/// times faster than the XML (a list of hundreds of thousands of stored files is read at every start). It
/// answers only for the very version it was made from, known by the file's identity (length, times, inode);
/// the preferences file itself stays the one truth, and a cache that is missing, damaged or of another
/// version is simply not used.
class PreferencesCache {
public:
    /// The cache of that preferences file: beside it, its name with ".cache" appended.
    static FileItem cacheOf(const FileItem& prefsFile);
    /// The entries the reader made of the version of the file with that identity; false (entries left
    /// empty) when the cache does not hold that version.
    static bool read(const FileItem& prefsFile, const FileItem::Identity& identity,
                     QList<PreferencesReader::Entry>& entries);
    /// Keeps the entries the reader made of the version with that identity; a failure only costs the next
    /// start the XML.
    static void write(const FileItem& prefsFile, const FileItem::Identity& identity,
                      const QList<PreferencesReader::Entry>& entries);
};
