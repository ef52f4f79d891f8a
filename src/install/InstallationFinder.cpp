/*
 * Turns a home folder and a set of disk roots into a list of game installations. find() first
 * gathers candidate places, each a Windows folder tree with what is needed to launch from it, then
 * resolves a few fixed paths below each and passes the folders that exist to flavorFoldersOf().
 * That splits a game folder into its flavours and has judge() weigh version row, folder name and
 * executable for each. Back in find(), duplicates reached through links are dropped, and source,
 * place and launch command are filled in. The order in which places are gathered decides which
 * source keeps a shared folder.
 */
#include "install/InstallationFinder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// The flavour folders of the game's launcher, with the product the .build.info names each by. A null
// flavour is the current progression's.
struct FlavorFolder {
    const char* folder;
    // Kept in lower case, because judge() compares it with == against products that
    // buildInfoRows() has lowered.
    const char* product;
    const char* flavor;
    bool test;
};
constexpr FlavorFolder kFlavorFolders[] = {
    {"_retail_", "wow", "Mainline", false},
    {"_ptr_", "wowt", "Mainline", true},
    {"_xptr_", "wowxptr", "Mainline", true},
    {"_beta_", "wow_beta", "Mainline", true},
    {"_classic_", "wow_classic", nullptr, false},
    {"_classic_ptr_", "wow_classic_ptr", nullptr, true},
    {"_classic_beta_", "wow_classic_beta", nullptr, true},
    {"_classic_era_", "wow_classic_era", "Vanilla", false},
    {"_classic_era_ptr_", "wow_classic_era_ptr", "Vanilla", true},
    {"_classic_era_beta_", "wow_classic_era_beta", "Vanilla", true},
};

// The game's executables, the usual one of each client first.
struct Executable {
    const char* name;
    const char* flavor;
    bool test;
};
// The order is a priority: executableOf() tries the rows from the top, so a folder holding both
// Wow.exe and WowT.exe is taken as the live client and not as a test one.
constexpr Executable kExecutables[] = {
    {"Wow.exe", "Mainline", false},    {"WowClassic.exe", nullptr, false}, {"WowT.exe", "Mainline", true},
    {"WowB.exe", "Mainline", true},    {"WowClassicT.exe", nullptr, true}, {"WowClassicB.exe", nullptr, true},
    {"Wow-64.exe", "Mainline", false},
};

// Null means the current progression here, not "unknown", so callers must check that they have a
// table row before they pass its flavour.
QString flavorName(const char* flavor) {
    return flavor ? QString::fromLatin1(flavor) : InstallationFinder::progressionFlavor();
}

// The answer points into the constant table, so it stays valid and nobody frees it; null means the
// name is not in the table.
const FlavorFolder* flavorFolder(const QString& name) {
    for (const FlavorFolder& known : kFlavorFolders) {
        if (name.compare(QLatin1String(known.folder), Qt::CaseInsensitive) == 0)
            return &known;
    }
    return nullptr;
}

// The size test refuses "_" and "__", which would otherwise pass with nothing between the
// underscores.
bool looksLikeFlavorFolder(const QString& name) {
    return name.size() > 2 && name.startsWith(u'_') && name.endsWith(u'_');
}

