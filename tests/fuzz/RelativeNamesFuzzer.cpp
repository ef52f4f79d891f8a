// Relative names from the server, the stored lists and the protection list, mapped onto the game folder.
//
// Input: names, one per line. Each is mapped below a small game folder, with and without creating the
// folders on the way. Whatever the name, nothing may resolve or be created outside that folder: an item
// found is the folder itself or lies below it, through components that are all safe; a name with an
// unsafe component resolves to nothing; a safe name resolves unless a file stands where a folder is
// needed. The text mappings keep a safe name safe.

#include <cstddef>
#include <cstdint>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "FuzzEnvironment.h"
#include "core/RelativeNames.h"
#include "layout/LumraFunctions.h"
#include "net/LumoraRetrieveData.h"

namespace {

QStringList everythingBelow(const QString& folder) {
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    paths.sort();
    return paths;
}

void makeGameFolder(const QString& game) {
    for (const char* folder : {"Interface/AddOns/Alpha/Sub", "Interface/DisabledAddOns/Beta", "WTF"})
        QDir().mkpath(game + u'/' + QString::fromLatin1(folder));
    for (const char* file : {"Interface/AddOns/Alpha/Alpha.toc", "Interface/AddOns/Alpha/Sub/x.lua", "Lumora.txt"}) {
        QFile f(game + u'/' + QString::fromLatin1(file));
        f.open(QIODevice::WriteOnly);
    }
}

// Every component of the item's path below the root is one a name may use.
void checkWithin(const FileItem& item, const QString& root, const QString& name) {
    const QString path = item.absolutePath();
    FuzzEnvironment::check(path == root || path.startsWith(root + u'/'), "a name resolves inside the root",
                           name + QStringLiteral(" -> ") + path);
    if (path == root)
        return;
    for (const QString& component : path.mid(root.size() + 1).split(u'/'))
        FuzzEnvironment::check(FileItem::isSafeComponent(component), "an item is reached through safe components",
                               name + QStringLiteral(" -> ") + path);
}

// Why a safe name may map to nothing although folders may be made: on the way, the lookup meets a file
// where a folder is needed, or a folder that cannot be made because its name or path is too long.
bool nothingExplained(const QString& name, const FileItem& root) {
    QString n = name;
    if (n.endsWith(u'\\'))
        n.chop(1);
    const QStringList parts = n.split(u'\\');
    FileItem current = root;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        bool found = false;
        const FileItem next = current.child(parts.at(i), &found);
        if (!found)
            return parts.at(i).toUtf8().size() > 255 || next.absolutePath().toUtf8().size() >= 4096;
        if (!next.isFolder())
            return true;
        current = next;
    }
    return false;
}

void checkName(const QString& name, const QString& game) {
    const FileItem root = FileItem::fromPath(game);
    const bool safe = Core::IsSafeRelativeName(name);
    for (const bool create : {false, true}) {
        bool exists = false;
        const FileItem item = Layout::GetFileFolderItem(name, root, create, &exists);
        if (!item) {
            FuzzEnvironment::check(!exists, "nothing found does not exist");
            if (create && safe)
                FuzzEnvironment::check(nothingExplained(name, root),
                                       "a safe name resolves when its folders may be made", name);
            continue;
        }
        FuzzEnvironment::check(safe, "only a safe name resolves", name);
        checkWithin(item, game, name);
        FuzzEnvironment::check(exists == item.exists(), "whether the item exists is told right", name);
    }
    if (safe) {
        FuzzEnvironment::check(Core::IsSafeRelativeName(Core::EnabledName(name)),
                               "the enabled spelling of a safe name is safe", name);
        FuzzEnvironment::check(Core::IsSafeRelativeName(Core::DisabledLocation(name)),
                               "the disabled spelling of a safe name is safe", name);
    }
    const QString addon = Core::BuildAddOnNameFromAbsPath(name);
    FuzzEnvironment::check(!addon.contains(u'\\'), "an addon name is one component", addon);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment& env = FuzzEnvironment::instance();
    const QString sandbox = env.freshFolder(QStringLiteral("sandbox"));
    const QString game = sandbox + QStringLiteral("/game");
    makeGameFolder(game);

    const QStringList names = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\n');
    for (const QString& name : names)
        checkName(name, game);
    for (const QString& path : everythingBelow(sandbox))
        FuzzEnvironment::check(path == game || path.startsWith(game + u'/'), "nothing is made outside the game folder",
                               path);
    return 0;
}
