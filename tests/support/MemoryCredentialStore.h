#pragma once

#include <optional>

#include <QString>

#include "platform/CredentialStore.h"

/// A credential store that keeps the secret in memory, for tests. With available false it answers
/// Unavailable to everything, like a machine without a running keyring.
class MemoryCredentialStore : public CredentialStore {
public:
    Result writePassword(const QString& secret) override;
    Result readPassword(QString* secret) override;
    Result deletePassword() override;

    bool available = true;
    std::optional<QString> secret;
    int writes = 0;
};
