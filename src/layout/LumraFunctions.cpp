/*
 * Finds, stores and builds the folders of the game installation, and resolves relative names with
 * backslashes to items below them. A game folder that is not stored yet comes from the system or
 * from the user, and is then written to both the installation and its preferences. The folder
 * getters build on one another, so a null game folder passes through them as a null item. The
 * remaining functions move items with their folder path, free a name in the trash and work out the
 * lumoraInstalled flag.
 */
#include "layout/LumraFunctions.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "platform/Base64.h"
#include "platform/GamePrograms.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/Trash.h"

namespace LumraFunctions {

namespace {

// The mutex must be recursive: ChooseWoWFolder holds it while it calls StoreWowFolder, which locks
// it again on the same thread. Contexts without a rollBackCritical share the one static fallback.
QRecursiveMutex& rollBackLock(LumoraContext& context) {
    static QRecursiveMutex fallback;
    return context.rollBackCritical ? *context.rollBackCritical : fallback;
}

// The flag is set at once, while the quit is queued for the event loop, so the caller still
// returns normally and has to cope with its null folder. Without an application object only the
// flag is set.
void quitProgram(LumoraContext& context) {
    context.quitting = true;
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

// A null parent gives a null item without any message, which lets the getters below be chained.
// The result of the creation is not looked at: a non-null item names the place and does not
// promise that the folder is there.
FileItem childFolderWithMessage(const FileItem& parent, const QString& name, const QString& message) {
    if (!parent)
        return {};
    const FileItem folder = parent.child(name);
    if (!folder.exists()) {
        LumoraContext::current().platform.prompter().showMessage(message);
        folder.createAsFolder();
    }
    return folder;
}

} // namespace

// Climbs to the root and keeps the last match, so the topmost Interface wins:
// /Games/WoW/Interface/AddOns/Interface gives /Games/WoW. A path without an Interface, or with
// nothing above it, comes back as chosen.
FileItem ClimbOutOfInterface(const FileItem& chosen) {
    FileItem current = chosen;
    FileItem topmostInterface;
    while (current) {
        if (current.name().compare(QStringLiteral("Interface"), Qt::CaseInsensitive) == 0)
            topmostInterface = current;
        current = current.parent();
    }
    return topmostInterface && topmostInterface.parent() ? topmostInterface.parent() : chosen;
}

QString WowPathComment() {
    return QStringLiteral("This path is encoded, changing it will render it useless. You Should only change it "
                          "through configure->wow in the settings.");
}

void StoreWowFolder(LumoraContext& context, const FileItem& folder) {
    QMutexLocker locker(&rollBackLock(context));
    context.installation.wowPath = folder.absolutePath();
    if (LumoraPreferences* prefs = context.installation.preferences) {
        // The path is encoded from its UTF-8 bytes, so letters of every script survive, and Base64
        // text is plain ASCII, which fromLatin1 takes over without loss. Without preferences the
        // path lives in memory only.
        prefs->SetPref(PreferenceKeys::WoWPath.key(),
                       QString::fromLatin1(Base64::encode(context.installation.wowPath.toUtf8(), true)),
                       WowPathComment());
        prefs->SavePrefs();
    }
}

FileItem ChooseWoWFolder(LumoraContext& context, bool climbOutOfInterface) {
    // Held from the first look to the store, dialogs included, so that a second thread waits and
    // then finds the stored folder instead of asking the user again.
    QMutexLocker locker(&rollBackLock(context));
    if (const FileItem saved = context.installation.GetWoWFolder())
        return saved;
    // Where the system says the game is, else the user chooses.
    const QList<FileItem> known = GamePrograms::knownGameFolders();
    // The number of tries is repeated in the message below; the two must change together.
    FileItem chosen = known.isEmpty() ? SelectWowFolder(context, 3) : known.constFirst();
    if (!chosen) {
        context.platform.prompter().showMessage(
            QStringLiteral("You didn't select the World of Warcraft folder after 3 tries. The app will now exit."));
        quitProgram(context);
        return {};
    }
    if (climbOutOfInterface)
        chosen = ClimbOutOfInterface(chosen);
    StoreWowFolder(context, chosen);
    return chosen;
}

// Fewer than one try counts as one. With 3 tries the first prompt is shown once and the firmer one
// up to twice; an empty answer to the last gives a null item.
FileItem SelectWowFolder(LumoraContext& context, qint32 tries) {
    const qint32 count = tries < 1 ? 1 : tries;
    QString prompt = QStringLiteral("Please Select the World of Warcraft folder.");
    for (qint32 attempt = 1; attempt <= count; ++attempt) {
        const QString path = context.platform.prompter().chooseFolder(prompt);
        if (!path.isEmpty() || attempt == count)
            return path.isEmpty() ? FileItem() : FileItem::fromPath(path);
        prompt = QStringLiteral("You must select the World of Warcraft folder before continuing.");
    }
    return {};
}

FileItem GetWowInterfaceFolder(const GameInstallation& installation) {
    return childFolderWithMessage(
        installation.GetWoWFolder(), QStringLiteral("Interface"),
        QStringLiteral("There was a problem getting the Interface folder, one will be created for you."));
}

// When Interface is missing too, the user gets two messages, the one for Interface first, as the
// parent is fetched before this folder.
FileItem GetWowAddOnFolder(const GameInstallation& installation) {
    return childFolderWithMessage(
        GetWowInterfaceFolder(installation), QStringLiteral("AddOns"),
        QStringLiteral("There was a problem getting the AddOns folder, one wil be created for you."));
}

FileItem GetWowDisabledAddonFolder(const GameInstallation& installation) {
    return childFolderWithMessage(
        GetWowInterfaceFolder(installation), QStringLiteral("DisabledAddOns"),
        QStringLiteral("There was a problem getting the DisabledAddOns folder, one will be created for you."));
}

void CheckAndBuildWowFolders(const GameInstallation& installation) {
    if (installation.wowPath.isEmpty())
        return;
    const FileItem game = installation.GetWoWFolder();
    if (!game)
        return;
    // Parents come first, since both addon folders are made inside Interface. Unlike the getters
    // above, this shows no messages.
    const FileItem interface = game.child(QStringLiteral("Interface"));
    interface.createAsFolder();
    interface.child(QStringLiteral("AddOns")).createAsFolder();
    interface.child(QStringLiteral("DisabledAddOns")).createAsFolder();
}

FileItem GetWoWTestFolder(const GameInstallation& installation) {
    const FileItem game = installation.GetWoWFolder();
    if (!game)
        return {};
    const FileItem test = game.child(QStringLiteral("WoWTest"));
    return test.exists() ? test : FileItem();
}

// Sets exists only when every component was found. For Interface\AddOns\X\Y.lua with X missing,
// the result is null without createFolders; with it, X is created and the item for the absent
// Y.lua is returned with exists false. The last component itself is never created.
FileItem GetFileFolderItem(const QString& relativeName, const FileItem& root, bool createFolders, bool* exists) {
    if (exists)
        *exists = false;
    if (!root)
        return {};
    QString name = relativeName;
    // A trailing separator would otherwise split into an empty last component.
    if (name.endsWith(u'\\'))
        name.chop(1);
    const QStringList components = name.split(u'\\');
    FileItem current = root;
    for (qsizetype i = 0; i < components.size(); ++i) {
        bool found = false;
        const FileItem next = current.child(components.at(i), &found);
        if (!next)
            return {};
        if (!found) {
            if (i == components.size() - 1)
                return next;
            if (!createFolders || !next.createAsFolder())
                return {};
        }
        current = next;
    }
    if (exists)
        *exists = true;
    return current;
}

bool MoveFileWithDirPath(const FileItem& destinationRoot, const FileItem& item, const QString& base, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!destinationRoot || !item)
        return fail(QStringLiteral("there is nothing to move or nowhere to move it"));
    QString path = item.convertedPath();
    // Everything up to the end of the first base is cut, so only the folders behind it are
    // rebuilt: with base "WoW\", "\Games\WoW\Interface\X.lua" leaves "Interface\X.lua". When base
    // is empty or not found, the whole path is rebuilt below the destination.
    if (!base.isEmpty()) {
        const qsizetype pos = path.indexOf(base, 0, Qt::CaseInsensitive);
        if (pos >= 0 && pos < path.size() - 1)
            path = path.mid(pos + base.size());
    }
    if (path.endsWith(u'\\'))
        path.chop(1);
    const QStringList components = path.split(u'\\');
    FileItem folder = destinationRoot;
    // Stops before the last component, which is the item itself and not a folder to make.
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        // The leading separator of an absolute path gives an empty first component; it names no folder.
        if (components.at(i).isEmpty())
            continue;
        const FileItem next = folder.child(components.at(i));
        if (!next)
            return fail(QStringLiteral("its folder ") + components.at(i) + QStringLiteral(" cannot be named there"));
        if (!next.exists())
            next.createAsFolder();
        folder = next;
    }
    // One check after the loop covers both a folder that could not be created on the way and a
    // file standing in its place.
    if (!folder.isFolder())
        return fail(QStringLiteral("the folder ") + folder.absolutePath() + QStringLiteral(" could not be made"));
    // Said here with the folder, which the move's own reason leaves out.
    if (folder.child(item.name()).exists())
        return fail(QStringLiteral("an item of that name is already in ") + folder.absolutePath());
    return item.moveInto(folder, error);
}

