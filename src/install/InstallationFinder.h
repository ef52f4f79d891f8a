#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/LaunchCommand.h"

/// Finds the installations of the game on this system: in the Wine prefixes, Lutris games, Steam's Proton
/// prefixes and Bottles of the home folder, and on mounted Windows disks. Only the places those programs
/// put a prefix are looked at, each to a fixed depth (a prefix's "Program Files" and the game's folder
/// below it), so the search neither walks the home folder nor follows a link loop; a folder that cannot be
/// read is passed over. Nothing outside the home folder and the mounted disks is read.
///
/// Each flavour of an installation (`_retail_`, `_classic_era_`, ...) is one installation of its own: the
/// game folder that holds its Interface\AddOns and WTF.
class InstallationFinder {
public:
    enum class Source { Wine, Lutris, Steam, Bottles, Disk };

    struct Installation {
        /// The game folder (absolute, cleaned): the flavour folder, or the World of Warcraft folder itself
        /// in the layout of one flavour.
        QString folder;
        /// A value of the preference TocFlavor.
        QString flavor;
        /// A test realm (`_ptr_`, `_xptr_`, `_beta_`, or a test client's executable).
        bool testRealm = false;
        /// The flavour folder's name ("_retail_"); empty in the layout of one flavour.
        QString flavorFolder;
        Source source = Source::Disk;
        /// The Wine prefix, Proton prefix, bottle or disk it lies in.
        QString place;
        /// The game's executable; empty when none was found.
        QString executable;
        LaunchCommand launch;
    };

    /// Where to look: the home folder, and the folders whose entries are mounted disks (each folder is also
    /// looked at as a disk itself).
    struct Places {
        QString home;
        QStringList diskRoots;
    };
    /// $HOME, and /mnt, /media/$USER and /run/media/$USER.
    static Places defaultPlaces();

    explicit InstallationFinder(Places places);
    /// Every installation found, each game folder once, in the order of the places above.
    QList<Installation> find() const;

    /// The installations of one World of Warcraft folder: each flavour folder it holds (a known flavour
    /// name, or a folder named `_..._` that holds the game's executable), or the folder itself when it is
    /// of the layout of one flavour; empty when it holds no game. Source, place and launch are left for the
    /// caller. This is what choosing the top folder offers.
    static QList<Installation> flavorFoldersOf(const QString& worldOfWarcraftFolder);
    /// The flavour and test-realm state of one game folder as the finder judges it: its own name, the
    /// .build.info of the folder above it, its executable; the default flavour when nothing tells.
    static Installation judge(const QString& gameFolder);

    /// "Wine", "Lutris", "Steam", "Bottles", "Disk".
    static QString sourceName(Source source);
    /// The flavour the version of a .build.info row names ("1.15.4.56803" the classic era); empty for none.
    static QString flavorOfVersion(const QString& version);
    /// The flavour the classic realms of the current progression play (the folder `_classic_`).
    static QString progressionFlavor() { return QStringLiteral("Mists"); }

private:
    Places m_places;
};
