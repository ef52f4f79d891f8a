/*
 * Drives the publisher and the server as child processes around one temporary directory that holds
 * the store, the accounts file and the server log. Publishing and adding an account each run a
 * tool to its end, while starting keeps a process alive and reads its port from the line it
 * prints. Accounts have to be added before the start, because the accounts file is passed only if
 * it exists by then. Failures of these steps leave their reason in one shared text, which later
 * calls overwrite.
 */
#include "support/ReferenceServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {
constexpr int kStartTimeoutMs = 15000;
// Publishing the benchmarks' trees of 60,000 files takes over a minute on a busy machine.
constexpr int kPublishTimeoutMs = 600000;
} // namespace

ReferenceServer::ReferenceServer() = default;

ReferenceServer::~ReferenceServer() {
    stop();
}

QString ReferenceServer::toolPath(const QString& name) {
    QString binaryDir = qEnvironmentVariable("LUMORA_BINARY_DIR");
#ifdef LUMORA_BINARY_DIR
    if (binaryDir.isEmpty())
        binaryDir = QStringLiteral(LUMORA_BINARY_DIR);
#endif
    return binaryDir + QStringLiteral("/tools/") + name;
}

// Blocks until the tool ends or the time is up. A tool that cannot start, is killed at the timeout
// or crashes gives -1, so a result of 0 or more is a real exit code.
int ReferenceServer::runTool(const QString& name, const QStringList& args, QByteArray* out, QByteArray* err,
                             const QByteArray& input, int timeoutMs) {
    QProcess process;
    process.start(toolPath(name), args);
    if (!process.waitForStarted(10000)) {
        if (err)
            *err = "cannot start " + toolPath(name).toUtf8() + ": " + process.errorString().toUtf8();
        return -1;
    }
    if (!input.isEmpty())
        process.write(input);
    // Closing the channel gives the tool an end of file once the input is written; a tool that
    // reads its input to the end would otherwise wait until the timeout.
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(timeoutMs);
    if (!ended) {
        process.kill();
        // Waits for the killed process to be gone; what it printed before that is still collected
        // below.
        process.waitForFinished();
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    if (!ended || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

bool ReferenceServer::publish(int number, const QString& name, const QString& sourceDir, const QStringList& extraArgs) {
    QStringList args{QStringLiteral("--store"), storePath(), QStringLiteral("--number"), QString::number(number)};
    if (!name.isEmpty())
        args << QStringLiteral("--name") << name;
    args << extraArgs << sourceDir;
    QByteArray out;
    QByteArray err;
    const int rc = runTool(QStringLiteral("lumora-publish"), args, &out, &err, {}, kPublishTimeoutMs);
    // A tool that cannot start also gives -1 but puts a reason in err, so only a silent -1 gets
    // the timeout text, here with 600 s.
    m_lastOutput = rc == -1 && out.isEmpty() && err.isEmpty()
                       ? QStringLiteral("lumora-publish did not end within %1 s").arg(kPublishTimeoutMs / 1000)
                       : QString::fromUtf8(out + err);
    return rc == 0;
}

bool ReferenceServer::publish(int number, const QString& name, const QMap<QString, QByteArray>& files,
                              const QStringList& extraArgs) {
    // The counter gives each call a folder of its own (tree-1, tree-2), so files left by a call
    // that failed halfway cannot slip into a later publish.
    const QString tree = m_dir.path() + QStringLiteral("/tree-%1").arg(++m_trees);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QString relative = it.key();
        relative.replace(u'\\', u'/');
        const QString path = tree + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A short write counts as a failure too, so a truncated tree is not published.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size()) {
            m_lastOutput = QStringLiteral("cannot write ") + path;
            return false;
        }
    }
    const bool ok = publish(number, name, tree, extraArgs);
    QDir(tree).removeRecursively();
    return ok;
}

bool ReferenceServer::addAccount(const QString& user, const QByteArray& password) {
    QByteArray line;
    QByteArray err;
    // The password goes in as a line on standard input and the finished account line comes back on
    // standard output.
    const int rc =
        runTool(QStringLiteral("lumora-server"),
                {QStringLiteral("--hash-password"), user, QStringLiteral("--iterations"), QStringLiteral("1000")},
                &line, &err, password + '\n');
    QFile file(accountsPath());
    // The file is opened only after the hash succeeded, so a failed first call creates no empty
    // accounts file for start() to pass on. Appending keeps the accounts added earlier.
    if (rc != 0 || !file.open(QIODevice::Append) || file.write(line) != line.size()) {
        m_lastOutput = QStringLiteral("cannot add the account: ") + QString::fromUtf8(err);
        return false;
    }
    return true;
}

bool ReferenceServer::start(const QStringList& extraArgs) {
    // One object runs at most one server, so a second start replaces the first. The store and the
    // log carry over.
    stop();
    m_server = std::make_unique<QProcess>();
    // The log goes to a file: a pipe nobody reads while a test blocks on a socket would stall the server.
    m_server->setStandardErrorFile(m_dir.path() + QStringLiteral("/server.log"), QIODevice::Append);
    // Port 0 lets the system pick a free port, so test programs running side by side do not
    // collide; the real port is read from the output below.
    QStringList args{QStringLiteral("--store"), storePath(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    if (QFileInfo::exists(accountsPath()) && !extraArgs.contains(QStringLiteral("--accounts")))
        args << QStringLiteral("--accounts") << accountsPath();
    args << extraArgs;
    m_server->start(toolPath(QStringLiteral("lumora-server")), args);
    if (!m_server->waitForStarted(10000)) {
        m_lastOutput = QStringLiteral("cannot start lumora-server: ") + m_server->errorString();
        m_server.reset();
        return false;
    }
    QByteArray out;
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // Reads in slices of at most 100 ms until a whole line is there, the time is up or the server
    // has exited, so an early exit does not cost the full 15 seconds.
    while (!out.contains('\n') && !deadline.hasExpired() && m_server->state() == QProcess::Running) {
        m_server->waitForReadyRead(100);
        out += m_server->readAllStandardOutput();
    }
    // Picks up what arrived between the last read and the end of the loop, such as the last words
    // of a server that exited.
    out += m_server->readAllStandardOutput();
    const QByteArray prefix = "listening on ";
    const qsizetype colon = out.lastIndexOf(':');
    bool ok = out.startsWith(prefix) && out.endsWith('\n') && colon > 0;
    const uint port = ok ? out.mid(colon + 1).trimmed().toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535) {
        // Gives a failing server a second to finish its log before the log is quoted in the error.
        m_server->waitForFinished(1000);
        m_lastOutput = QStringLiteral("lumora-server did not start: ") + QString::fromUtf8(out) + serverLog();
        stop();
        return false;
    }
    m_port = static_cast<quint16>(port);
    return true;
}

void ReferenceServer::stop() {
    if (!m_server)
        return;
    if (m_server->state() != QProcess::NotRunning) {
        // The polite request comes first so that the server can end in its own way; after 5
        // seconds it is killed.
        m_server->terminate();
        if (!m_server->waitForFinished(5000)) {
            m_server->kill();
            m_server->waitForFinished(5000);
        }
    }
    m_server.reset();
    m_port = 0;
}

qint64 ReferenceServer::processId() const {
    return m_server ? m_server->processId() : 0;
}

bool ReferenceServer::isRunning() const {
    return m_server && m_server->state() == QProcess::Running;
}

bool ReferenceServer::waitForLog(const QString& text, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The log is searched before the deadline is checked, so even a timeout of 0 looks once.
        // Lines from earlier starts of this object match as well.
        if (serverLog().contains(text))
            return true;
        if (deadline.hasExpired())
            return false;
        // Sockets living in the calling thread need their events to close, and a session they hold
        // open would not be logged until then.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

QStringList ReferenceServer::uploadFiles() const {
    QStringList paths;
    const QDir dir(uploadsPath());
    for (const QString& name : dir.entryList({QStringLiteral("*.upload")}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

QString ReferenceServer::serverLog() const {
    QFile file(m_dir.path() + QStringLiteral("/server.log"));
    // Before the first start there is no log file, which reads as an empty log.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
