/*
 * Keeps a game folder to one holder at a time through a locked file in the data folder, named by a
 * hash of the game folder's canonical path. tryLock opens and locks that file, keeps the handle
 * and writes a description of the holder into it, which a refused instance reads back for its
 * message. The object holds at most one lock, released by unlock, by the destructor or by asking
 * for another folder.
 */
#include "platform/GameFolderLock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "platform/PlatformServices.h"

namespace {

// Two names of one folder (a link, "..") share its lock.
QString canonicalPath(const FileItem& folder) {
    // The canonical path is empty when the folder does not exist; the absolute path then stands
    // in, with links unresolved.
    const QString canonical = QFileInfo(folder.absolutePath()).canonicalFilePath();
    return canonical.isEmpty() ? folder.absolutePath() : canonical;
}

// The last holder as it wrote itself into the file: its process, its activity and since when, a line each.
QString holderOf(const QString& lockFile) {
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An empty or half-written file has fewer than three lines and yields no holder, so the
    // message in tryLock leaves out the parenthesis.
    const QStringList lines = QString::fromUtf8(file.read(4096)).split(u'\n');
    if (lines.size() < 3 || lines.at(0).isEmpty())
        return {};
    return QStringLiteral("process %1, %2 since %3").arg(lines.at(0), lines.at(1), lines.at(2));
}

} // namespace

GameFolderLock::~GameFolderLock() {
    unlock();
}

// The hash turns a path of any length into 40 hex digits without slashes, fit for a file name.
// Every instance must derive the same key, or they would lock different files.
QString GameFolderLock::folderKey(const FileItem& gameFolder) {
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalPath(gameFolder).toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString GameFolderLock::lockFilePath(const QString& dataFolder, const FileItem& gameFolder) {
    return dataFolder + QStringLiteral("/Locks/") + folderKey(gameFolder) + QStringLiteral(".lock");
}

GameFolderLock::Result GameFolderLock::tryLock(const FileItem& gameFolder, const QString& activity) {
    m_why.clear();
    const QString path = gameFolder ? lockFilePath(m_platform->dataFolder(), gameFolder) : QString();
    // Letting go to take it again would leave a moment in which a second instance could take it.
    if (isLocked() && path == m_path) {
        describeHolder(gameFolder, activity);
        return Result::Locked;
    }
    // The lock on another folder goes first, so a failure below leaves nothing locked rather than
    // the earlier folder.
    unlock();
    if (!gameFolder) {
        m_why = QStringLiteral("There is no game folder to lock.");
        return Result::Unavailable;
    }
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        m_why = QStringLiteral("The folder \"%1\" for the lock of the game folder \"%2\" could not be created.")
                    .arg(folder, gameFolder.absolutePath());
        return Result::Unavailable;
    }
    const Attempt attempt = openLocked(path);
    if (!attempt.openFailure.isEmpty()) {
        m_why = QStringLiteral("The lock file \"%1\" of the game folder \"%2\" could not be opened: %3.")
                    .arg(path, gameFolder.absolutePath(), attempt.openFailure);
        return Result::Unavailable;
    }
    if (attempt.heldElsewhere) {
        const QString holder = holderOf(path);
        m_why =
            QStringLiteral("The game folder \"%1\" is in use by another Lumora Patcher%2. Wait until it has "
                           "finished, then try again.")
                .arg(gameFolder.absolutePath(), holder.isEmpty() ? QString() : QStringLiteral(" (") + holder + u')');
        return Result::HeldElsewhere;
    }
    if (!attempt.lockFailure.isEmpty()) {
        m_why = QStringLiteral("The lock file \"%1\" of the game folder \"%2\" could not be locked: %3.")
                    .arg(path, gameFolder.absolutePath(), attempt.lockFailure);
        return Result::Unavailable;
    }
    // From here on this object owns the handle, and unlock has to close it.
    m_fd = attempt.handle;
    m_path = path;
    describeHolder(gameFolder, activity);
    return Result::Locked;
}

// The first three lines must stay in the order holderOf reads them, and the activity must be a
// single line, or the time would shift out of place.
void GameFolderLock::describeHolder(const FileItem& gameFolder, const QString& activity) const {
    // Who holds it, for a second instance to tell its user; the lock itself is the system's, not this text.
    const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n' + activity.toUtf8() + '\n' +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() +
                              '\n' + canonicalPath(gameFolder).toUtf8() + '\n';
    writeHolder(m_fd, holder);
}

// A negative handle means nothing is held, so repeated calls do nothing. The file is not deleted
// here: its text may outlive the lock and does not prove that anyone holds it.
void GameFolderLock::unlock() {
    if (m_fd < 0)
        return;
    close(m_fd);
    m_fd = -1;
    m_path.clear();
}
