#pragma once

#include <QString>
#include <QStringList>

struct archive_entry;

/// The names of entries read back from an archive anyone could have replaced (a snapshot, an addon's zip):
/// only plain files and folders with a relative name whose every component is safe pass.
namespace ArchiveEntryNames {

/// How an archive may write its names.
struct Rules {
    /// Archives made on Windows may separate with "\" and name a drive ("C:").
    bool windowsNames = false;
    /// What a name that could get out would leave, for the refusal ("the addon's folder").
    QString leaving;
};

/// The entry's name as the archive gives it.
QString name(archive_entry* entry);

/// The entry's name as components, or none with the refusal set ("the entry "NAME" WHY").
QStringList components(archive_entry* entry, const Rules& rules, QString* refusal);

} // namespace ArchiveEntryNames
