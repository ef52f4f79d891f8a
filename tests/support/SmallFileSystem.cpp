/*
 * Runs the system's mount command and keeps its success in a flag, so unmounting and remounting
 * are tried only on a mount this object made.
 */
#include "support/SmallFileSystem.h"

#include <unistd.h>

#include <QDir>
#include <QProcess>

SmallFileSystem::SmallFileSystem(const QString& mountPoint, const QString& size)
    : m_mountPoint(mountPoint) {
    if (::geteuid() != 0) {
        m_whyNot = QStringLiteral("mounting a small file system needs root");
        return;
    }
    QDir().mkpath(mountPoint);
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=") + size, QStringLiteral("tmpfs"), mountPoint});
    // This is also false when the command cannot be started; the reason then ends without a
    // detail.
    m_mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    if (!m_mounted)
        m_whyNot = QStringLiteral("cannot mount a small file system here: ") +
                   QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
}

SmallFileSystem::~SmallFileSystem() {
    // The lazy unmount detaches the folder even while a file on it is still open.
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountPoint});
}

bool SmallFileSystem::remountReadOnly() {
    // The system refuses this while a file there is open for writing, so close such files first.
    return m_mounted && QProcess::execute(QStringLiteral("mount"),
                                          {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_mountPoint}) == 0;
}
