#include "platform/KeychainCredentialStore.h"

#include <memory>
#include <utility>

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/SecretStoreState.h"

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

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_key(QStringLiteral("UploadPassword"))
    , m_timeout(timeout) {}

bool KeychainCredentialStore::sessionBusAvailable() {
    return SecretStoreState::reachable();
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
    if (result == Result::NotFound && SecretStoreState::entriesHidden(m_timeout))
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
