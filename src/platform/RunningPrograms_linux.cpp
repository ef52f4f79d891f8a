/*
 * Takes the numeric folders of processRoot as processes and gathers the paths each may be running:
 * the target of its exe link, and the .exe files named on its command line. Windows paths are
 * turned into Linux ones with the Wine prefix found in that process's own environment. What cannot
 * be read adds no path, so a process may be listed with none.
 */
#include "platform/RunningPrograms.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The entries of these files end in a null byte, so splitting leaves an empty part at the end,
// which is dropped; empty parts in between stay. A file that cannot be opened gives an empty list.
QList<QByteArray> nulSeparated(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> parts = file.readAll().split('\0');
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

QStringList candidatesOf(const QString& pidFolder) {
    QStringList candidates;
    const QString exe = QFile::symLinkTarget(pidFolder + QStringLiteral("/exe"));
    if (!exe.isEmpty())
        candidates.append(exe);
    // Under Wine the executable is Wine's own; the game's program is named on the command line, as a
    // Windows path through one of the process's drives.
    for (const QByteArray& argument : nulSeparated(pidFolder + QStringLiteral("/cmdline"))) {
        const QString text = QString::fromLocal8Bit(argument);
        if (!text.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
            continue;
        if (text.startsWith(u'/')) {
            candidates.append(text);
            continue;
        }
        // Only a full path such as C:\Games\game.exe can be resolved; a relative one does not tell
        // its drive and folder.
        if (text.size() < 3 || !text.at(0).isLetter() || text.at(1) != u':' || text.at(2) != u'\\')
            continue;
        QString prefix;
        QString home;
        for (const QByteArray& variable : nulSeparated(pidFolder + QStringLiteral("/environ"))) {
            if (variable.startsWith("WINEPREFIX="))
                prefix = QString::fromLocal8Bit(variable.mid(11));
            else if (variable.startsWith("HOME="))
                home = QString::fromLocal8Bit(variable.mid(5));
        }
        // Wine uses .wine in the home folder when WINEPREFIX is not set.
        if (prefix.isEmpty() && !home.isEmpty())
            prefix = home + QStringLiteral("/.wine");
        if (prefix.isEmpty())
            continue;
        // The drive is a link to a folder; the rest is compared ignoring case, as Wine finds it.
        const QString drive =
            QFileInfo(prefix + QStringLiteral("/dosdevices/") + text.left(2).toLower()).canonicalFilePath();
        // The canonical path is empty when the drive's link is missing or leads nowhere.
        if (drive.isEmpty())
            continue;
        // With c: leading to /home/me/.wine/drive_c, C:\Games\game.exe becomes
        // /home/me/.wine/drive_c/Games/game.exe.
        QString rest = text.mid(3);
        rest.replace(u'\\', u'/');
        candidates.append(drive + u'/' + rest);
    }
    return candidates;
}

} // namespace

namespace RunningPrograms {

QList<Program> others(const QString& processRoot) {
    QList<Program> programs;
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(processRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        pid.toLongLong(&number);
        // /proc also holds folders that are no processes, such as sys.
        if (!number || pid == self)
            continue;
        programs.append({pid, candidatesOf(processRoot + u'/' + pid), {}});
    }
    return programs;
}

} // namespace RunningPrograms
