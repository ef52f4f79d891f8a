#include "install/UpdateRollback.h"

#include <optional>

#include <QFileInfo>

#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraFile.h"
#include "core/LumoraPreferences.h"
#include "core/RelativeNames.h"
#include "install/DroppedFiles.h"
#include "install/InstallFileLayer.h"
#include "install/InstallJournal.h"
#include "layout/LumraFunctions.h"
#include "platform/FileItem.h"
#include "platform/Platform.h"
#include "platform/Trash.h"

using Entry = InstallJournal::Entry;
using Step = InstallJournal::Step;
using Outcome = InstallTransaction::Outcome;

namespace {

const QString kBackupSuffix = QStringLiteral(".PreUpdate");

// The record of the last update into the game folder: its own, or the one earlier versions kept for all
// game folders when it names this one.
struct LastRecord {
    std::optional<InstallJournal> record;
    QString why;
};

LastRecord lastRecord(InstallFileLayer& files, const QString& game) {
    LastRecord found;
    found.record = InstallJournal::load(files, &found.why, InstallJournal::lastInstallPath(game));
    if (found.record || !found.why.isEmpty())
        return found;
    QString why;
    std::optional<InstallJournal> legacy = InstallJournal::load(files, &why, InstallJournal::legacyLastInstallPath());
    if (legacy && legacy->isOf(game))
        found.record = std::move(legacy);
    return found;
}

void forgetLastRecord(InstallFileLayer& files, const QString& game) {
    if (files.exists(InstallJournal::lastInstallPath(game)))
        files.remove(InstallJournal::lastInstallPath(game), nullptr);
    QString why;
    const std::optional<InstallJournal> legacy =
        InstallJournal::load(files, &why, InstallJournal::legacyLastInstallPath());
    if (legacy && legacy->isOf(game))
        files.remove(InstallJournal::legacyLastInstallPath(), nullptr);
}

// The same relative name in the other addon folder (an addon disabled or enabled since, by the addon
// manager or the installer's ID column); empty for a name in neither.
QString inOtherAddOnFolder(const QString& name) {
    QStringList parts = name.split(u'\\');
    if (parts.size() < 4 || parts.at(0).compare(QStringLiteral("Interface"), Qt::CaseInsensitive) != 0)
        return {};
    if (parts.at(1).compare(QStringLiteral("AddOns"), Qt::CaseInsensitive) == 0)
        parts[1] = QStringLiteral("DisabledAddOns");
    else if (parts.at(1).compare(QStringLiteral("DisabledAddOns"), Qt::CaseInsensitive) == 0)
        parts[1] = QStringLiteral("AddOns");
    else
        return {};
    return parts.join(u'\\');
}

// The path of what the relative name reaches below the game folder (names compared without regard to
// case), or empty when nothing is there.
QString foundBelow(const QString& game, const QString& name) {
    if (name.isEmpty() || !LumraFunctions::IsSafeRelativeName(name))
        return {};
    bool exists = false;
    const FileItem item = LumraFunctions::GetFileFolderItem(name, FileItem::fromPath(game), false, &exists);
    return item && exists ? item.absolutePath() : QString();
}

// Where the file of the record's entry lies now, with its backup for a replaced one: in place, or moved
// with its addon to the other addon folder. Empty when a replaced file's backup is found in neither.
QString placeNow(InstallFileLayer& files, const QString& game, const Entry& e) {
    const QString other = inOtherAddOnFolder(e.name);
    if (e.hadOld) {
        if (files.exists(e.aside))
            return e.target;
        // The backup, found ignoring case, names the folder as it is on the disk and the file beside it.
        const QString backup = foundBelow(game, other.isEmpty() ? QString() : other + kBackupSuffix);
        return backup.isEmpty() ? QString() : backup.chopped(kBackupSuffix.size());
    }
    if (files.exists(e.target))
        return e.target;
    const QString moved = foundBelow(game, other);
    return moved.isEmpty() ? e.target : moved;
}

// A plan entry: target is where the update's file lies now and its old one comes back to, staged() its
// backup beside it, aside where the update's file waits meanwhile (empty when there is none); md5 is
// what the update wrote.
QString backupOf(const Entry& r) {
    return r.staged();
}

// Renames from where a stop left off: every update's file aside, its backup into place. An added file
// stays until the end.
bool renameBack(InstallFileLayer& files, const InstallJournal& plan, QString* error) {
    for (const Entry& r : plan.entries) {
        if (!r.hadOld || !files.exists(backupOf(r)))
            continue;
        QString why;
        if (!r.aside.isEmpty() && files.exists(r.target) && !files.exists(r.aside) &&
            !files.rename(r.target, r.aside, &why)) {
            *error = QStringLiteral("%1 could not be moved aside: %2: %3").arg(r.name, r.target, why);
            return false;
        }
        if (files.exists(r.target)) {
            *error = QStringLiteral("%1 could not be put back from its backup %2: %3 is in the way")
                         .arg(r.name, backupOf(r), r.target);
            return false;
        }
        if (!files.rename(backupOf(r), r.target, &why)) {
            *error = QStringLiteral("%1 could not be put back from its backup %2: %3").arg(r.name, backupOf(r), why);
            return false;
        }
        Platform::yieldToEventLoop();
    }
    return true;
}

// Undoes the renames: the old files become backups again, the update's files come back in place.
bool undoRenames(InstallFileLayer& files, const InstallJournal& plan, QString* error) {
    bool whole = true;
    for (qsizetype i = plan.entries.size() - 1; i >= 0; --i) {
        const Entry& r = plan.entries.at(i);
        if (!r.hadOld)
            continue;
        QString why;
        const bool moved = !r.aside.isEmpty() && files.exists(r.aside);
        if (!files.exists(backupOf(r)) && files.exists(r.target) && (moved || r.aside.isEmpty()) &&
            !files.rename(r.target, backupOf(r), &why)) {
            if (whole)
                *error = QStringLiteral("%1 could not be made a backup again: %2: %3").arg(r.name, r.target, why);
            whole = false;
            continue;
        }
        if (moved && !files.exists(r.target) && !files.rename(r.aside, r.target, &why)) {
            if (whole)
                *error = QStringLiteral("%1 could not be put back: %2: %3").arg(r.name, r.aside, why);
            whole = false;
        }
    }
    return whole;
}

// Moves the file to the trash under the name, or says what stays where, and why.
bool toTrash(const QString& path, const QString& nameInTrash, QString* error) {
    const FileItem item = FileItem::fromPath(path);
    LumraFunctions::PrepareTrashForMove(nameInTrash);
    if (!LumoraContext::current().platform.trash().moveToTrash(item)) {
        const QString reason = LumoraContext::current().platform.trash().lastError();
        *error = reason.isEmpty() ? path : path + QStringLiteral(": ") + reason;
        return false;
    }
    // Moved aside under a temporary name: in the trash it is known by its own.
    if (item.name() != nameInTrash) {
        const FileItem trashed = LumoraContext::current().platform.trash().filesFolderFor(item).child(item.name());
        if (trashed.exists())
            LumoraContext::current().platform.trash().renameInTrash(trashed, nameInTrash);
    }
    return true;
}

// Every old file is in place: the update's files go (to the trash when added, or changed since the
// update), the records follow the disk, and only then do the record of the update and the plan go.
bool finishRollback(InstallFileLayer& files, InstallJournal& plan, LumoraPreferences* prefs,
                    UpdateRollback::Result& result, QString* error) {
    if (!prefs) {
        *error = QStringLiteral("the preferences are not loaded");
        return false;
    }
    for (const Entry& r : plan.entries) {
        const QString fileName = r.target.mid(r.target.lastIndexOf(u'/') + 1);
        if (r.hadOld) {
            if (!r.aside.isEmpty() && files.exists(r.aside)) {
                bool ok = false;
                const QString sum = files.digest(r.aside, &ok);
                if (ok && sum.compare(r.md5, Qt::CaseInsensitive) == 0) {
                    QString why;
                    if (!files.remove(r.aside, &why)) {
                        *error = QStringLiteral("%1 could not be removed: %2").arg(r.aside, why);
                        return false;
                    }
                } else if (QString why; toTrash(r.aside, fileName, &why)) {
                    result.trashed.append(r.name);
                } else {
                    result.leftInPlace.append(why);
                }
            }
            bool ok = false;
            const QString sum = files.digest(r.target, &ok);
            prefs->SetFile(prefs->GetFileIndex(r.recordName), makeLumoraFile(r.recordName, ok ? sum : QString()));
            result.restored.append(r.name);
        } else {
            // One the trash cannot take (another disk it cannot serve) stays, and stays recorded: a trash
            // that keeps refusing must not hold every later update up.
            if (QString why; files.exists(r.target) && !toTrash(r.target, fileName, &why)) {
                result.leftInPlace.append(why);
            } else {
                prefs->RemoveFileKey(r.recordName, true);
                result.trashed.append(r.name);
            }
        }
        Platform::yieldToEventLoop();
    }
    // The files it removed come back from their copies; a stop here finds those already back in place.
    if (!DroppedFiles::restore(plan.game, *prefs, &result.broughtBack, error))
        return false;
    try {
        prefs->SavePrefs();
    } catch (const LumoraError& failure) {
        *error = failure.message();
        return false;
    }
    forgetLastRecord(files, plan.game);
    return plan.finish(files, error);
}

QString countOfFiles(qsizetype count) {
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

QString doneMessage(const UpdateRollback::Result& result) {
    QString message =
        QStringLiteral("The last update was rolled back: %1 put back from their backups, %2 moved to the trash.")
            .arg(countOfFiles(result.restored.size()), countOfFiles(result.trashed.size()));
    if (!result.broughtBack.isEmpty())
        message.insert(message.size() - 1,
                       QStringLiteral(", %1 it had removed brought back").arg(countOfFiles(result.broughtBack.size())));
    if (!result.leftInPlace.isEmpty())
        message += QStringLiteral(" %1 could not be moved to the trash and stayed where they are (%2).")
                       .arg(countOfFiles(result.leftInPlace.size()), result.leftInPlace.join(QStringLiteral("; ")));
    return message;
}

} // namespace

bool UpdateRollback::available() {
    const QString& game = LumoraContext::current().installation.wowPath;
    if (game.isEmpty())
        return false;
    InstallFileLayer& layer = InstallFileLayer::current();
    const LastRecord found = lastRecord(layer, game);
    return found.record || !found.why.isEmpty();
}

UpdateRollback::Result UpdateRollback::run(LumoraPreferences& prefs) {
    InstallFileLayer& layer = InstallFileLayer::current();
    Result result;
    const QString game = LumoraContext::current().installation.wowPath;
    LastRecord found = lastRecord(layer, game);
    if (!found.record) {
        result.message = found.why.isEmpty() ? QStringLiteral("There is no update to roll back: the last one was "
                                                              "rolled back already, or a later update that did not "
                                                              "complete removed its backups.")
                                             : found.why;
        return result;
    }
    const InstallJournal& record = *found.record;
    const QString journalPath = InstallJournal::rollbackPath(record.game);
    if (layer.exists(journalPath)) {
        result.message = QStringLiteral("An earlier roll-back was not finished (its journal %1 is still there); "
                                        "nothing was changed. Start the program again.")
                             .arg(journalPath);
        return result;
    }
    // All or nothing: every replaced file must have its backup before anything moves.
    InstallJournal plan;
    plan.game = record.game;
    plan.file = journalPath;
    for (const Entry& e : record.entries) {
        if (e.hadOld && !e.asideIsBackup) {
            result.message = QStringLiteral("The last update replaced %1 without keeping a backup (the option "
                                            "UsePreUpdate was off), so it cannot be rolled back; nothing was "
                                            "changed. Run a complete check to repair the installation instead.")
                                 .arg(e.name);
            return result;
        }
        const QString now = placeNow(layer, record.game, e);
        if (now.isEmpty()) {
            result.message = QStringLiteral("The backup %1 of %2 is gone, so the last update cannot be rolled "
                                            "back; nothing was changed. Run a complete check to repair the "
                                            "installation instead.")
                                 .arg(e.aside, e.name);
            return result;
        }
        Entry r = e;
        r.target = now;
        r.stagedMark = kBackupSuffix;
        r.aside = e.hadOld && layer.exists(now) ? InstallTransaction::temporaryBeside(now, QStringLiteral(".rollback-"))
                                                : QString();
        r.asideIsBackup = false;
        plan.entries.append(std::move(r));
    }
    QString why;
    // The files the update removed must be able to come back too before anything moves.
    if (!DroppedFiles::checkRestorable(record.game, &why)) {
        result.message = why;
        return result;
    }
    if (!plan.begin(layer, &why)) {
        layer.remove(journalPath, nullptr);
        result.message = QStringLiteral("The roll-back journal %1 could not be written: %2; nothing was changed.")
                             .arg(journalPath, why);
        return result;
    }
    QString failure;
    if (!renameBack(layer, plan, &failure)) {
        plan.advance(layer, Step::PuttingBack, nullptr);
        if (undoRenames(layer, plan, &why) && plan.finish(layer, &why)) {
            result.message = failure + QStringLiteral("; nothing was rolled back.");
        } else {
            result.message = failure + QStringLiteral("; putting the update's files back failed as well (%1). The "
                                                      "next start tries again, from the journal %2.")
                                           .arg(why, journalPath);
        }
        return result;
    }
    plan.advance(layer, Step::Installed, nullptr);
    if (!finishRollback(layer, plan, &prefs, result, &why)) {
        result.message = QStringLiteral("The old files are back in place, but the roll-back could not be finished: "
                                        "%1. The next start finishes it, from the journal %2.")
                             .arg(why, journalPath);
        return result;
    }
    // Something left in place that should have gone is not a whole roll-back.
    result.done = result.leftInPlace.isEmpty();
    result.message = doneMessage(result);
    return result;
}

Outcome UpdateRollback::recover(const QString& journal) {
    InstallFileLayer& layer = InstallFileLayer::current();
    Outcome outcome;
    QString why;
    std::optional<InstallJournal> plan = InstallJournal::load(layer, &why, journal);
    if (!plan) {
        if (!why.isEmpty()) {
            outcome.kind = Outcome::Kind::Failed;
            outcome.message = why + QStringLiteral(". Check the game folder with a complete check, then remove the "
                                                   "journal.");
        }
        return outcome;
    }
    InstallJournal::removeTemporaries(layer, QFileInfo(journal).path());
    const QString where = plan->game;
    auto undo = [&](const QString& reason) {
        plan->advance(layer, Step::PuttingBack, nullptr);
        if (undoRenames(layer, *plan, &why) && plan->finish(layer, &why)) {
            outcome.kind = Outcome::Kind::PutBack;
            outcome.message = QStringLiteral("A roll-back of the last update of %1 was stopped%2; the update's files "
                                             "are back in place, and it can be rolled back again.")
                                  .arg(where, reason.isEmpty() ? QString()
                                                               : QStringLiteral(" and could not be "
                                                                                "finished (%1)")
                                                                     .arg(reason));
        } else {
            outcome.kind = Outcome::Kind::Failed;
            outcome.message = QStringLiteral("A roll-back of the last update of %1 was stopped and could not be "
                                             "undone (%2). Its journal %3 stays until it is settled.")
                                  .arg(where, why, journal);
        }
        return outcome;
    };
    if (plan->step == Step::PuttingBack)
        return undo(QString());
    QString failure;
    if (plan->step != Step::Installed) {
        if (!renameBack(layer, *plan, &failure))
            return undo(failure);
        plan->advance(layer, Step::Installed, nullptr);
    }
    UpdateRollback::Result result;
    if (!finishRollback(layer, *plan, LumoraContext::current().installation.preferences, result, &why)) {
        outcome.kind = Outcome::Kind::Failed;
        outcome.message = QStringLiteral("A roll-back of the last update of %1 was stopped after the old files were "
                                         "back in place, and could not be finished: %2. Its journal %3 stays until "
                                         "it is.")
                              .arg(where, why, journal);
        return outcome;
    }
    outcome.kind = Outcome::Kind::Finished;
    outcome.message = QStringLiteral("A roll-back of the last update of %1 was stopped; it was finished. %2")
                          .arg(where, doneMessage(result));
    return outcome;
}
