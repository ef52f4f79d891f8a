/*
 * Turns an archive entry's name into path components, refusing entries by type first, then by
 * absolute name, then by component. Separators are unified before the name checks, so both
 * spellings meet the same rules.
 */
#include "install/ArchiveEntryNames.h"

#include <archive_entry.h>

#include <QFile>

#include "platform/FileItem.h"

namespace ArchiveEntryNames {

QString name(archive_entry* entry) {
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = archive_entry_pathname(entry);
    // The UTF-8 form is preferred; the raw bytes are decoded in the system's file name encoding.
    return utf8 ? QString::fromUtf8(utf8) : raw ? QFile::decodeName(raw) : QString();
}

QStringList components(archive_entry* entry, const Rules& rules, QString* refusal) {
    const QString written = name(entry);
    auto refuse = [&](const QString& why) {
        *refusal = QStringLiteral("the entry \"%1\" %2").arg(written, why);
        return QStringList();
    };
    const auto type = archive_entry_filetype(entry);
    // A hard link can carry the type of a regular file, so the type alone would not reveal it.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
        return refuse(QStringLiteral("is not a plain file or folder"));
    QString relative = written;
    if (rules.windowsNames)
        relative.replace(u'\\', u'/');
    if (relative.startsWith(u'/') || (rules.windowsNames && relative.size() > 1 && relative.at(1) == u':'))
        return refuse(QStringLiteral("has an absolute name"));
    // Folder entries usually end in "/": without this "X/" would split into "X" and an empty
    // component.
    if (type == AE_IFDIR && relative.endsWith(u'/'))
        relative.chop(1);
    const QStringList parts = relative.split(u'/');
    for (const QString& component : parts) {
        if (!FileItem::isSafeComponent(component))
            return refuse(QStringLiteral("has a name that could leave ") + rules.leaving);
    }
    return parts;
}

} // namespace ArchiveEntryNames
