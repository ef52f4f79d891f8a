#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/LumoraFile.h"
#include "platform/FileItem.h"

class LumoraContext;
class LumoraPreferences;

/// The files a release no longer has. After an update the stored file list holds only the server's files:
/// a recorded file the release dropped goes to the trash while it is still what was installed (a folder
/// that leaves empty goes too), and stays where it is when the user changed it, when it is protected from
/// updates or when it lies in a linked addon; either way its record goes. Only a file that could not be
/// moved keeps its record, so that the next update tries again.
///
/// Each removed file is first copied into a folder of its own beside the record of the last installation,
/// with a list of what was removed from where ("Removed Files.txt"): the roll-back brings the files back
/// from those copies, whatever became of the trash. The next installation forgets them.
class DroppedFiles {
public:
    /// One file the last update removed.
    struct Removed {
        QString recordName; ///< the name the stored file list knew it by
        QString placedName; ///< the relative name where it lay (the disabled place of a disabled addon)
        QString md5;
        QString copy; ///< the name of its copy in recordFolder()
    };

    /// Removes, for the context's update, what the release (the server's list) dropped from the game folder and the
    /// stored list, appends a line per file to the report, notes each in the running update's record and saves the
    /// preferences when it changed them. installed says whether this update installed files: when it did
    /// not and something was removed, the removal becomes the last update, the one a roll-back undoes.
    static void removeDropped(LumoraContext& context, const LumoraFileList& release, LumoraPreferences& prefs,
                              const FileItem& game, bool installed, QString& report);

    /// The folder that holds the list of the last update's removals from the game folder and the copies of
    /// the files.
    static QString recordFolder(const QString& game);
    /// Forgets the last update's removals and their copies: an installation that replaces the record of the
    /// last one calls it.
    static void forget(const QString& game);
    /// Whether every file of the record can come back: its copy is there and whole, and its place is free
    /// or holds the file again. False with problem set otherwise; true when there is no record.
    static bool checkRestorable(const QString& game, QString* problem);
    /// Brings the removed files back from their copies, records them again and names them in restored.
    /// Those it could not bring back stay in the record: false, with problem set, then.
    static bool restore(const QString& game, LumoraPreferences& prefs, QStringList* restored, QString* problem);
};
