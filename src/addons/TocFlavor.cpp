/*
 * Picks an addon's .toc by matching file names against one fixed table of flavour names. A flavour
 * value is normalised, looked up in the table, and turned into an ordered list of accepted names;
 * tocFileName ranks the folder's entries by that order and falls back to the plain name. tocFileIn
 * feeds it a folder's listing, tocFilesOfDownload feeds it names grouped by folder, so both choose
 * by the same rule. An unknown flavour has no accepted names, which leaves only the plain file to
 * be chosen.
 */
#include "addons/TocFlavor.h"

#include <limits>

#include <QHash>
#include <QList>
#include <QStringView>

#include "core/LumoraPreferences.h"
#include "platform/FolderListingCache.h"

namespace {

const QString kTocExtension = QStringLiteral(".toc");

// "_Classic", " classic " and "Classic" name the same flavour.
QString normalizedFlavor(const QString& flavor) {
    QString text = flavor.trimmed();
    // Only one separator goes, and only at the front; letter case is kept, so callers must compare
    // without regard to it.
    if (text.startsWith(u'_') || text.startsWith(u'-'))
        text.remove(0, 1);
    return text;
}

// The game's flavours, each with the names its files may carry, the preferred first.
const QList<QStringList>& flavorGroups() {
    // The order inside a group matters: a name's position becomes its rank in tocFileName.
    static const QList<QStringList> groups = {
        {QStringLiteral("Mainline")},
        {QStringLiteral("Vanilla"), QStringLiteral("Classic")},
        {QStringLiteral("TBC"), QStringLiteral("BCC")},
        {QStringLiteral("Wrath"), QStringLiteral("WOTLKC")},
        {QStringLiteral("Cata")},
        {QStringLiteral("Mists")},
    };
    return groups;
}

} // namespace

const QStringList& TocFlavor::knownFlavors() {
    static const QStringList flavors = [] {
        QStringList all;
        for (const QStringList& group : flavorGroups())
            all += group;
        return all;
    }();
    return flavors;
}

QStringList TocFlavor::suffixesOf(const QString& flavor) {
    const QString name = normalizedFlavor(flavor);
    for (const QStringList& group : flavorGroups()) {
        // The whole group is returned whichever of its names was given, so "classic" gives
        // Vanilla, Classic, with Vanilla still first.
        if (group.contains(name, Qt::CaseInsensitive))
            return group;
    }
    return {};
}

bool TocFlavor::isKnown(const QString& flavor) {
    return !suffixesOf(flavor).isEmpty();
}

QString TocFlavor::stored(LumoraPreferences* prefs) {
    QString value;
    if (prefs && prefs->GetPref(prefKey(), value)) {
        value = normalizedFlavor(value);
        // A value of blanks or a lone "_" is empty by now and counts as not set.
        if (!value.isEmpty())
            return value;
    }
    return defaultFlavor();
}

QString TocFlavor::current(LumoraPreferences* prefs) {
    const QString value = stored(prefs);
    // The spelling is kept: "bcc" stays "bcc" and is not turned into "TBC".
    return isKnown(value) ? value : defaultFlavor();
}

QString TocFlavor::refusalOf(const QString& flavor) {
    const QString value = normalizedFlavor(flavor);
    if (isKnown(value))
        return {};
    QStringList valid = knownFlavors();
    const QString last = valid.takeLast();
    // The arguments are filled in together, so a "%2" inside the user's value is not taken for a
    // placeholder.
    return QStringLiteral("The game flavour '%1' of the setting %2 is not one the game knows; the valid ones are %3 "
                          "and %4.")
        .arg(value, prefKey(), valid.join(QStringLiteral(", ")), last);
}

