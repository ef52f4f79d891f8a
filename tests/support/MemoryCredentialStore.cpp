/*
 * Keeps one optional secret and checks the availability flag first in each operation, so an
 * unavailable store neither changes the secret nor counts a write.
 */
#include "support/MemoryCredentialStore.h"

CredentialStore::Result MemoryCredentialStore::writePassword(const QString& newSecret) {
    if (!available)
        return Result::Unavailable;
    secret = newSecret;
    ++writes;
    return Result::Ok;
}

CredentialStore::Result MemoryCredentialStore::readPassword(QString* out) {
    if (!available)
        return Result::Unavailable;
    // A stored empty text still counts as found.
    if (!secret)
        return Result::NotFound;
    if (out)
        *out = *secret;
    return Result::Ok;
}

CredentialStore::Result MemoryCredentialStore::deletePassword() {
    if (!available)
        return Result::Unavailable;
    secret.reset();
    return Result::Ok;
}
