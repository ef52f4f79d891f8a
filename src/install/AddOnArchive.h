#pragma once

#include <QString>
#include <QStringList>

#include "platform/FileItem.h"

/// An addon archive as addons are published: a .zip holding one or more addon folders. It is outside input,
/// so it is unpacked only into a folder of its own and only as plain files and folders: an entry that is a
/// link or a device, has an absolute name or a component that is empty, "." or "..", or an archive that
/// unpacks to more than the limits, is refused as a whole, with what was unpacked left to the caller's
/// folder (which the caller removes).
class AddOnArchive {
public:
    /// What an archive may unpack to at most: bytes of all its files, and entries.
    static constexpr qint64 defaultSizeLimit = 1024LL * 1024 * 1024;
    static constexpr qint64 defaultEntryLimit = 100000;

    /// True when the file's name says it is an archive this class reads.
    static bool isArchiveName(const QString& path);

    /// Unpacks the archive into the folder (existing, empty) and answers the names of the folders at its top,
    /// in the archive's order; files at the top, a "__MACOSX" folder and hidden names there are left out.
    /// Raises a LumoraError naming the archive, the entry and why when it cannot be read or is refused.
    static QStringList unpack(const QString& archivePath, const FileItem& into, qint64 sizeLimit = defaultSizeLimit,
                              qint64 entryLimit = defaultEntryLimit);
};
