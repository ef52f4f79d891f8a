#include "install/UpdateRollback.h"

#include "core/LumoraFile.h"
#include "core/LumoraPreferences.h"
#include "install/DroppedFiles.h"
#include "install/InstallFileLayer.h"
#include "install/InstallJournal.h"
#include "install/Md5Digest.h"
#include "platform/FileItem.h"
#include "platform/Platform.h"
#include "platform/Trash.h"

bool UpdateRollback::available() {
    return InstallFileLayer::current().exists(InstallJournal::lastInstallPath());
}

UpdateRollback::Result UpdateRollback::run(LumoraPreferences& prefs) {
    InstallFileLayer& files = InstallFileLayer::current();
    Result result;
    QString why;
    std::optional<InstallJournal> record = InstallJournal::load(files, &why, InstallJournal::lastInstallPath());
    if (!record) {
        result.message = why.isEmpty() ? QStringLiteral("There is no update to roll back: the last one was rolled "
                                                        "back already, or a later update that did not complete "
                                                        "removed its backups.")
                                       : why;
        return result;
    }
    // All or nothing: every replaced file must have its backup before anything moves.
    for (const InstallJournal::Entry& e : std::as_const(record->entries)) {
        if (!e.hadOld)
            continue;
        if (!e.asideIsBackup) {
            result.message = QStringLiteral("The last update replaced %1 without keeping a backup (the option "
                                            "UsePreUpdate was off), so it cannot be rolled back; nothing was "
                                            "changed. Run a complete check to repair the installation instead.")
                                 .arg(e.name);
            return result;
        }
        if (!files.exists(e.aside)) {
            result.message = QStringLiteral("The backup %1 of %2 is gone, so the last update cannot be rolled "
                                            "back; nothing was changed. Run a complete check to repair the "
                                            "installation instead.")
                                 .arg(e.aside, e.name);
            return result;
        }
    }
    if (!DroppedFiles::checkRestorable(&why)) {
        result.message = why;
        return result;
    }
    QList<InstallJournal::Entry> left;
    for (const InstallJournal::Entry& e : std::as_const(record->entries)) {
        if (!left.isEmpty()) {
            left.append(e);
            continue;
        }
        if (e.hadOld) {
            if (!files.rename(e.aside, e.target, &why)) {
                result.message =
                    QStringLiteral("%1 could not be put back from its backup %2: %3").arg(e.name, e.aside, why);
                left.append(e);
                continue;
            }
            bool ok = false;
            const QByteArray contents = files.read(e.target, &ok);
            prefs.SetFile(prefs.GetFileIndex(e.recordName),
                          makeLumoraFile(e.recordName, ok ? Md5Digest::ofBytes(contents) : QString()));
            result.restored.append(e.name);
        } else {
            const FileItem added = FileItem::fromPath(e.target);
            if (added.exists() && !Platform::trash().moveToTrash(added)) {
                const QString reason = Platform::trash().lastError();
                result.message =
                    QStringLiteral("%1 could not be moved to the trash: %2%3")
                        .arg(e.name, e.target, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
                left.append(e);
                continue;
            }
            prefs.RemoveFileKey(e.recordName, true);
            result.trashed.append(e.name);
        }
        Platform::yieldToEventLoop();
    }
    // The files it removed come back once everything it installed is undone.
    const bool whole = left.isEmpty() && DroppedFiles::restore(prefs, &result.broughtBack, &result.message);
    // What is left stays recorded, so that the roll-back can be asked again once the cause is gone.
    if (whole) {
        files.remove(InstallJournal::lastInstallPath(), nullptr);
    } else {
        record->entries = left;
        record->rewrite(files, nullptr);
    }
    prefs.SavePrefs();
    if (!whole)
        return result;
    result.done = true;
    result.message = QStringLiteral("The last update was rolled back: %1 put back from their backups, %2 moved to "
                                    "the trash.")
                         .arg(result.restored.size() == 1 ? QStringLiteral("1 file")
                                                          : QStringLiteral("%1 files").arg(result.restored.size()),
                              result.trashed.size() == 1 ? QStringLiteral("1 file")
                                                         : QStringLiteral("%1 files").arg(result.trashed.size()));
    if (!result.broughtBack.isEmpty())
        result.message.insert(result.message.size() - 1,
                              QStringLiteral(", %1 it had removed brought back")
                                  .arg(result.broughtBack.size() == 1
                                           ? QStringLiteral("1 file")
                                           : QStringLiteral("%1 files").arg(result.broughtBack.size())));
    return result;
}
