/*
 * Builds a private D-Bus session in a temporary folder, with a real keyring daemon, a secret
 * service that never answers, or neither. The constructor makes the folders, starts the bus and
 * then the keyring; the order matters because the keyring and dbus-send find the bus through
 * m_address, which environment() hands to every child process. Failures in these steps are not
 * thrown but described in m_error. The destructor ends the processes, the bus last.
 */
#include "KeyringSession.h"

#include <csignal>
#include <sys/types.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

namespace {

// A short write counts as failure. Empty permissions mean that the file keeps the ones it was
// created with.
bool writeFile(const QString& path, const QByteArray& contents, QFileDevice::Permissions permissions = {}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return false;
    file.close();
    return permissions == QFileDevice::Permissions() || file.setPermissions(permissions);
}

// Asks politely first and kills after three seconds, so one process can hold up the teardown for
// about six seconds at most. The second wait lets QProcess see the end before it is destroyed.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

KeyringSession::KeyringSession(SecretService service) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QDir().mkpath(m_dir.path() + QStringLiteral("/data"));
    QDir().mkpath(m_dir.path() + QStringLiteral("/home"));
    QDir().mkpath(m_dir.path() + QStringLiteral("/runtime"));
    // A runtime folder is expected to be open to its owner alone, and programs may refuse one with
    // wider permissions.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!startBus(service == SecretService::NeverAnswers))
        return;
    // Clearing the address marks the session as unusable, though the bus itself runs on until the
    // destructor.
    if (service == SecretService::Keyring && !startKeyring())
        m_address.clear();
}

KeyringSession::~KeyringSession() {
    stop(m_keyring);
    // The never-answering service was started by the bus; it leaves its process id behind.
    QFile pidFile(m_dir.path() + QStringLiteral("/stuck.pid"));
    if (pidFile.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const qint64 pid = pidFile.readAll().trimmed().toLongLong(&ok);
        // An empty or garbled file fails to parse. Ids below 2 are left out because kill() treats
        // 0 and -1 as whole groups of processes and 1 is init.
        if (ok && pid > 1)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    stop(m_bus);
}

// Starts from the real environment and redirects the bus, home and XDG folders, so children stay
// away from the user's own keyring and files. While the bus is being started the address is still
// empty.
QProcessEnvironment KeyringSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("HOME"), m_dir.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/home/.config"));
    // Without a display no child can open a password prompt on the desktop of whoever runs the
    // tests.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

bool KeyringSession::startBus(bool withActivation) {
    const QString dir = m_dir.path();
    QByteArray services;
    if (withActivation) {
        // A secret service whose process starts but never takes its name: calls to it stay unanswered.
        QDir().mkpath(dir + QStringLiteral("/services"));
        const QString script = dir + QStringLiteral("/stuck-secrets.sh");
        // exec keeps the process id, so the number the shell writes is also that of the sleep, and
        // the destructor can end it.
        const QByteArray body = "#!/bin/sh\necho $$ > '" + dir.toUtf8() + "/stuck.pid'\nexec sleep 600\n";
        if (!writeFile(script, body, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
            !writeFile(dir + QStringLiteral("/services/org.freedesktop.secrets.service"),
                       "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=" + script.toUtf8() + "\n")) {
            m_error = QStringLiteral("cannot write the service files");
            return false;
        }
        // The limit is in milliseconds: 600000 is 600 seconds, as long as the script sleeps. With
        // a short limit the bus would answer callers with an error instead of leaving them
        // waiting.
        services = "  <servicedir>" + dir.toUtf8() +
                   "/services</servicedir>\n"
                   "  <limit name=\"service_start_timeout\">600000</limit>\n";
    }
    // With unix:dir the daemon picks the socket's name inside the folder itself, so the address is
    // known only once it prints it.
    const QByteArray config = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>session</type>\n"
                              "  <listen>unix:dir=" +
                              dir.toUtf8() +
                              "</listen>\n"
                              "  <auth>EXTERNAL</auth>\n" +
                              services +
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n";
    const QString configPath = dir + QStringLiteral("/bus.conf");
    if (!writeFile(configPath, config)) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    m_bus.setProcessEnvironment(environment());
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    // --nofork keeps the daemon a direct child that stop() can reach; --print-address=1 writes the
    // address to standard output, which the separate channels keep free of error messages.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configPath,
                                                QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_bus.errorString();
        return false;
    }
    const QDeadlineTimer deadline(5000);
    // Ends on a full line, after five seconds, or when the daemon exits; in the last two cases the
    // address normally stays empty and is reported below.
    while (!m_bus.canReadLine() && !deadline.hasExpired() && m_bus.state() == QProcess::Running)
        m_bus.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    return true;
}

bool KeyringSession::startKeyring() {
    m_keyring.setProcessEnvironment(environment());
    // --unlock makes the daemon read the password from standard input, and --foreground keeps it a
    // child of this process.
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                                             QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(5000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring.errorString();
        return false;
    }
    m_keyring.write("keyring-test-password");
    m_keyring.waitForBytesWritten(5000);
    m_keyring.closeWriteChannel(); // the password ends at the end of input
    // A started process is not yet a ready service; calls make sense only once it owns its name on
    // the bus.
    if (!waitForName(QStringLiteral("org.freedesktop.secrets"))) {
        m_error = QStringLiteral("the keyring did not appear on the bus: ") +
                  QString::fromUtf8(m_keyring.readAllStandardError());
        return false;
    }
    return true;
}

// Returns an empty string for a failed start, a timeout or an error reply alike. Callers search
// the reply for text, so each of these reads as "no".
QString KeyringSession::dbusSend(const QStringList& arguments) {
    QProcess send;
    send.setProcessEnvironment(environment());
    send.start(QStringLiteral("dbus-send"),
               QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply")} + arguments);
    if (!send.waitForFinished(5000) || send.exitCode() != 0)
        return {};
    return QString::fromUtf8(send.readAllStandardOutput());
}

// Asks every 50 ms for up to ten seconds and gives up early if the keyring dies. The deadline is
// checked between calls, so a slow dbus-send can stretch the wait.
bool KeyringSession::waitForName(const QString& name) {
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_keyring.state() == QProcess::Running) {
        // The question goes to the bus itself, which can answer it before the service exists.
        const QString reply =
            dbusSend({QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                      QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name});
        if (reply.contains(QStringLiteral("boolean true")))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The reply lists the objects that were locked, so finding the collection's path in it confirms
// the lock; a failed call gives an empty reply and false.
bool KeyringSession::lockKeyring() {
    const QString reply =
        dbusSend({QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                  QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                  QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    return reply.contains(QStringLiteral("/org/freedesktop/secrets/collection/login"));
}

// Searches the whole session tree, hidden files included, for the bytes as they stand, such as a
// secret stored in plain text. Files that can't be opened are passed over, so false speaks only
// for the readable ones.
bool KeyringSession::anyFileContains(const QByteArray& bytes) const {
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
            return true;
    }
    return false;
}
