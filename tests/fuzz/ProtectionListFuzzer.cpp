// The protection list "NoPatch.nopatch" and the names IsProtected is asked about.
//
// Input: the list file's bytes, then the line "@@", then names to ask about, one per line. The list is
// read in the unified form. Every name asked about, in its spellings (as given, with a trailing "\",
// under DisabledAddOns, in other case), must be protected exactly when it or a leading part of it is
// listed, an addon counting under its bare name and its relative name alike. Every listed name must
// protect itself; saving and reading the list again must give the same names; names added must then be
// protected. Converting to markers and back must make markers only inside the game folder and keep every
// listed addon, folder or file that exists.

#include <cstddef>
#include <cstdint>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "FuzzEnvironment.h"
#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/RelativeNames.h"
#include "layout/LumraFunctions.h"

namespace {

const QString kAddOnsPrefix = QStringLiteral("Interface\\AddOns\\");

QString withoutTrailingBackslashes(QString name) {
    while (name.endsWith(u'\\'))
        name.chop(1);
    return name;
}

// A name as the list records it: without trailing "\", and "Interface\DisabledAddOns" at its start read
// as "Interface\AddOns".
QString recorded(const QString& name) {
    QStringList parts = withoutTrailingBackslashes(name).split(u'\\');
    if (parts.size() >= 2 && parts.at(0).compare(QStringLiteral("Interface"), Qt::CaseInsensitive) == 0 &&
        parts.at(1).compare(QStringLiteral("DisabledAddOns"), Qt::CaseInsensitive) == 0)
        parts[1] = QStringLiteral("AddOns");
    return parts.join(u'\\');
}

// The definition: a name is protected when any leading part of it, as recorded, is listed; a bare name
// also when its relative name is listed, a name inside an addon also when the addon's bare name is.
bool listed(const CaseInsensitiveDictionary<QString>& keys, const QString& name) {
    const QString n = recorded(name);
    const QStringList parts = n.split(u'\\');
    for (qsizetype k = 1; k <= parts.size(); ++k) {
        if (keys.contains(parts.mid(0, k).join(u'\\')))
            return true;
    }
    if (parts.size() == 1)
        return keys.contains(kAddOnsPrefix + n);
    if (parts.size() >= 3 && n.startsWith(kAddOnsPrefix, Qt::CaseInsensitive) && !parts.at(2).isEmpty())
        return keys.contains(parts.at(2));
    return false;
}

QStringList spellings(const QString& name) {
    QString disabled = name;
    const qsizetype at = disabled.indexOf(kAddOnsPrefix, 0, Qt::CaseInsensitive);
    if (at >= 0)
        disabled.replace(at, kAddOnsPrefix.size(), QStringLiteral("Interface\\DisabledAddOns\\"));
    return {name, name + u'\\', disabled, name.toUpper(), name.toLower(), name + QStringLiteral("\\inside.lua")};
}

QByteArray listFile(const QString& game) {
    QFile file(game + QStringLiteral("/Interface/AddOns/NoPatch.nopatch"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeListFile(const QString& game, const QByteArray& bytes) {
    QFile file(game + QStringLiteral("/Interface/AddOns/NoPatch.nopatch"));
    FuzzEnvironment::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the list can be written");
    file.write(bytes);
}

void checkAnswers(UnifiedNoPatch& registry, const QStringList& names, const char* when) {
    const auto& keys = *registry.files;
    for (const QString& name : names) {
        for (const QString& spelling : spellings(name)) {
            FuzzEnvironment::check(
                registry.IsProtected(spelling, FileItem()) == listed(keys, spelling), when,
                QStringLiteral("asked about [%1], listed: [%2]").arg(spelling, keys.keys().join(u';')));
        }
    }
}

void makeGameFolder(const QString& game) {
    for (const char* folder :
         {"Interface/AddOns/Alpha/Sounds", "Interface/AddOns/Beta", "Interface/DisabledAddOns/Gamma"})
        QDir().mkpath(game + u'/' + QString::fromLatin1(folder));
    for (const char* file : {"Interface/AddOns/Alpha/Alpha.toc", "Interface/AddOns/Alpha/Sounds/a.wav",
                             "Interface/DisabledAddOns/Gamma/Gamma.toc"}) {
        QFile f(game + u'/' + QString::fromLatin1(file));
        f.open(QIODevice::WriteOnly);
    }
}

// Everything below the sandbox but outside the game folder.
QStringList outsideTheGame(const QString& sandbox, const QString& game) {
    QStringList paths;
    QDirIterator it(sandbox, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != game && !path.startsWith(game + u'/'))
            paths.append(path);
    }
    paths.sort();
    return paths;
}

void checkConversion(UnifiedNoPatch& registry, const QString& sandbox, const QString& game) {
    LumoraPreferences& prefs = FuzzEnvironment::instance().prefs();
    const FileItem gameItem = FileItem::fromPath(game);
    // The listed names that name an existing item below one of the addon folders.
    QStringList kept;
    for (const auto& entry : registry.files->entries()) {
        QString name = entry.key;
        if (name.endsWith(u'\\'))
            name.chop(1);
        const QString relative = name.contains(u'\\') ? name : kAddOnsPrefix + name;
        const bool inAddOns = relative.startsWith(kAddOnsPrefix, Qt::CaseInsensitive) && relative.count(u'\\') >= 2;
        bool exists = false;
        Layout::GetFileFolderItem(relative, gameItem, false, &exists);
        bool existsDisabled = false;
        Layout::GetFileFolderItem(Core::DisabledLocation(relative), gameItem, false, &existsDisabled);
        if (inAddOns && (exists || existsDisabled))
            kept.append(entry.key);
    }
    const QStringList outside = outsideTheGame(sandbox, game);

    registry.ConvertUnifiedNoPatch(false);
    prefs.SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("0"));
    FuzzEnvironment::check(outsideTheGame(sandbox, game) == outside, "no marker is made outside the game folder");
    UnifiedNoPatch back(LumoraContext::current());
    back.ConvertUnifiedNoPatch(true);
    prefs.SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    UnifiedNoPatch reopened(LumoraContext::current());
    reopened.OpenFile();
    for (const QString& name : kept)
        FuzzEnvironment::check(reopened.IsProtected(name, FileItem()), "an existing protected item stays protected",
                               name + QStringLiteral(" in [") + QString::fromUtf8(listFile(game)) + u']');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment& env = FuzzEnvironment::instance();
    env.prefs().SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    const QString sandbox = env.freshFolder(QStringLiteral("sandbox"));
    const QString game = sandbox + QStringLiteral("/game");
    QDir().mkpath(sandbox + QStringLiteral("/outside"));
    makeGameFolder(game);
    LumoraContext::current().installation.wowPath = game;

    const QList<QByteArray> parts =
        FuzzEnvironment::split(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "\n@@\n");
    writeListFile(game, parts.at(0));
    QStringList names = QString::fromUtf8(parts.value(1)).split(u'\n');

    UnifiedNoPatch registry(LumoraContext::current());
    registry.OpenFile();
    FuzzEnvironment::check(registry.theFile && registry.files, "the list is opened in the unified form");
    for (const auto& entry : registry.files->entries()) {
        FuzzEnvironment::check(!entry.key.isEmpty() && !entry.key.contains(u';') && entry.key.trimmed() == entry.key,
                               "a listed name is a whole record", entry.key);
        FuzzEnvironment::check(registry.IsProtected(entry.key, FileItem()), "a listed name protects itself", entry.key);
        names.append(entry.key);
    }
    checkAnswers(registry, names, "a name is protected exactly when the list covers it");

    // Saved and read again, the list holds the same names, in the same order.
    const QStringList keys = registry.files->keys();
    registry.SaveAddOns();
    UnifiedNoPatch reread(LumoraContext::current());
    reread.OpenFile();
    FuzzEnvironment::check(reread.files->keys() == keys, "a saved list reads back the same",
                           QString::fromUtf8(listFile(game)));

    // Names added are protected, also once saved and read again.
    QStringList added;
    for (const QString& name : QString::fromUtf8(parts.value(1)).split(u'\n')) {
        reread.AddAddOn(name, FileItem());
        // A record cannot hold a ";" or white space at its ends.
        const QString record = recorded(name);
        if (record.isEmpty() || record.contains(u';') || record.trimmed() != record)
            continue;
        FuzzEnvironment::check(reread.IsProtected(name, FileItem()), "a name added is protected",
                               name + QStringLiteral(" in [") + reread.files->keys().join(u';') + u']');
        added.append(name);
    }
    reread.SaveAddOns();
    UnifiedNoPatch withAdded(LumoraContext::current());
    withAdded.OpenFile();
    for (const QString& name : std::as_const(added))
        FuzzEnvironment::check(withAdded.IsProtected(name, FileItem()), "a name added is protected once saved", name);
    checkAnswers(withAdded, names, "a name is protected exactly when the saved list covers it");

    checkConversion(withAdded, sandbox, game);
    LumoraContext::current().installation.wowPath.clear();
    return 0;
}
