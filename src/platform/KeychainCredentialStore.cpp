#include "platform/KeychainCredentialStore.h"

#include <memory>
#include <utility>

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {

// Jobs started by any store that have not finished yet; only a timed-out job stays counted.
int s_pendingJobs = 0;

struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString text;
};

CredentialStore::Result resultOf(const Outcome& outcome) {
    if (!outcome.finished)
        return CredentialStore::Result::Unavailable;
    switch (outcome.error) {
    case QKeychain::NoError:
        return CredentialStore::Result::Ok;
    case QKeychain::EntryNotFound:
        return CredentialStore::Result::NotFound;
    default:
        // No secret service on the bus, a locked or refused keyring, a broken connection.
        return CredentialStore::Result::Unavailable;
    }
}

QDBusMessage secretServiceCall(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    call.setArguments(arguments);
    return call;
}

// True when the secret service's default collection, where the entry is written, is locked. A locked
// collection hides its entries from a lookup, so "not found" from it means nothing.
bool defaultCollectionLocked(std::chrono::milliseconds timeout) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const int ms = static_cast<int>(timeout.count());
    const QDBusMessage alias = bus.call(secretServiceCall(QStringLiteral("/org/freedesktop/secrets"),
                                                          QStringLiteral("org.freedesktop.Secret.Service"),
                                                          QStringLiteral("ReadAlias"), {QStringLiteral("default")}),
                                        QDBus::Block, ms);
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty())
        return false;
    const QString collection = qvariant_cast<QDBusObjectPath>(alias.arguments().constFirst()).path();
    if (collection.isEmpty() || collection == QStringLiteral("/"))
        return false;
    const QDBusMessage locked =
        bus.call(secretServiceCall(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                   {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")}),
                 QDBus::Block, ms);
    if (locked.type() != QDBusMessage::ReplyMessage || locked.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(locked.arguments().constFirst()).variant().toBool();
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_key(QStringLiteral("UploadPassword"))
    , m_timeout(timeout) {}

bool KeychainCredentialStore::sessionBusAvailable() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // The bus of a systemd user session, which the bus libraries find on their own without launching one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    const QFileInfo socket(runtime + QStringLiteral("/bus"));
    return socket.exists() && !socket.isDir() && !socket.isFile();
}

bool KeychainCredentialStore::jobStillPending() {
    return s_pendingJobs > 0;
}

KeychainCredentialStore::Result KeychainCredentialStore::run(QKeychain::Job* job, QString* text) {
    if (!QCoreApplication::instance() || !sessionBusAvailable() || jobStillPending()) {
        delete job; // never started, so nothing refers to it yet
        return Result::Unavailable;
    }
    job->setKey(m_key);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);

    // A job that times out is left to finish (and delete itself) later: the keychain backend still holds
    // a pointer to it, so deleting it here would leave that dangling.
    ++s_pendingJobs;
    auto counted = std::make_shared<bool>(true);
    auto release = [counted] {
        if (std::exchange(*counted, false))
            --s_pendingJobs;
    };
    QObject::connect(job, &QKeychain::Job::finished, QCoreApplication::instance(), release);
    QObject::connect(job, &QObject::destroyed, QCoreApplication::instance(), release); // gone unfinished

    Outcome outcome;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job* done) {
        outcome.finished = true;
        outcome.error = done->error();
        if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome.text = reading->textData();
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(m_timeout);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (text)
        *text = outcome.text;
    return resultOf(outcome);
}

KeychainCredentialStore::Result KeychainCredentialStore::read(QString* secret) {
    const Result result = run(new QKeychain::ReadPasswordJob(m_service), secret);
    if (result == Result::NotFound && defaultCollectionLocked(m_timeout))
        return Result::Unavailable;
    return result;
}

KeychainCredentialStore::Result KeychainCredentialStore::writePassword(const QString& secret) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setTextData(secret);
    const Result written = run(job, nullptr);
    if (written != Result::Ok)
        return written;
    // A keyring can accept an entry it will not give back (a locked default collection): only a secret
    // that reads back is stored.
    QString stored;
    return read(&stored) == Result::Ok && stored == secret ? Result::Ok : Result::Unavailable;
}

KeychainCredentialStore::Result KeychainCredentialStore::readPassword(QString* secret) {
    QString text;
    const Result result = read(&text);
    if (result == Result::Ok && secret)
        *secret = text;
    return result;
}

KeychainCredentialStore::Result KeychainCredentialStore::deletePassword() {
    QString ignored;
    const Result before = read(&ignored);
    if (before == Result::Unavailable)
        return before;
    // The keychain answers success whether or not there was an entry: the reads around the removal tell.
    const Result removed = run(new QKeychain::DeletePasswordJob(m_service), nullptr);
    if (removed == Result::Unavailable)
        return removed;
    if (read(&ignored) != Result::NotFound)
        return Result::Unavailable;
    return before == Result::Ok ? Result::Ok : Result::NotFound;
}