QString TocFlavor::tocFileName(const QString& addonName, const QStringList& entryNames, const QString& flavor) {
    if (addonName.isEmpty())
        return {};
    const QStringList suffixes = suffixesOf(flavor);
    const qsizetype stem = addonName.size();
    const qsizetype extension = kTocExtension.size();

    QString plain;
    bool plainExact = false;
    QString best;
    qsizetype bestRank = std::numeric_limits<qsizetype>::max();
    bool bestExact = false;
    for (const QString& entry : entryNames) {
        // The length test keeps the name and the extension from overlapping: for an addon "A.toc"
        // the entry "A.toc" passes both other tests, but its 5 characters are fewer than 5 + 4.
        if (entry.size() < stem + extension || !entry.endsWith(kTocExtension, Qt::CaseInsensitive) ||
            QStringView(entry).left(stem).compare(addonName, Qt::CaseInsensitive) != 0)
            continue;
        // What lies between name and extension: for addon "X", "X_Mainline.toc" leaves 14 - 1 - 4
        // = 9 characters, "_Mainline".
        const QStringView rest = QStringView(entry).mid(stem, entry.size() - stem - extension);
        if (rest.isEmpty()) {
            const bool exact = entry == addonName + kTocExtension;
            // The first plain name stays unless a later one has the exact spelling.
            if (plain.isEmpty() || (exact && !plainExact)) {
                plain = entry;
                plainExact = exact;
            }
            continue;
        }
        const QChar separator = rest.front();
        // Another addon's file, such as "XTools.toc" beside "X", is dropped here.
        if (separator != u'_' && separator != u'-')
            continue;
        qsizetype index = -1;
        for (qsizetype i = 0; i < suffixes.size() && index < 0; ++i) {
            if (rest.mid(1).compare(suffixes.at(i), Qt::CaseInsensitive) == 0)
                index = i;
        }
        if (index < 0)
            continue;
        // The flavour's preferred name first; "_" before "-" within one name.
        const qsizetype rank = index * 2 + (separator == u'-' ? 1 : 0);
        const bool exact = entry == addonName + separator + suffixes.at(index) + kTocExtension;
        // A lower rank wins: for the classic era "_Vanilla" is 0, "-Vanilla" 1, "_Classic" 2 and
        // "-Classic" 3. Equal ranks differ only in case, and there an exact spelling replaces an
        // inexact one.
        if (rank < bestRank || (rank == bestRank && exact && !bestExact)) {
            best = entry;
            bestRank = rank;
            bestExact = exact;
        }
    }
    return best.isEmpty() ? plain : best;
}

FileItem TocFlavor::tocFileIn(const FileItem& addonFolder, const QString& addonName, const QString& flavor) {
    if (addonFolder.isNull())
        return {};
    const QString chosen = tocFileName(addonName, FolderListingCache::entryNames(addonFolder.absolutePath()), flavor);
    return addonFolder.child(chosen.isEmpty() ? addonName + kTocExtension : chosen);
}

CaseInsensitiveDictionary<QString> TocFlavor::tocFilesOfDownload(const QStringList& relativeNames,
                                                                 const QString& flavor) {
    struct Folder {
        QString path;
        QString name;
        QStringList files;
    };
    QList<Folder> folders;
    // Holds positions in folders, not pointers, because appending may move the elements.
    QHash<QString, qsizetype> byFoldedPath;
    for (const QString& relative : relativeNames) {
        if (!relative.endsWith(kTocExtension, Qt::CaseInsensitive))
            continue;
        const qsizetype slash = relative.lastIndexOf(u'\\');
        // Skips names without a folder part, and those whose only backslash comes first.
        if (slash <= 0)
            continue;
        const QString path = relative.left(slash);
        const QString folded = path.toCaseFolded();
        auto known = byFoldedPath.constFind(folded);
        if (known == byFoldedPath.constEnd()) {
            // The size is taken before the append, so it is the new folder's position. Later
            // spellings of the path join this entry, which keeps the first one.
            known = byFoldedPath.insert(folded, folders.size());
            folders.append(Folder{path, path.mid(path.lastIndexOf(u'\\') + 1), {}});
        }
        folders[known.value()].files.append(relative.mid(slash + 1));
    }
    CaseInsensitiveDictionary<QString> tocs;
    for (const Folder& folder : folders) {
        const QString chosen = tocFileName(folder.name, folder.files, flavor);
        if (!chosen.isEmpty())
            tocs.insert(folder.path + u'\\' + chosen, folder.name);
    }
    return tocs;
}
