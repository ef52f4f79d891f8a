#include "install/InstallPreflight.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

#include "core/LumoraFile.h"
#include "net/DownloadLimits.h"
#include "platform/FileSystemCalls.h"
#include "platform/FolderListingCache.h"

namespace {

bool isUpdaterProgram(const QString& name) {
    return name.compare(QStringLiteral("Lumora.app"), Qt::CaseInsensitive) == 0;
}

qint64 systemFreeSpace(const QString& path) {
    return FileSystemCalls::freeSpace(path);
}

// The nearest folder on the way to the file that exists: where a missing folder would be created.
FileItem nearestFolder(const QString& relativeName, const FileItem& base) {
    FileItem at = base;
    const qsizetype last = relativeName.lastIndexOf(u'\\');
    if (last < 0)
        return at;
    for (const QStringView part : QStringView(relativeName).left(last).tokenize(u'\\')) {
        bool exists = false;
        // What the entry is comes with the folder's cached listing (a link as what it leads to).
        FileItem::Shape shape;
        const FileItem child = at.child(part.toString(), &exists, &shape);
        if (!exists || shape.kind != FileItem::Kind::Folder)
            break;
        at = child;
    }
    return at;
}

} // namespace

InstallPreflight::InstallPreflight(LumoraPreferences* prefs, const FileItem& game, const FileItem& program)
    : freeSpace(systemFreeSpace)
    , m_prefs(prefs)
    , m_game(game)
    , m_program(program) {}

QString InstallPreflight::size(qint64 bytes) {
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 kB").arg(QString::number(double(bytes) / 1024.0, 'f', 1));
    return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1));
}

QString InstallPreflight::check(const LumoraFileList& files) const {
    FolderListingCache::Scope listings;
    // Where each file goes: the nearest folder on its way that exists, once per folder of the list.
    // The files of a folder mostly follow each other: one like the file before it goes where that did.
    QHash<QString, FileItem> nearest;
    QList<Target> targets;
    targets.reserve(files.size());
    QStringView previousFolder;
    bool previousUpdater = false;
    for (const LumoraFilePtr& f : files) {
        if (!f || !f->install)
            continue;
        const bool updater = isUpdaterProgram(f->fileName);
        const QStringView folderName =
            QStringView(f->fileName).left(std::max<qsizetype>(0, f->fileName.lastIndexOf(u'\\')));
        if (!targets.isEmpty() && updater == previousUpdater && folderName == previousFolder) {
            targets.append({f.get(), targets.constLast().folder});
            continue;
        }
        previousFolder = folderName;
        previousUpdater = updater;
        QString folder = updater ? QStringLiteral("program:") : QStringLiteral("game:");
        folder += folderName;
        auto it = nearest.find(folder);
        if (it == nearest.end())
            it = nearest.insert(folder, nearestFolder(f->fileName, updater ? m_program : m_game));
        targets.append({f.get(), *it});
    }
    for (const QString& problem : {spaceProblem(targets), accessProblem(targets), runningProblem()}) {
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

QString InstallPreflight::spaceProblem(const QList<Target>& targets) const {
    // Every new file is written whole beside the copy it replaces, which stays until the update is whole.
    // Room is asked with a margin for the folders and the file system's own blocks (4 kB a file), on each
    // file system the files go to (a linked addon folder may lie on another disk).
    struct Need {
        QString where;
        qint64 bytes = 0;
    };
    auto deviceOf = [](const QString& path) {
        return FileSystemCalls::volumeOf(path);
    };
    QHash<quint64, Need> needs;
    // Most files share their folder with others: each folder is looked at once.
    QHash<QString, quint64> deviceOfFolder;
    // A file system is named by the game's or the program's folder where it holds one of them.
    for (const FileItem& root : {m_program, m_game})
        needs.insert(deviceOf(root.absolutePath()), {root.absolutePath(), 0});
    QList<quint64> order;
    qint64 downloadBytes = 0;
    const FileItem* previous = nullptr;
    Need* adding = nullptr;
    for (const Target& t : targets) {
        if (!previous || t.folder != *previous) {
            const QString path = t.folder.absolutePath();
            auto known = deviceOfFolder.constFind(path);
            if (known == deviceOfFolder.cend())
                known = deviceOfFolder.insert(path, deviceOf(path));
            const quint64 device = known.value();
            if (!needs.contains(device))
                needs.insert(device, {path, 0});
            if (!order.contains(device))
                order.append(device);
            // No entry is added while the next files share this one's folder.
            adding = &needs[device];
            previous = &t.folder;
        }
        adding->bytes += qint64(std::max(0, t.file->fileSize)) + 4096;
        downloadBytes += qint64(std::max(0, t.file->CompressedSize));
    }
    // A download too large for memory is kept in the game folder while it arrives and is installed.
    const bool spilled = downloadBytes > DownloadLimits::fromPreferences(m_prefs).maxInMemory;
    const quint64 gameDevice = deviceOf(m_game.absolutePath());
    if (spilled) {
        needs[gameDevice].bytes += downloadBytes;
        if (!order.contains(gameDevice))
            order.append(gameDevice);
    }
    for (const quint64 device : std::as_const(order)) {
        const Need& need = needs[device];
        const qint64 free = freeSpace ? freeSpace(need.where) : -1;
        if (free < 0 || free >= need.bytes)
            continue;
        return QStringLiteral("There is not enough free space for the update in %1: it needs %2 for the new "
                              "files%5, and %3 is free. Free at least %4 on that disk, then patch again.")
            .arg(need.where, size(need.bytes), size(free), size(need.bytes - free),
                 spilled && device == gameDevice ? QStringLiteral(" and the download") : QString());
    }
    return {};
}

QString InstallPreflight::accessProblem(const QList<Target>& targets) const {
    QSet<QString> looked;
    const FileItem* previous = nullptr;
    for (const Target& t : targets) {
        if (previous && t.folder == *previous)
            continue;
        previous = &t.folder;
        const QString path = t.folder.absolutePath();
        if (looked.contains(path))
            continue;
        looked.insert(path);
        QString why;
        if (!FileSystemCalls::mayWriteIn(path, &why)) {
            return QStringLiteral("The update cannot write in the folder %1 (%2), where %3 goes. Give your user "
                                  "write access to it (or mount its disk writable), then patch again.")
                .arg(path, why, t.file->fileName);
        }
    }
    return {};
}

bool InstallPreflight::insideGame(const QString& path) const {
    if (path.isEmpty())
        return false;
    const QString game = QFileInfo(m_game.absolutePath()).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString candidate = canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
    // The game folder ignores case, and so does the comparison.
    return !game.isEmpty() && candidate.startsWith(game + u'/', Qt::CaseInsensitive);
}

QString InstallPreflight::gameProgramOf(const RunningPrograms::Program& program) const {
    for (const QString& path : program.paths) {
        if (insideGame(path))
            return path;
    }
    // A process whose program cannot be seen (elevated, or another user's) counts by the game's own names.
    for (const char* name :
         {"Wow.exe", "WowClassic.exe", "WowB.exe", "WowT.exe", "WowClassicB.exe", "WowClassicT.exe"}) {
        if (program.nameOnly.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return program.nameOnly;
    }
    return {};
}

QString InstallPreflight::runningProblem() const {
    for (const RunningPrograms::Program& running : RunningPrograms::others(processRoot)) {
        const QString program = gameProgramOf(running);
        if (!program.isEmpty()) {
            return QStringLiteral("The game is running from this game folder (%1, process %2). Quit the game, "
                                  "then patch again.")
                .arg(QDir::toNativeSeparators(program), running.id);
        }
    }
    return {};
}