// Frees folderName in the trash by renaming the item that holds it to the first free number: X
// becomes "X (1)", or "X (2)" when that is taken. It must run before the move that needs the name.
void PrepareTrashForMove(const QString& folderName) {
    const FileItem near = LumoraContext::current().installation.wowPath.isEmpty()
                              ? FileItem()
                              : FileItem::fromPath(LumoraContext::current().installation.wowPath);
    const FileItem trashFiles = LumoraContext::current().platform.trash().filesFolderFor(near);
    // The name is joined to the trash folder below, so it has to be a single component that cannot
    // lead out of it.
    if (!trashFiles || !FileItem::isSafeComponent(folderName))
        return;
    const FileItem existing = trashFiles.child(folderName);
    if (!existing.exists())
        return;
    for (qint32 n = 1;; ++n) {
        const QString candidate = folderName + QStringLiteral(" (") + QString::number(n) + u')';
        if (!trashFiles.child(candidate).exists()) {
            LumoraContext::current().platform.trash().renameInTrash(existing, candidate);
            return;
        }
    }
}

void DetermineInstallationStatus() {
    const FileItem addOns = GetWowAddOnFolder(LumoraContext::current().installation);
    if (!addOns)
        return;
    // Cleared only once there is an AddOns folder to look in; without a game folder the flag keeps
    // its earlier value.
    LumoraContext::current().lumoraInstalled = false;
    LumoraPreferences* prefs = LumoraContext::current().installation.preferences;
    if (!prefs)
        return;
    auto anyLumoraAddon = [prefs](const FileItem& folder) {
        for (const FileItem& item : folder.entries()) {
            const QString name = item.isFolder() ? item.displayName() : item.name();
            if (prefs->IsLumoraAddon(name))
                return true;
        }
        return false;
    };
    // The disabled folder is fetched only when AddOns holds no match, so its message and creation
    // are skipped otherwise.
    if (anyLumoraAddon(addOns) || anyLumoraAddon(GetWowDisabledAddonFolder(LumoraContext::current().installation)))
        LumoraContext::current().lumoraInstalled = true;
}

} // namespace LumraFunctions
