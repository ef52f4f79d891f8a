/*
 * Keeps a set of named profiles, each a preferences file that stores one game folder and its
 * flavour. The main profile's file lies directly in the preferences folder; the others have a
 * folder of their own, named after them, below it. A JSON index holds the main profile's name and
 * the order of the rest. Nothing is cached: each lookup reads the index and then the profiles'
 * files from disk, so a change must be on disk before the next call can see it. Changes look up
 * the profile, check everything that can be refused, and only then write; failures come back as
 * false with a text in the error argument, which must not be null.
 */
#include "install/ProfileStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "addons/TocFlavor.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/PreferencesReader.h"
#include "install/InstallationFinder.h"
#include "layout/LumraFunctions.h"
#include "platform/Base64.h"
#include "platform/FileItem.h"
#include "platform/LaunchCommand.h"
#include "platform/Platform.h"
#include "platform/Trash.h"

namespace {

// Makes a path absolute and drops "." and ".." parts, doubled slashes and a trailing slash, so
// "/games/a/../b/" becomes "/games/b". Links are not resolved; sameFolder does that separately.
QString cleaned(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Two spellings of one folder: the same path, or the same folder through links.
bool sameFolder(const QString& a, const QString& b) {
    if (cleaned(a) == cleaned(b))
        return true;
    // The canonical path is empty for a folder that does not exist. Without the test for empty,
    // two different missing folders would count as the same one.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// Profile names are compared without regard to case, so "Main" and "main" cannot both be added.
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Reverses what writePreferences stores: the path's UTF-8 bytes as Base64 text. Base64 is plain
// ASCII, so going through Latin-1 loses nothing.
QString decodedFolder(const QString& encoded) {
    return QString::fromUtf8(Base64::decode(encoded.toLatin1()));
}

// What the options of a preferences file say of its installation.
void readOptions(const QList<PreferencesReader::Entry>& entries, QString* gameFolder, QString* flavor) {
    // An option that is absent leaves its output untouched, which is how read() tells "not stored"
    // from a value. Where an option occurs twice, the later entry wins.
    for (const PreferencesReader::Entry& entry : entries) {
        if (entry.kind != PreferencesReader::Entry::Kind::Option)
            continue;
        if (sameName(entry.name, PreferenceKeys::WoWPath.key()))
            *gameFolder = decodedFolder(entry.text);
        else if (sameName(entry.name, PreferenceKeys::TocFlavor.key()))
            *flavor = entry.text.trimmed();
    }
}

} // namespace

// Keeps a pointer to the context, which must therefore outlive the store. A given folder is made
// absolute, so a later change of the working directory does not move the profiles.
ProfileStore::ProfileStore(LumoraContext& context, QString preferencesFolder)
    : m_context(&context)
    , m_folder(preferencesFolder.isEmpty() ? context.platform.preferencesFolder() : cleaned(preferencesFolder)) {}

// Answers the reason a name is refused, or an empty text. The reasons are worded for the user and
// are passed on unchanged by add and rename; readIndex uses the same rules to drop names.
QString ProfileStore::nameRefusal(const QString& name) {
    if (name.trimmed().isEmpty())
        return QStringLiteral("a profile's name cannot be empty or only blanks");
    if (name.contains(u'/'))
        return QStringLiteral("a profile's name cannot hold \"/\" (the name is its folder's)");
    if (name.contains(QChar(0)))
        return QStringLiteral("a profile's name cannot hold the character NUL");
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("a profile's name cannot hold control characters");
    }
    if (name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QStringLiteral("a profile's name cannot be \".\" or \"..\"");
    // The limit counts UTF-8 bytes, not characters: 127 letters "ä" take 254 bytes and pass, 128
    // take 256 and are refused.
    if (name.toUtf8().size() > 255)
        return QStringLiteral("a profile's name can be at most 255 bytes long (the name is its folder's)");
    return {};
}

QString ProfileStore::stateText(State state) {
    // There is no default case, so a compiler can warn when a new state is added here without a
    // text. The damaged state leaves the switch and shares the final return.
    switch (state) {
    case State::Ready:
        return QStringLiteral("ready");
    case State::NoGameFolder:
        return QStringLiteral("no game folder");
    case State::GameFolderGone:
        return QStringLiteral("game folder gone");
    case State::PreferencesMissing:
        return QStringLiteral("preferences missing");
    case State::PreferencesDamaged:
        break;
    }
    return QStringLiteral("preferences damaged");
}

// Only for profiles other than the main one, whose folder is m_folder itself. The name is put into
// the path unchecked, so callers must have it from the index or past nameRefusal.
QString ProfileStore::profileFolder(const QString& name) const {
    return m_folder + u'/' + profilesFolderName() + u'/' + name;
}

ProfileStore::Index ProfileStore::readIndex() const {
    Index index;
    QFile file(m_folder + u'/' + indexFileName());
    if (file.open(QIODevice::ReadOnly)) {
        // Reads at most 1 MiB. Text that is no valid JSON gives an empty object, so the main name
        // falls back to the default and the profiles come from the folders found below.
        const QJsonObject object = QJsonDocument::fromJson(file.read(1 << 20)).object();
        const QString main = object.value(QStringLiteral("main")).toString().trimmed();
        if (nameRefusal(main).isEmpty())
            index.main = main;
        for (const QJsonValue& value : object.value(QStringLiteral("profiles")).toArray()) {
            // The first spelling of a name is kept: of "Alt" and "alt" in the list, the second is
            // dropped, as is an entry that repeats the main profile's name.
            const QString name = value.toString().trimmed();
            // A name written by hand may be one no profile can have; a folder is never reached through it.
            const bool taken =
                sameName(name, index.main) || std::any_of(index.order.cbegin(), index.order.cend(),
                                                          [&](const QString& other) { return sameName(other, name); });
            if (nameRefusal(name).isEmpty() && !taken)
                index.order.append(name);
        }
    }
    if (index.main.isEmpty())
        index.main = defaultMainName();
    // A folder added without the index (or an index lost) is a profile too, after those it names.
    QStringList present = QDir(m_folder + u'/' + profilesFolderName()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The order in which a folder lists its entries is not a promise to the user, so profiles
    // found this way are sorted before they are appended.
    present.sort(Qt::CaseInsensitive);
    for (const QString& name : std::as_const(present)) {
        const bool listed =
            sameName(name, index.main) ||
            std::any_of(index.order.cbegin(), index.order.cend(), [&](const QString& other) { return other == name; });
        // A folder is taken in only when it holds a preferences file. A name from the index stays
        // listed without one, and read() then reports its preferences as missing.
        if (!listed && nameRefusal(name).isEmpty() &&
            QFileInfo(profileFolder(name) + u'/' + LumoraPreferences::fileName()).isFile())
            index.order.append(name);
    }
    return index;
}

bool ProfileStore::writeIndex(const Index& index, QString* error) const {
    const FileItem file = FileItem::fromPath(m_folder).child(indexFileName());
    // An index that cannot be read is kept beside, never written over unseen.
    bool ok = false;
    // The old content is read only to judge whether it parses. An absent or empty index has
    // nothing worth keeping and is simply replaced.
    const QByteArray old = file.exists() ? file.readAll(1 << 20, &ok) : QByteArray();
    QJsonParseError parse{};
    // The parse must run before parse.error is looked at, which the order of the two tests
    // ensures. The time in the new name goes down to the second, so that earlier damaged copies
    // keep their own names.
    if (ok && !old.isEmpty() &&
        (QJsonDocument::fromJson(old, &parse).isNull() || parse.error != QJsonParseError::NoError))
        file.renameTo(indexFileName() + QStringLiteral(".damaged-") +
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QJsonObject object;
    object.insert(QStringLiteral("main"), index.main);
    object.insert(QStringLiteral("profiles"), QJsonArray::fromStringList(index.order));
    QString why;
    if (file.writeAtomically(QJsonDocument(object).toJson(QJsonDocument::Indented), &why))
        return true;
    *error = QStringLiteral("the list of profiles \"%1\" could not be written: %2").arg(file.absolutePath(), why);
    return false;
}

// Never fails outright: each problem becomes a state of the returned profile, so one damaged file
// does not keep the others from being listed. On an early return the game folder is empty and the
// flavour is the default one.
ProfileStore::Profile ProfileStore::read(const QString& name, bool main, const QString& folder) const {
    Profile profile;
    profile.name = name;
    profile.main = main;
    profile.preferencesFolder = folder;
    profile.flavor = TocFlavor::defaultFlavor();
    const FileItem file = FileItem::fromPath(folder).child(LumoraPreferences::fileName());
    if (!file.exists()) {
        // The first start makes the program's own file; a further profile's is always written with it.
        profile.state = main ? State::NoGameFolder : State::PreferencesMissing;
        return profile;
    }
    bool ok = false;
    const QByteArray bytes = file.readAll(-1, &ok);
    QList<PreferencesReader::Entry> entries;
    QString why;
    if (!ok) {
        profile.state = State::PreferencesDamaged;
        profile.problem = QStringLiteral("\"%1\" could not be read").arg(file.absolutePath());
        return profile;
    }
    if (PreferencesReader::read(bytes, entries, &why) != PreferencesReader::Result::Read) {
        profile.state = State::PreferencesDamaged;
        profile.problem = QStringLiteral("\"%1\": %2").arg(file.absolutePath(), why);
        return profile;
    }
    QString flavor;
    readOptions(entries, &profile.gameFolder, &flavor);
    if (!flavor.isEmpty())
        profile.flavor = flavor;
    // The empty path is tested first, so that a folder never chosen is told apart from one that
    // was stored but is no longer there, such as one on a disk not mounted.
    if (profile.gameFolder.isEmpty())
        profile.state = State::NoGameFolder;
    else if (!QFileInfo(profile.gameFolder).isDir())
        profile.state = State::GameFolderGone;
    else
        profile.state = State::Ready;
    return profile;
}

QList<ProfileStore::Profile> ProfileStore::list() const {
    const Index index = readIndex();
    // The main profile is put first whatever the index says of the others, so find() meets it
    // before any other.
    QList<Profile> profiles = {read(index.main, true, m_folder)};
    for (const QString& name : index.order)
        profiles.append(read(name, false, profileFolder(name)));
    return profiles;
}

// Blanks around the name and its case do not matter, but the result carries the stored spelling;
// callers use that one for the index and for folder names. Each call reads every profile's file.
std::optional<ProfileStore::Profile> ProfileStore::find(const QString& name) const {
    const QString wanted = name.trimmed();
    for (const Profile& profile : list()) {
        if (sameName(profile.name, wanted))
            return profile;
    }
    return std::nullopt;
}

// Turns the given path into the game folder to store, or refuses it. The profile named by except
// may keep its own folder, so relocating a profile to where it already is does not clash with
// itself. The output folder may already be set when a refusal follows, so use it only after true.
bool ProfileStore::acceptGameFolder(const QString& given, const QString& except, QString* folder,
                                    QString* error) const {
    if (given.isEmpty()) {
        *error = QStringLiteral("no game folder was given");
        return false;
    }
    const QFileInfo info(given);
    if (!info.isDir()) {
        *error = info.exists() ? QStringLiteral("the game folder %1 is not a folder").arg(given)
                               : QStringLiteral("the game folder %1 is not there").arg(given);
        return false;
    }
    *folder = Layout::ClimbOutOfInterface(FileItem::fromPath(cleaned(given))).absolutePath();
    // The top folder of the launcher's layout is no game folder: each flavour in it is one.
    QStringList flavors;
    for (const InstallationFinder::Installation& found : InstallationFinder::flavorFoldersOf(*folder)) {
        // Only flavour folders directly inside the given one count. With "/games/W" given, a found
        // "/games/W/x" has the parent "/games/W" and leads to the refusal; with "/games/W/x"
        // given, that same folder's parent differs and it passes.
        if (!found.flavorFolder.isEmpty() && QFileInfo(found.folder).path() == *folder)
            flavors.append(QStringLiteral("%1 (%2)").arg(found.folder, found.flavor));
    }
    if (!flavors.isEmpty()) {
        *error = QStringLiteral("%1 holds the game's flavours in folders of their own; give one of them: %2")
                     .arg(*folder, flavors.join(QStringLiteral(", ")));
        return false;
    }
    for (const Profile& profile : list()) {
        // Profiles without a stored or readable game folder are passed over. The comparison
        // follows links, so a link to another profile's folder is recognised as that folder.
        if (!sameName(profile.name, except) && !profile.gameFolder.isEmpty() &&
            sameFolder(profile.gameFolder, *folder)) {
            *error = QStringLiteral("the game folder %1 is already the profile %2's; two profiles cannot share a "
                                    "game folder")
                         .arg(*folder, profile.name);
            return false;
        }
    }
    return true;
}

FileItem ProfileStore::fileOf(const Profile& profile) {
    return FileItem::fromPath(profile.preferencesFolder).child(LumoraPreferences::fileName());
}

bool ProfileStore::load(const Profile& profile, LumoraPreferences& prefs, QString* error) const {
    // Making a path that exists already succeeds, so this matters only for a profile whose folder
    // is gone.
    if (!QDir().mkpath(profile.preferencesFolder)) {
        *error = QStringLiteral("the folder %1 of the profile %2 could not be made")
                     .arg(profile.preferencesFolder, profile.name);
        return false;
    }
    // The file is set before loading, since the callers go on to change and save this same object.
    prefs.profileFile = fileOf(profile);
    // Only LumoraError becomes an error text; an exception of another type passes through to the
    // caller.
    try {
        prefs.LoadPrefs();
    } catch (const LumoraError& failure) {
        *error = failure.message();
        return false;
    }
    return true;
}

bool ProfileStore::writePreferences(const QString& folder, const QString& gameFolder, const QString& flavor,
                                    QString* error) const {
    // A partial profile is enough: load() uses its folder, and its name only for the message.
    Profile profile;
    profile.preferencesFolder = folder;
    profile.name = QFileInfo(folder).fileName();
    LumoraPreferences prefs(*m_context);
    // The stored preferences are loaded before the two options are set, so that saving an existing
    // profile keeps its other settings.
    if (!load(profile, prefs, error))
        return false;
    prefs.SetPref(PreferenceKeys::WoWPath.key(), QString::fromLatin1(Base64::encode(gameFolder.toUtf8(), true)),
                  Layout::WowPathComment());
    // An empty flavour means "leave it as stored"; relocate relies on this.
    if (!flavor.isEmpty())
        prefs.SetPref(PreferenceKeys::TocFlavor.key(), flavor);
    try {
        prefs.SavePrefs();
    } catch (const LumoraError& failure) {
        *error = failure.message();
        return false;
    }
    return true;
}

bool ProfileStore::setLaunch(const QString& name, const LaunchCommand& launch, QString* error) {
    const std::optional<Profile> profile = find(name);
    if (!profile) {
        *error = QStringLiteral("there is no profile %1").arg(name.trimmed());
        return false;
    }
    LumoraPreferences prefs(*m_context);
    if (!load(*profile, prefs, error))
        return false;
    // A null command removes the option altogether instead of storing an empty one.
    if (launch.isNull())
        prefs.RemovePref(PreferenceKeys::GameCommand.key());
    else
        prefs.SetPref(PreferenceKeys::GameCommand.key(), launch.toText());
    try {
        prefs.SavePrefs();
    } catch (const LumoraError& failure) {
        *error = failure.message();
        return false;
    }
    return true;
}

bool ProfileStore::add(const QString& givenName, const QString& gameFolder, const QString& givenFlavor,
                       QString* error) {
    const QString name = givenName.trimmed();
    if (const QString refusal = nameRefusal(givenName); !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    // The message gives the existing spelling, which may differ in case from the one asked for.
    if (const std::optional<Profile> existing = find(name)) {
        *error = QStringLiteral("there is a profile %1 already").arg(existing->name);
        return false;
    }
    const QString flavorText = givenFlavor.trimmed();
    if (!flavorText.isEmpty() && !TocFlavor::isKnown(flavorText)) {
        *error = TocFlavor::refusalOf(flavorText);
        return false;
    }
    QString folder;
    if (!acceptGameFolder(gameFolder, QString(), &folder, error))
        return false;
    // A flavour the user gave goes before the judged one. Judging uses the accepted folder, not
    // the path as typed, which may have pointed somewhere inside it.
    const QString flavor = flavorText.isEmpty() ? InstallationFinder::judge(folder).flavor : flavorText;

    const QString home = profileFolder(name);
    // Hidden entries count as content too. Since only a missing or empty folder gets past this,
    // removing it again after a failure below takes away nothing but what this call made.
    if (QFileInfo::exists(home) && !QDir(home).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        *error = QStringLiteral("the folder %1 is there already and is not empty; nothing was added").arg(home);
        return false;
    }
    if (!QDir().mkpath(home)) {
        *error = QStringLiteral("the folder %1 of the profile could not be made").arg(home);
        return false;
    }
    // The new folder exists by now but has no preferences file, so readIndex does not take it in
    // by itself and the name is appended here, at the end of the order.
    Index index = readIndex();
    index.order.removeAll(name);
    index.order.append(name);
    // The preferences go first, so the index never names a profile whose file was not written. If
    // the index then fails, the folder has to go: readIndex would otherwise find it and list the
    // profile although add answered false.
    if (!writePreferences(home, folder, flavor, error) || !writeIndex(index, error)) {
        QDir(home).removeRecursively();
        return false;
    }
    return true;
}

// Changes the path stored in the profile's preferences and moves no game files. The index holds
// names alone, so it needs no update.
bool ProfileStore::relocate(const QString& name, const QString& gameFolder, QString* error) {
    const std::optional<Profile> profile = find(name);
    if (!profile) {
        *error = QStringLiteral("there is no profile %1").arg(name.trimmed());
        return false;
    }
    QString folder;
    if (!acceptGameFolder(gameFolder, profile->name, &folder, error))
        return false;
    // The flavour stays the profile's; only one never stored is judged from the new folder.
    return writePreferences(profile->preferencesFolder, folder, QString(), error);
}

bool ProfileStore::rename(const QString& oldName, const QString& givenNewName, QString* error) {
    const QString newName = givenNewName.trimmed();
    const std::optional<Profile> profile = find(oldName);
    if (!profile) {
        *error = QStringLiteral("there is no profile %1").arg(oldName.trimmed());
        return false;
    }
    if (const QString refusal = nameRefusal(givenNewName); !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    // Finding the profile itself is no clash: renaming "alt" to "Alt" finds "alt", whose name
    // equals the old one, and goes on.
    if (const std::optional<Profile> other = find(newName); other && other->name != profile->name) {
        *error = QStringLiteral("there is a profile %1 already").arg(other->name);
        return false;
    }
    // Read before the folder is renamed, while the old name is still in the order. Read
    // afterwards, it would also pick up the folder under its new name.
    Index index = readIndex();
    // The main profile has no folder named after it, so its name lives in the index alone.
    if (profile->main) {
        index.main = newName;
        return writeIndex(index, error);
    }
    const FileItem from = FileItem::fromPath(profile->preferencesFolder);
    const QString to = profileFolder(newName);
    // Only a change of case leaves the folder's name taken by itself.
    if (QFileInfo::exists(to) && !sameFolder(to, from.absolutePath())) {
        *error = QStringLiteral("the folder %1 is there already; the profile was not renamed").arg(to);
        return false;
    }
    QString why;
    // A profile whose folder is gone can still be renamed; then only its index entry changes.
    if (from.exists() && !from.renameTo(newName, &why)) {
        *error = QStringLiteral("the folder %1 could not be renamed to %2: %3").arg(from.absolutePath(), newName, why);
        return false;
    }
    index.order.replace(index.order.indexOf(profile->name), newName);
    // Folder and index must agree. With the folder left renamed, the old entry would show missing
    // preferences and the folder would turn up as a second profile, so its old name is given back.
    if (!writeIndex(index, error)) {
        FileItem::fromPath(to).renameTo(profile->name);
        return false;
    }
    return true;
}

// Moves the profile's preferences folder to the trash and drops its index entry; the game folder
// it points to is not touched.
bool ProfileStore::remove(const QString& name, QString* error) {
    const std::optional<Profile> profile = find(name);
    if (!profile) {
        *error = QStringLiteral("there is no profile %1").arg(name.trimmed());
        return false;
    }
    // The main profile's folder also holds the index and the folders of the other profiles, so
    // trashing it would take them all.
    if (profile->main) {
        *error = QStringLiteral("the profile %1 is the program's own preferences (%2) and cannot be removed; rename it "
                                "or give it another game folder instead")
                     .arg(profile->name, m_folder + u'/' + LumoraPreferences::fileName());
        return false;
    }
    const FileItem folder = FileItem::fromPath(profile->preferencesFolder);
    // When the folder is gone already, only the index entry is left to remove.
    if (folder.exists()) {
        // An older item of that name in the trash is renamed first, so that neither loses its name.
        Trash& trash = m_context->platform.trash();
        if (const FileItem trashed = trash.filesFolderFor(folder); trashed && trashed.child(folder.name()).exists()) {
            // Takes the first free number: with "Alt" and "Alt (1)" in the trash, the older "Alt"
            // becomes "Alt (2)".
            for (qint32 n = 1;; ++n) {
                const QString candidate = folder.name() + QStringLiteral(" (") + QString::number(n) + u')';
                if (!trashed.child(candidate).exists()) {
                    trash.renameInTrash(trashed.child(folder.name()), candidate);
                    break;
                }
            }
        }
        // The folder goes before the index entry. In the other order, a failed move would leave a
        // folder that readIndex finds and lists again.
        if (!trash.moveToTrash(folder)) {
            const QString why = trash.lastError();
            *error =
                QStringLiteral("the folder %1 of the profile %2 could not be moved to the trash%3; nothing was "
                               "removed")
                    .arg(folder.absolutePath(), profile->name, why.isEmpty() ? QString() : QStringLiteral(": ") + why);
            return false;
        }
    }
    Index index = readIndex();
    index.order.removeAll(profile->name);
    return writeIndex(index, error);
}
