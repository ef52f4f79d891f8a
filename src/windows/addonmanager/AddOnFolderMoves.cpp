/*
 * Moves addon files and folders between folders and into the trash, and tells the user about
 * failures through report. Where an entry is in the way, renameWithRandomSuffix first frees its
 * name, and trashWithRandomSuffix and replaceInto build on that step. Both try to give the old
 * name back when their next move fails.
 */
#include "windows/addonmanager/AddOnFolderMoves.h"

#include "core/LumoraContext.h"
#include "core/RelativeNames.h"
#include "layout/LumraFunctions.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/Trash.h"

namespace {

// Asks the trash for its last error, so it has to be called after a refused move and before
// another use of the trash.
QString trashReason() {
    const QString reason = LumoraContext::current().platform.trash().lastError();
    return reason.isEmpty() ? QStringLiteral("the trash refused it") : reason;
}

} // namespace

QString AddOnFolderMoves::describe(const FileItem& item) {
    const QString path = item.absolutePath();
    const QString relative = LumraFunctions::BuildAddOnFileNameFromAbs(path);
    // When the relative name equals the whole converted path, nothing was shortened, so the path
    // is shown in its original form.
    return relative == LumraFunctions::ConvertPath(path) ? path : relative;
}

void AddOnFolderMoves::report(const QString& what, const QString& reason) {
    // A reason that already ends in a full stop gets no second one: "move Foo to the trash" and
    // "Access denied." give "Could not move Foo to the trash: Access denied."
    QString text = QStringLiteral("Could not ") + what + QStringLiteral(": ") + reason;
    if (!text.endsWith(u'.'))
        text += u'.';
    LumoraContext::current().platform.prompter().showMessage(text);
}

bool AddOnFolderMoves::moveInto(const FileItem& item, const FileItem& folder) {
    QString reason;
    if (item.moveInto(folder, &reason))
        return true;
    report(QStringLiteral("move ") + describe(item) + QStringLiteral(" into ") + describe(folder), reason);
    return false;
}

bool AddOnFolderMoves::moveToTrash(const FileItem& item) {
    LumraFunctions::PrepareTrashForMove(item.name());
    if (LumoraContext::current().platform.trash().moveToTrash(item))
        return true;
    report(QStringLiteral("move ") + describe(item) + QStringLiteral(" to the trash"), trashReason());
    return false;
}

FileItem AddOnFolderMoves::renameWithRandomSuffix(const FileItem& entry) {
    const FileItem folder = entry.parent();
    QString reason;
    // A drawn name that is taken (however unlikely) is drawn again rather than replacing anything.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The suffix is appended directly to the name. Only a taken name leads to another draw, up
        // to eight in all; a rename that fails ends the loop at once, and its reason goes into the
        // report.
        const QString newName = entry.name() + QString::number(Platform::random());
        if (folder.child(newName).exists())
            continue;
        if (entry.renameTo(newName, &reason))
            return folder.child(newName);
        break;
    }
    report(QStringLiteral("rename ") + describe(entry) + QStringLiteral(" to make way for the new one"),
           reason.isEmpty() ? QStringLiteral("no free name was found") : reason);
    return {};
}

bool AddOnFolderMoves::trashWithRandomSuffix(const FileItem& entry) {
    const QString name = entry.name();
    const FileItem renamed = renameWithRandomSuffix(entry);
    if (!renamed)
        return false;
    if (LumoraContext::current().platform.trash().moveToTrash(renamed))
        return true;
    // The reason is fetched before the name is restored, so it belongs to the refused move. The
    // message then names the entry by its old name.
    const QString reason = trashReason();
    renamed.renameTo(name);
    report(QStringLiteral("move ") + describe(entry) + QStringLiteral(" to the trash"), reason);
    return false;
}

bool AddOnFolderMoves::replaceInto(const FileItem& item, const FileItem& folder, const FileItem& inTheWay) {
    // The original name is kept from before the rename, because the way back needs it if the item
    // cannot be moved in.
    const QString name = inTheWay.name();
    const FileItem renamed = renameWithRandomSuffix(inTheWay);
    if (!renamed)
        return false;
    QString reason;
    if (!item.moveInto(folder, &reason)) {
        renamed.renameTo(name);
        report(QStringLiteral("move ") + describe(item) + QStringLiteral(" into ") + describe(folder), reason);
        return false;
    }
    // The new one is in place; the old one, under its drawn name, goes. Should the trash refuse it, it
    // stays beside the new one under that name rather than being deleted.
    if (!LumoraContext::current().platform.trash().moveToTrash(renamed)) {
        report(QStringLiteral("move ") + describe(renamed) + QStringLiteral(" to the trash"), trashReason());
    }
    // The answer concerns the item, which is now in the folder. A refused trash move has been
    // reported but does not turn it into a failure.
    return true;
}
