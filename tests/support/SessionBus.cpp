/*
 * Starts a dbus-daemon process and learns its address from what it prints. start() has to succeed
 * before address() is of use; the destructor ends the process.
 */
#include "support/SessionBus.h"

#include <QStandardPaths>

SessionBus::SessionBus() = default;

SessionBus::~SessionBus() {
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        // Asks politely first and kills the daemon only if it is still running after five seconds.
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished();
        }
    }
}

bool SessionBus::start() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        m_problem = QStringLiteral("dbus-daemon is not installed (apt-get install dbus)");
        return false;
    }
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProgram(program);
    // Without forking, the daemon stays the process that m_daemon controls; the 1 sends the
    // address to standard output.
    m_daemon->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                            QStringLiteral("--print-address=1")});
    m_daemon->start();
    if (!m_daemon->waitForStarted(5000)) {
        m_problem = QStringLiteral("dbus-daemon did not start: ") + m_daemon->errorString();
        return false;
    }
    QByteArray line;
    // The address may arrive in pieces, so reading goes on until a line end, or until nothing more
    // comes.
    while (!line.contains('\n') && m_daemon->waitForReadyRead(5000))
        line += m_daemon->readAllStandardOutput();
    m_address = QString::fromUtf8(line).trimmed();
    if (m_address.isEmpty()) {
        m_problem = QStringLiteral("dbus-daemon printed no address: ") +
                    QString::fromLocal8Bit(m_daemon->readAllStandardError());
        return false;
    }
    return true;
}
