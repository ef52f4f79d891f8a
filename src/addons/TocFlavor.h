#pragma once

#include <QString>
#include <QStringList>

#include "core/CaseInsensitiveDictionary.h"
#include "core/PreferenceKeys.h"
#include "platform/FileItem.h"

class LumoraPreferences;

/// Which file of an addon's folder is its .toc, chosen as the game chooses it: the flavour file of the
/// game's flavour first ("X_Mainline.toc" or "X-Mainline.toc", the flavour under any of its names: the
/// classic era is "Vanilla" or "Classic", the progression flavours "TBC" or "BCC", "Wrath" or "WOTLKC",
/// "Cata", "Mists"), and the plain "X.toc" only when there is none. An addon with neither does not load in
/// that flavour, whatever files it has for other flavours. Names compare without regard to case; among
/// names that differ only in case, the one spelled as the addon and the flavour are spelled wins, else the
/// first in the order given.
class TocFlavor {
public:
    /// The preference that names the game's flavour.
    static QString prefKey() { return PreferenceKeys::TocFlavor.key(); }
    static QString defaultFlavor() { return PreferenceKeys::TocFlavor.missingValue(); }
    /// Every name of a flavour the game knows, each flavour's names together.
    static const QStringList& knownFlavors();
    /// True when the value (blanks and a leading separator aside, any case) names a flavour the game knows.
    static bool isKnown(const QString& flavor);
    /// The names a flavour's files may carry, the preferred first; empty for a value that is no flavour.
    static QStringList suffixesOf(const QString& flavor);
    /// The preference (of prefs; nullptr: none) as written, without blanks and a leading separator; the default when
    /// not set or empty.
    static QString stored(LumoraPreferences* prefs);
    /// The stored flavour when the game knows it, else the default (a value the game does not know is
    /// refused: see refusal).
    static QString current(LumoraPreferences* prefs);
    /// Empty when the stored flavour is known; otherwise why it is refused, naming the valid ones.
    static QString refusal(LumoraPreferences* prefs) { return refusalOf(stored(prefs)); }
    /// The same for any value.
    static QString refusalOf(const QString& flavor);

    /// The name among the folder's entry names that is the addon's .toc; empty when the addon does not
    /// load in the flavour.
    static QString tocFileName(const QString& addonName, const QStringList& entryNames, const QString& flavor);
    /// The addon's .toc in its folder, from the folder's listing (the cached one while a FolderListingCache
    /// scope is alive). Without one for the flavour the item of the plain name, which does not exist; the
    /// null item when the addon's name cannot be a file name below the folder.
    static FileItem tocFileIn(const FileItem& addonFolder, const QString& addonName, const QString& flavor);

    /// For the relative names of a download ("Interface\AddOns\X\X_Mainline.toc"): the relative name of the
    /// .toc the game reads from each folder that holds one for the flavour, mapped to that folder's name
    /// (the addon's name). A name is a key of the answer only when it is that file for its folder.
    static CaseInsensitiveDictionary<QString> tocFilesOfDownload(const QStringList& relativeNames,
                                                                 const QString& flavor);
};
