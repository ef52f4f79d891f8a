#pragma once

#include <QByteArray>
#include <QString>

/// Salted password hashes for the server's accounts file, one account a line:
///
///     USER:pbkdf2-sha256:ITERATIONS:SALT_HEX:HASH_HEX
///
/// PBKDF2-HMAC-SHA256 through OpenSSL; passwords are never kept in the clear.
class PasswordHash {
public:
    struct Account {
        QString user;
        int iterations = 0;
        QByteArray salt;
        QByteArray hash;
    };

    static constexpr int kDefaultIterations = 200000;

    /// A new accounts-file line (without line end) with a random salt; empty when the user name is not
    /// allowed (empty, holding ":" or control characters) or the iteration count is out of range.
    static QByteArray makeLine(const QString& user, const QByteArray& password, int iterations = kDefaultIterations);
    static bool parseLine(const QByteArray& line, Account* account);
    static bool verify(const Account& account, const QByteArray& password);
    static bool isValidUserName(const QString& user);
    static QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations);
};