QStringList entryNames(const QString& folder, QDir::Filters filters) {
    // A folder that cannot be read lists nothing.
    return QDir(folder).entryList(filters | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The entry of that name in the folder, else one differing only in case (a Windows disk may be mounted
// with case kept as the disk has it); empty when there is none.
QString childOf(const QString& folder, const QString& name) {
    // The exact spelling is tried first: it saves listing the folder, and it wins where the disk
    // holds two names that differ only in case.
    const QString exact = folder + u'/' + name;
    if (QFileInfo::exists(exact))
        return exact;
    for (const QString& entry : entryNames(folder, QDir::AllEntries)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + u'/' + entry;
    }
    return {};
}

// Resolves one component at a time, since the case may differ at each level: "Program Files/World
// of Warcraft" can end as "program files/World Of Warcraft". The first component without a match
// makes the whole answer empty. The last one may be a plain file, so find() still asks isFolder().
QString pathBelow(QString folder, const QString& relative) {
    for (const QString& component : relative.split(u'/')) {
        folder = childOf(folder, component);
        if (folder.isEmpty())
            return {};
    }
    return folder;
}

bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QStringList subfolders(const QString& folder) {
    QStringList paths;
    for (const QString& name : entryNames(folder, QDir::Dirs))
        paths.append(folder + u'/' + name);
    return paths;
}

// Answers the table row and writes the full path, spelled as on the disk, to path, which must not
// be null. With no match the path is cleared, so an old value cannot be mistaken for a find.
const Executable* executableOf(const QString& gameFolder, QString* path) {
    const QStringList files = entryNames(gameFolder, QDir::Files);
    for (const Executable& known : kExecutables) {
        for (const QString& file : files) {
            if (file.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0) {
                *path = gameFolder + u'/' + file;
                return &known;
            }
        }
    }
    path->clear();
    return nullptr;
}

// The rows of a .build.info: a header of "Name!TYPE:SIZE" columns, then one row per product, fields
// separated by "|". Answers the product (lower case) and version of each row, the active ones first.
QList<std::pair<QString, QString>> buildInfoRows(const QString& folder) {
    const QString path = childOf(folder, QStringLiteral(".build.info"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    // The file is a few lines; anything larger is not one.
    const QStringList lines = QString::fromUtf8(file.read(1 << 20)).split(u'\n');
    if (lines.isEmpty())
        return {};
    // -1 stands for a column the header lacks. Columns are found by name, so their order in the
    // file does not matter; only Version is required, the other two may be missing.
    qsizetype product = -1;
    qsizetype version = -1;
    qsizetype active = -1;
    const QStringList header = lines.first().trimmed().split(u'|');
    for (qsizetype c = 0; c < header.size(); ++c) {
        // Cuts the type off the column name: "Active!DEC:1" becomes "Active".
        const QString name = header.at(c).section(u'!', 0, 0).trimmed();
        if (name.compare(QStringLiteral("Product"), Qt::CaseInsensitive) == 0)
            product = c;
        else if (name.compare(QStringLiteral("Version"), Qt::CaseInsensitive) == 0)
            version = c;
        else if (name.compare(QStringLiteral("Active"), Qt::CaseInsensitive) == 0)
            active = c;
    }
    if (version < 0)
        return {};
    QList<std::pair<QString, QString>> rows;
    qsizetype activeRows = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).trimmed().split(u'|');
        // A row too short to reach the version column tells nothing and is skipped; with Version
        // past the first column this also drops the empty string that split() leaves after a final
        // newline.
        if (fields.size() <= version)
            continue;
        const std::pair<QString, QString> row{
            product >= 0 && product < fields.size() ? fields.at(product).trimmed().toLower() : QString(),
            fields.at(version).trimmed()};
        // activeRows is both the count of active rows and the place for the next one, so both
        // groups keep their file order: A inactive, B active, C active gives B, C, A. judge()
        // takes the first row that fits and relies on this.
        if (active >= 0 && active < fields.size() && fields.at(active).trimmed() == QStringLiteral("1"))
            rows.insert(activeRows++, row);
        else
            rows.append(row);
    }
    return rows;
}

// Works on the text of the path and leaves links unresolved, so two paths to one folder can still
// differ. It drops a trailing slash, without which fileName() in judge() would be empty.
QString cleaned(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The added slash keeps "/home/u2" from counting as inside "/home/u". This is a comparison of
// text, so both paths must already be cleaned.
bool inside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + u'/');
}

// A Lutris game: its slug (the name of its record), its id where a shortcut names it, and the prefix and
// executable its record names.
struct LutrisGame {
    QString slug;
    // Empty when no shortcut names the game; find() then launches it by slug.
    QString id;
    QString prefix;
    QString executable;
};

// Reads one plain scalar, not YAML in general: it trims, strips one matching pair of quotes and
// expands a leading "~/". With the home /home/u, "~/Games/wow/" in quotes becomes
// /home/u/Games/wow. An empty value stays empty, which find() takes as not given.
QString yamlValue(QString text, const QString& home) {
    text = text.trimmed();
    if (text.size() >= 2 && (text.startsWith(u'"') || text.startsWith(u'\'')) && text.endsWith(text.at(0)))
        text = text.mid(1, text.size() - 2);
    if (text.startsWith(QStringLiteral("~/")))
        text = home + text.mid(1);
    return text.isEmpty() ? QString() : QDir::cleanPath(text);
}

// Lutris keeps a record per game (games/<slug>-<time>.yml) and, for a game given a menu entry, a desktop
// file net.lutris.<slug>-<id>.desktop, the only place beside its database that names the id.
QList<LutrisGame> lutrisGames(const QString& home) {
    QHash<QString, QString> ids;
    // The greedy first group leaves only the last number to the id, so a slug may hold hyphens:
    // net.lutris.world-of-warcraft-12.desktop gives "world-of-warcraft" and "12".
    static const QRegularExpression shortcut(QStringLiteral("^net\\.lutris\\.(.+)-(\\d+)\\.desktop$"));
    for (const QString& name : entryNames(home + QStringLiteral("/.local/share/applications"), QDir::Files)) {
        const QRegularExpressionMatch match = shortcut.match(name);
        if (match.hasMatch())
            ids.insert(match.captured(1), match.captured(2));
    }
    // The first group is lazy so that the trailing number stays out of the slug:
    // world-of-warcraft-1700000000.yml gives "world-of-warcraft". A greedy group would swallow the
    // number, and the lookup in ids would miss.
    static const QRegularExpression record(QStringLiteral("^(.+?)(-\\d+)?\\.ya?ml$"));
    // Matches indented keys alone and ignores which section they stand in; if a key occurs twice,
    // the later line wins.
    static const QRegularExpression field(QStringLiteral("^\\s+(prefix|exe):(.*)$"));
    QList<LutrisGame> games;
    for (const QString& folder :
         {home + QStringLiteral("/.config/lutris/games"), home + QStringLiteral("/.local/share/lutris/games")}) {
        for (const QString& name : entryNames(folder, QDir::Files)) {
            const QRegularExpressionMatch match = record.match(name);
            QFile file(folder + u'/' + name);
            if (!match.hasMatch() || !file.open(QIODevice::ReadOnly))
                continue;
            LutrisGame game;
            game.slug = match.captured(1);
            game.id = ids.value(game.slug);
            for (const QString& line : QString::fromUtf8(file.read(1 << 20)).split(u'\n')) {
                const QRegularExpressionMatch value = field.match(line);
                if (!value.hasMatch())
                    continue;
                (value.captured(1) == QStringLiteral("prefix") ? game.prefix : game.executable) =
                    yamlValue(value.captured(2), home);
            }
            // A record with neither field is kept too, but it matches no prefix in find().
            games.append(game);
        }
    }
    return games;
}

// One place a Windows folder tree lies: a prefix's drive_c, or a disk.
struct Place {
    InstallationFinder::Source source;
    QString place;
    // The folder the game paths are resolved below: drive_c inside a prefix or bottle, the disk's
    // own folder for a disk.
    QString windowsRoot;
    QString steamId;
    // Borrowed from the list of records in find(), which must outlive the places and must not
    // change once this is set.
    const LutrisGame* lutris = nullptr;
};

} // namespace

InstallationFinder::Places InstallationFinder::defaultPlaces() {
    Places places;
    places.home = QDir::homePath();
    places.diskRoots = {QStringLiteral("/mnt")};
    const QString user = qEnvironmentVariable("USER");
    // The name becomes one path component: an empty one would add /media/ itself, and one with a
    // slash would point at some other folder.
    if (!user.isEmpty() && !user.contains(u'/'))
        places.diskRoots << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    return places;
}

InstallationFinder::InstallationFinder(Places places)
    : m_places(std::move(places)) {}

QString InstallationFinder::sourceName(Source source) {
    switch (source) {
    case Source::Wine:
        return QStringLiteral("Wine");
    case Source::Lutris:
        return QStringLiteral("Lutris");
    case Source::Steam:
        return QStringLiteral("Steam");
    case Source::Bottles:
        return QStringLiteral("Bottles");
    case Source::Disk:
        break;
    }
    return QStringLiteral("Disk");
}

QString InstallationFinder::flavorOfVersion(const QString& version) {
    bool ok = false;
    const int major = version.section(u'.', 0, 0).toInt(&ok);
    if (!ok || major < 1)
        return {};
    static const char* const progression[] = {"Vanilla", "TBC", "Wrath", "Cata", "Mists"};
    // The index is major - 1, so "1.15.4.56803" gives entry 0, Vanilla. The bound must stay equal
    // to the length of the array. A major of 6 matches neither test and gives an empty answer,
    // which leaves judge() to the names.
    if (major <= 5)
        return QString::fromLatin1(progression[major - 1]);
    // The current game's versions went past the classic ones long ago (10, 11, ...).
    return major >= 7 ? QStringLiteral("Mainline") : QString();
}

InstallationFinder::Installation InstallationFinder::judge(const QString& gameFolder) {
    Installation found;
    found.folder = cleaned(gameFolder);
    const QString name = QFileInfo(found.folder).fileName();
    const FlavorFolder* known = flavorFolder(name);
    // Also true for an unknown name of the "_..._" form. It decides where .build.info is looked
    // for: in the folder above for a flavour folder, otherwise in the game folder itself.
    const bool layered = known || looksLikeFlavorFolder(name);
    found.flavorFolder = layered ? name : QString();
    const Executable* executable = executableOf(found.folder, &found.executable);

    QString byVersion;
    const QList<std::pair<QString, QString>> rows =
        buildInfoRows(layered ? QFileInfo(found.folder).path() : found.folder);
    // A flavour folder the table does not know is named as its product is ("_classic_era_" is
    // wow_classic_era).
    const QString product =
        known ? QString::fromLatin1(known->product) : QStringLiteral("wow") + name.chopped(1).toLower();
    // The first fitting row ends the search even if its version tells no flavour. For an unknown
    // folder the product is derived from the name: "_foo_" loses its last underscore and becomes
    // "wow_foo". The table is still needed, as "_retail_" would give "wow_retail" and not "wow".
    for (const auto& [rowProduct, version] : rows) {
        // In the layout of several flavours each row is one flavour's; in that of one, the active row.
        if (!layered || rowProduct == product) {
            byVersion = flavorOfVersion(version);
            break;
        }
    }
    const QString byFolder = known ? flavorName(known->flavor) : QString();
    const QString byExecutable = executable ? flavorName(executable->flavor) : QString();
    // A version tells a progression flavour from another; a classic folder or client is never the current
    // game's, whatever a stale row says.
    const QString byName = !byFolder.isEmpty() ? byFolder : byExecutable;
    // A row of 4.4.0 makes "_classic_" Cata, though its name alone says the current progression. A
    // row of 11.0.2 there would say Mainline against a classic name, so the name wins. With no
    // name to object, a Mainline version is accepted.
    if (!byVersion.isEmpty() &&
        !(byVersion == QStringLiteral("Mainline") && !byName.isEmpty() && byName != QStringLiteral("Mainline")))
        found.flavor = byVersion;
    else if (!byName.isEmpty())
        found.flavor = byName;
    else
        found.flavor = QStringLiteral("Mainline");
    found.testRealm = (known && known->test) || (executable && executable->test);
    return found;
}

QList<InstallationFinder::Installation> InstallationFinder::flavorFoldersOf(const QString& worldOfWarcraftFolder) {
    const QString top = cleaned(worldOfWarcraftFolder);
    QList<Installation> found;
    for (const QString& name : entryNames(top, QDir::Dirs)) {
        if (!looksLikeFlavorFolder(name))
            continue;
        const QString folder = top + u'/' + name;
        QString executable;
        // A known name is enough, even without an executable; an unknown "_..._" folder must hold
        // one, or any folder so named would be offered as a game.
        if (!flavorFolder(name) && !executableOf(folder, &executable))
            continue;
        found.append(judge(folder));
    }
    // Once a flavour folder is found the top folder is not judged as a game itself, even if it
    // holds an executable of its own.
    if (!found.isEmpty())
        return found;
    QString executable;
    if (executableOf(top, &executable) || isFolder(childOf(top, QStringLiteral("Interface"))))
        found.append(judge(top));
    return found;
}

QList<InstallationFinder::Installation> InstallationFinder::find() const {
    const QString home = m_places.home.isEmpty() ? QString() : cleaned(m_places.home);
    QList<Place> places;
    // Declared outside the block below because the places keep pointers into it until the last
    // loop has run.
    QList<LutrisGame> lutris;
    if (!home.isEmpty()) {
        // Nothing here checks that a prefix exists; a missing one falls out later, when its game
        // path does not resolve.
        for (const QString& prefix : QStringList{home + QStringLiteral("/.wine")} +
                                         subfolders(home + QStringLiteral("/.local/share/wineprefixes")))
            places.append({Source::Wine, prefix, prefix + QStringLiteral("/drive_c"), QString()});

        lutris = lutrisGames(home);
        QStringList lutrisPrefixes = subfolders(home + QStringLiteral("/Games"));
        for (const LutrisGame& game : std::as_const(lutris)) {
            // A record may name a prefix elsewhere; only one in the home folder is looked at.
            if (!game.prefix.isEmpty() && inside(game.prefix, home) && !lutrisPrefixes.contains(game.prefix))
                lutrisPrefixes.append(game.prefix);
        }
        for (const QString& prefix : std::as_const(lutrisPrefixes)) {
            Place place{Source::Lutris, prefix, prefix + QStringLiteral("/drive_c"), QString()};
            for (const LutrisGame& game : std::as_const(lutris)) {
                // A record without a prefix is matched by where its executable lies: one under
                // /home/u/Games/wow/drive_c belongs to the prefix /home/u/Games/wow. The first
                // matching record wins, and a folder with none keeps a null pointer and is
                // launched through Wine.
                if ((!game.prefix.isEmpty() && game.prefix == prefix) ||
                    (game.prefix.isEmpty() && inside(game.executable, prefix))) {
                    place.lutris = &game;
                    break;
                }
            }
            places.append(place);
        }

        // Steam's own folder first: ~/.steam/steam is mostly a link to it, and the folder is named by its path.
        for (const char* steam :
             {"/.local/share/Steam", "/.steam/steam", "/.var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
            for (const QString& data :
                 subfolders(home + QLatin1String(steam) + QStringLiteral("/steamapps/compatdata"))) {
                const QString prefix = data + QStringLiteral("/pfx");
                // The folder's name below compatdata serves as the Steam id for the launch
                // command.
                places.append({Source::Steam, prefix, prefix + QStringLiteral("/drive_c"), QFileInfo(data).fileName()});
            }
        }

        for (const char* bottles :
             {"/.local/share/bottles/bottles", "/.var/app/com.usebottles.bottles/data/bottles/bottles"}) {
            for (const QString& bottle : subfolders(home + QLatin1String(bottles)))
                places.append({Source::Bottles, bottle, bottle + QStringLiteral("/drive_c"), QString()});
        }
    }
    for (const QString& root : m_places.diskRoots) {
        for (const QString& disk : QStringList{root} + subfolders(root))
            places.append({Source::Disk, cleaned(disk), cleaned(disk), QString()});
    }

    QList<Installation> found;
    QSet<QString> seen;
    for (const Place& place : std::as_const(places)) {
        QStringList below = {QStringLiteral("Program Files (x86)/World of Warcraft"),
                             QStringLiteral("Program Files/World of Warcraft")};
        if (place.source == Source::Disk)
            below << QStringLiteral("World of Warcraft") << QStringLiteral("Games/World of Warcraft");
        for (const QString& relative : std::as_const(below)) {
            const QString top = pathBelow(place.windowsRoot, relative);
            if (!isFolder(top))
                continue;
            // Taken by value, since source, place and launch are filled in on the copy before it
            // is stored.
            for (Installation installation : flavorFoldersOf(top)) {
                // The same folder through a link (~/.steam/steam is one to Steam's own folder) counts once.
                const QString canonical = QFileInfo(installation.folder).canonicalFilePath();
                if (seen.contains(canonical))
                    continue;
                // The first place to reach a folder keeps it, so a prefix found as Wine stays Wine
                // if a Lutris path links to it.
                seen.insert(canonical);
                installation.source = place.source;
                installation.place = cleaned(place.place);
                // The most specific launcher comes first: Steam by id, Lutris by id, then by slug,
                // then plain Wine on the executable. A disk has no prefix to name, so Wine gets an
                // empty one. With no launcher and no executable, launch keeps its default value.
                if (place.source == Source::Steam && !place.steamId.isEmpty())
                    installation.launch = LaunchCommand::steam(place.steamId);
                else if (place.lutris && !place.lutris->id.isEmpty())
                    installation.launch = LaunchCommand::lutris(place.lutris->id);
                else if (place.lutris)
                    installation.launch = LaunchCommand::lutrisBySlug(place.lutris->slug);
                else if (!installation.executable.isEmpty())
                    installation.launch = LaunchCommand::wine(
                        place.source == Source::Disk ? QString() : installation.place, installation.executable);
                found.append(installation);
            }
        }
    }
    return found;
}
