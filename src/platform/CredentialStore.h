#pragma once

#include <QString>

/// The system's credential store, holding the one secret of this program: the upload password.
class CredentialStore {
public:
    enum class Result { Ok, NotFound, Unavailable };

    virtual ~CredentialStore() = default;
    virtual Result writePassword(const QString& secret) = 0;
    virtual Result readPassword(QString* secret) = 0;
    virtual Result deletePassword() = 0;
};
