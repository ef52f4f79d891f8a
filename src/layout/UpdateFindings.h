#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/FileItem.h"

/// What one update found in the game folder that the user has to hear of, beside the files it installed:
/// addons left alone because they are symbolic links (or hold one on the way to their files), files not
/// installed because something of another kind has their place, folders holding names that differ only
/// in case, files left out because they are protected although they are not installed, and the leftover
/// temporary files of an earlier run that were removed. It is part of one update's UpdateRun. The file checks start
/// it afresh; the installation, the cleaning and the end of the update add to it and read it. Each
/// finding is noted once however often it is met, and written to the run log when it is first noted.
class UpdateFindings {
public:
    struct LeftAlone {
        QString addOn;      ///< the addon folder's relative name (Interface\AddOns\X)
        QString link;       ///< the absolute path of the link
        QString linkTarget; ///< what the link says it points to
        bool dangling = false;
        bool wholeFolder = false; ///< the link is the addon folder itself, not something inside it
    };
    struct NotInstalled {
        QString fileName; ///< the file that was not installed
        QString entry;    ///< the absolute path of what is in its place
        QString what;     ///< what that is ("a folder", "a file", ...)
        QString needed;   ///< what the update needs there ("the file", "a folder", ...)
    };
    /// Files left out because an entry protects them from updates although they are not in the game
    /// folder: a whole addon that is in neither addon folder, or single files.
    struct ProtectedMissing {
        QString name;     ///< the addon folder's relative name (Interface\AddOns\X), or the file's
        qint32 files = 0; ///< how many files of the list it stands for
        bool addOn = false;
    };
    struct SameNames {
        QString folder;    ///< the relative name of the folder holding them (empty: the game folder)
        QStringList names; ///< the on-disk names, in folder order
        QString used;      ///< the one the update uses
    };

    void clear();
    void noteLeftAlone(const QString& addOn, const FileItem& link);
    /// A file the update did not install because the entry has its place (or the place of a folder on its
    /// way, or of its backup) and is of another kind; needed says what belongs there.
    void noteNotInstalled(const QString& fileName, const FileItem& entry, const QString& needed);
    void noteSameNames(const QString& folder, const QStringList& names, const QString& used);
    void noteRemovedLeftover(const FileItem& file);
    /// A file of the list that a protection entry keeps out of the update while it is not installed; the
    /// files of an addon that is in neither addon folder of the game are noted as that addon.
    void noteProtectedMissing(const QString& fileName, const FileItem& game);
    /// Forgets the protected files that were installed after all (chosen in the installer), by the
    /// relative names installed.
    void forgetProtectedMissingIn(const QStringList& installed);

    const QList<LeftAlone>& leftAlone() const { return m_leftAlone; }
    const QList<NotInstalled>& notInstalled() const { return m_notInstalled; }
    const QList<SameNames>& sameNames() const { return m_sameNames; }
    const QList<ProtectedMissing>& protectedMissing() const { return m_protectedMissing; }
    /// The absolute paths of the leftover temporary files removed.
    const QStringList& removedLeftovers() const { return m_removedLeftovers; }
    /// True when the addon (its folder's relative name, any case) was left alone in this update.
    bool isLeftAlone(const QString& addOn) const;

    /// One line of the update report per finding the user should read, each ending in a line feed.
    QString reportText() const;
    /// What the user has to do something about (entries in the way, names that differ only in case), as
    /// the explanation of one message; empty when there is nothing.
    QString attentionText() const;

    /// "PATH is a folder", "PATH is a symbolic link to T, which does not exist", ...: what the entry is, for
    /// the messages that ask the user to move it.
    static QString describe(const FileItem& entry);
    static QString line(const LeftAlone& found);
    static QString line(const NotInstalled& found);
    static QString line(const SameNames& found);
    static QString line(const ProtectedMissing& found);

private:
    QList<LeftAlone> m_leftAlone;
    QList<NotInstalled> m_notInstalled;
    QList<SameNames> m_sameNames;
    QList<ProtectedMissing> m_protectedMissing;
    QStringList m_removedLeftovers;
};
