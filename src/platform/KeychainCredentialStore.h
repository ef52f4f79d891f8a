#pragma once

#include <chrono>

#include <QString>

#include "platform/CredentialStore.h"

namespace QKeychain {
class Job;
}

/// The desktop's secret service (through QtKeychain), holding the upload password as one entry.
///
/// Calls are synchronous: each runs its keychain job in a local event loop and gives up after a timeout,
/// so a keyring that waits for an unlock prompt nobody can answer costs a few seconds, never a hang.
/// Without a session bus no job is started at all: the keychain library would otherwise try to launch
/// a bus of its own, and a keyring started that way may wait forever for a password on the screen.
/// The secret is never stored in the clear: the library's plain-text fallback stays off.
class KeychainCredentialStore : public CredentialStore {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{5000};

    explicit KeychainCredentialStore(QString service = QStringLiteral("Lumora Patcher"),
                                     std::chrono::milliseconds timeout = defaultTimeout);

    /// Ok only when the secret reads back as written.
    Result writePassword(const QString& secret) override;
    /// NotFound only when the keyring is open and holds no entry: a locked keyring hides its entries,
    /// so "nothing found" there answers Unavailable.
    Result readPassword(QString* secret) override;
    /// Ok when an entry was removed, NotFound when there was none, Unavailable when the keyring could not
    /// be asked, is locked, or still holds the entry afterwards (the keychain itself answers success
    /// whether or not anything was removed).
    Result deletePassword() override;

    /// True when a session bus is there to talk to (an address in the environment, or the user's bus
    /// socket in the runtime folder).
    static bool sessionBusAvailable();
    /// True while a job of an earlier call that timed out is still waiting for its answer. The keychain
    /// runs one job at a time, so a new one would only queue behind it: calls answer Unavailable at once.
    static bool jobStillPending();

private:
    Result read(QString* secret);
    Result run(QKeychain::Job* job, QString* text);

    QString m_service;
    QString m_key;
    std::chrono::milliseconds m_timeout;
};
