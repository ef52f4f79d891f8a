#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "core/LumoraFile.h"
#include "platform/FileItem.h"
#include "platform/RunningPrograms.h"

class LumoraPreferences;

/// What must hold before an update downloads or writes anything: room on the game folder's file system
/// for every new file beside the one it replaces (the replaced ones stay as backups until the update is
/// whole), write access to every folder a file goes to, and the game not running from this game folder
/// (natively, or under Wine). Each problem names what is wrong and what to do. (The game folder's lock is
/// the update's from the fetch of the file list on, before this check.)
class InstallPreflight {
public:
    /// prefs (nullptr: none) set how large a download is kept in memory; they must outlive the check.
    InstallPreflight(LumoraPreferences* prefs, const FileItem& game, const FileItem& program);

    /// The first problem found for the files to install, or an empty text when the update may go on.
    QString check(const LumoraFileList& files) const;

    /// The processes looked at (tests give a tree of their own).
    QString processRoot = QStringLiteral("/proc");
    /// Free bytes on the file system holding the path, or -1 when unknown (tests give their own).
    std::function<qint64(const QString&)> freeSpace;

    /// "12.3 MB" and the like.
    static QString size(qint64 bytes);

private:
    struct Target {
        const LumoraFile* file;
        FileItem folder; ///< the nearest folder on the file's way that exists
    };
    QString spaceProblem(const QList<Target>& targets) const;
    QString accessProblem(const QList<Target>& targets) const;
    QString runningProblem() const;
    /// The path a process runs from inside the game folder, or empty: its executable, or a Windows
    /// program its command line names (through the process's Wine drives).
    QString gameProgramOf(const RunningPrograms::Program& program) const;
    bool insideGame(const QString& path) const;

    LumoraPreferences* m_prefs;
    FileItem m_game;
    FileItem m_program;
};
