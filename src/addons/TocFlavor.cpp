/*
 * Chooses which .toc file stands for an addon when its folder holds several for different game
 * flavours. The choice itself is made in tocFileName from a plain list of names, so the same rules
 * serve a folder on disk through tocFileIn and the file list of a download through
 * tocFilesOfDownload. The order of knownFlavors is part of those rules, because it ranks the files
 * when the wanted flavour is absent.
 */
#include "addons/TocFlavor.h"

#include <limits>

#include <QHash>
#include <QList>
#include <QStringView>

#include "core/LumoraConstants.h"
#include "core/LumoraPreferences.h"
#include "platform/FolderListingCache.h"

namespace {

const QString kTocExtension = QStringLiteral(".toc");

// "_Classic", " classic " and "Classic" name the same flavour.
QString normalizedFlavor(const QString& flavor) {
    // Trimming comes first so that a separator behind blanks is still seen. Only one separator is
    // removed: "__Classic" becomes "_Classic", which matches no known flavour.
    QString text = flavor.trimmed();
    if (text.startsWith(u'_') || text.startsWith(u'-'))
        text.remove(0, 1);
    return text;
}

qsizetype flavorIndex(QStringView suffix) {
    const QStringList& flavors = TocFlavor::knownFlavors();
    for (qsizetype i = 0; i < flavors.size(); ++i) {
        if (suffix.compare(flavors.at(i), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

const QStringList& TocFlavor::knownFlavors() {
    // The position in this list decides the fallback order, so moving or inserting an entry can
    // change which file is chosen.
    static const QStringList flavors = {
        QStringLiteral("Mainline"), QStringLiteral("Vanilla"), QStringLiteral("Classic"),
        QStringLiteral("TBC"),      QStringLiteral("BCC"),     QStringLiteral("Wrath"),
        QStringLiteral("WOTLKC"),   QStringLiteral("Cata"),    QStringLiteral("Mists"),
    };
    return flavors;
}

QString TocFlavor::current() {
    QString value;
    if (LumoraConstants::gPreferences && LumoraConstants::gPreferences->GetPref(prefKey(), value)) {
        value = normalizedFlavor(value);
        // A preference of only blanks or a lone separator is empty by now and falls through to the
        // default.
        if (!value.isEmpty())
            return value;
    }
    return defaultFlavor();
}

QString TocFlavor::tocFileName(const QString& addonName, const QStringList& entryNames, const QString& flavor) {
    if (addonName.isEmpty())
        return {};
    // An unknown flavour gives -1, which equals no index accepted below, so the files are then
    // ranked by the known order alone.
    const qsizetype wanted = flavorIndex(normalizedFlavor(flavor));
    const qsizetype stem = addonName.size();
    const qsizetype extension = kTocExtension.size();

    QString plain;
    bool plainExact = false;
    QString best;
    qsizetype bestRank = std::numeric_limits<qsizetype>::max();
    bool bestExact = false;
    for (const QString& entry : entryNames) {
        // The length test keeps name and extension from overlapping, so the length of the middle
        // part taken below cannot be negative.
        if (entry.size() < stem + extension || !entry.endsWith(kTocExtension, Qt::CaseInsensitive) ||
            QStringView(entry).left(stem).compare(addonName, Qt::CaseInsensitive) != 0)
            continue;
        const QStringView rest = QStringView(entry).mid(stem, entry.size() - stem - extension);
        if (rest.isEmpty()) {
            const bool exact = entry == addonName + kTocExtension;
            // Names differing only in case can both be present; the exact spelling wins, otherwise
            // the first one seen stays.
            if (plain.isEmpty() || (exact && !plainExact)) {
                plain = entry;
                plainExact = exact;
            }
            continue;
        }
        // This also drops longer addon names: for "Foo", the entry "FooBar.toc" leaves "Bar",
        // which starts with no separator.
        const QChar separator = rest.front();
        if (separator != u'_' && separator != u'-')
            continue;
        const qsizetype index = flavorIndex(rest.mid(1));
        if (index < 0)
            continue;
        // The game's own flavour first, then the known order; "_" before "-" within one flavour.
        const qsizetype order = index == wanted ? 0 : index + 1;
        // With Classic wanted, "_Classic" ranks 0 and "-Classic" 1, while "_Mainline" has order 1
        // and ranks 2, and "-Vanilla" has order 2 and ranks 5. The lowest rank wins.
        const qsizetype rank = order * 2 + (separator == u'-' ? 1 : 0);
        const bool exact = entry == addonName + separator + knownFlavors().at(index) + kTocExtension;
        if (rank < bestRank || (rank == bestRank && exact && !bestExact)) {
            best = entry;
            bestRank = rank;
            bestExact = exact;
        }
    }
    // A plain file beats every flavour file, even one for the wanted flavour.
    return plain.isEmpty() ? best : plain;
}

FileItem TocFlavor::tocFileIn(const FileItem& addonFolder, const QString& addonName, const QString& flavor) {
    if (addonFolder.isNull())
        return {};
    const QString chosen = tocFileName(addonName, FolderListingCache::entryNames(addonFolder.absolutePath()), flavor);
    // When nothing fits, the result still names the plain file, so a non-null item does not prove
    // that the file exists.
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
    QHash<QString, qsizetype> byFoldedPath;
    for (const QString& relative : relativeNames) {
        if (!relative.endsWith(kTocExtension, Qt::CaseInsensitive))
            continue;
        // Names use backslashes here. A file without a folder before it has no addon name to
        // compare with and is left out.
        const qsizetype slash = relative.lastIndexOf(u'\\');
        if (slash <= 0)
            continue;
        const QString path = relative.left(slash);
        const QString folded = path.toCaseFolded();
        auto known = byFoldedPath.constFind(folded);
        if (known == byFoldedPath.constEnd()) {
            // The stored index is the place the next append fills, so insert must come before
            // append. An index stays valid when the list grows, where a pointer might not.
            known = byFoldedPath.insert(folded, folders.size());
            folders.append(Folder{path, path.mid(path.lastIndexOf(u'\\') + 1), {}});
        }
        folders[known.value()].files.append(relative.mid(slash + 1));
    }
    CaseInsensitiveDictionary<QString> tocs;
    for (const Folder& folder : folders) {
        const QString chosen = tocFileName(folder.name, folder.files, flavor);
        // The key is the path of the chosen file and the value its folder's name; a folder whose
        // .toc files all fail the naming rules adds nothing.
        if (!chosen.isEmpty())
            tocs.insert(folder.path + u'\\' + chosen, folder.name);
    }
    return tocs;
}
