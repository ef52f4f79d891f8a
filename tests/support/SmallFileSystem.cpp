#include "support/SmallFileSystem.h"

#include <QProcess>

namespace {

bool runMount(const QStringList& arguments, QString* error) {
    QProcess process;
    process.start(QStringLiteral("mount"), arguments);
    if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return false;
}

} // namespace

SmallFileSystem::SmallFileSystem(const QString& size) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_mounted = runMount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                          QStringLiteral("size=") + size, QStringLiteral("tmpfs"), m_dir.path()},
                         &m_error);
}

SmallFileSystem::~SmallFileSystem() {
    if (!m_mounted)
        return;
    QProcess umount;
    umount.start(QStringLiteral("umount"), {m_dir.path()});
    if (!umount.waitForFinished(10000) || umount.exitCode() != 0) {
        QProcess lazy;
        lazy.start(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
        lazy.waitForFinished(10000);
    }
}

bool SmallFileSystem::remount(const QString& options) {
    return m_mounted && runMount({QStringLiteral("-o"), QStringLiteral("remount,") + options, m_dir.path()}, nullptr);
}
