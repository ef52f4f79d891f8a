#pragma once

#include <QString>
#include <QStringList>

#include "core/CaseInsensitiveDictionary.h"
#include "core/PreferenceKeys.h"
#include "platform/FileItem.h"

/// Which file of an addon's folder is its .toc, chosen as the game chooses it: the plain "X.toc" when the
/// folder holds one; otherwise the flavour file of the game's flavour ("X_Mainline.toc", "X-Classic.toc",
/// the separator "_" or "-"); otherwise the first flavour file in the order of knownFlavors. Names compare
/// without regard to case; among names that differ only in case, the one spelled as the addon and the known
/// flavour are spelled wins, else the first in the order given.
class TocFlavor {
public:
    /// The preference that names the game's flavour.
    static QString prefKey() { return PreferenceKeys::TocFlavor.key(); }
    static QString defaultFlavor() { return PreferenceKeys::TocFlavor.missingValue(); }
    /// The flavours the game knows, in the order that decides when the game's own is missing.
    static const QStringList& knownFlavors();
    /// The preference, without blanks and a leading separator; the default when it is not set or empty.
    static QString current();

    /// The name among the folder's entry names that is the addon's .toc; empty when there is none.
    static QString tocFileName(const QString& addonName, const QStringList& entryNames, const QString& flavor);
    static QString tocFileName(const QString& addonName, const QStringList& entryNames) {
        return tocFileName(addonName, entryNames, current());
    }
    /// The addon's .toc in its folder, from the folder's listing (the cached one while a FolderListingCache
    /// scope is alive). Without any .toc the item of the plain name, which does not exist; the null item
    /// when the addon's name cannot be a file name below the folder.
    static FileItem tocFileIn(const FileItem& addonFolder, const QString& addonName, const QString& flavor);

    /// For the relative names of a download ("Interface\AddOns\X\X_Mainline.toc"): the relative name of the
    /// .toc the game reads from each folder that holds any, mapped to that folder's name (the addon's name).
    /// A name is a key of the answer only when it is that file for its folder.
    static CaseInsensitiveDictionary<QString> tocFilesOfDownload(const QStringList& relativeNames,
                                                                 const QString& flavor);
    static CaseInsensitiveDictionary<QString> tocFilesOfDownload(const QStringList& relativeNames) {
        return tocFilesOfDownload(relativeNames, current());
    }
};
