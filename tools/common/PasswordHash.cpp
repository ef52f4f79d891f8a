/*
 * Creates, parses and checks the lines of the accounts file. makeLine draws a random salt and
 * derives a hash from the password; parseLine turns such a line back into an account; verify
 * repeats the derivation with the stored salt and iteration count and compares the results. The
 * name rule and the iteration limit are shared by makeLine and parseLine, so a line that can be
 * made can also be read.
 */
#include "PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QList>

#include "DistributionStore.h"

namespace {
constexpr int kHashBytes = 32;
constexpr int kSaltBytes = 16;
constexpr int kMaxIterations = 100000000;
} // namespace

// A colon would add a field to the line and a line feed would split it, so neither may occur in a
// name. The length limit counts UTF-16 units, not bytes.
bool PasswordHash::isValidUserName(const QString& user) {
    return !user.isEmpty() && user.size() <= 256 && !user.contains(u':') &&
           !DistributionStore::hasControlCharacters(user);
}

// The same password, salt and iteration count give the same 32 bytes. An empty result means that
// OpenSSL failed.
QByteArray PasswordHash::derive(const QByteArray& password, const QByteArray& salt, int iterations) {
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}

QByteArray PasswordHash::makeLine(const QString& user, const QByteArray& password, int iterations) {
    if (!isValidUserName(user) || iterations < 1 || iterations > kMaxIterations)
        return {};
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        return {};
    const QByteArray hash = derive(password, salt, iterations);
    if (hash.isEmpty())
        return {};
    return user.toUtf8() + ":pbkdf2-sha256:" + QByteArray::number(iterations) + ':' + salt.toHex() + ':' + hash.toHex();
}

bool PasswordHash::parseLine(const QByteArray& line, Account* account) {
    const QList<QByteArray> parts = line.split(':');
    if (parts.size() != 5 || parts[1] != "pbkdf2-sha256")
        return false;
    Account result;
    result.user = QString::fromUtf8(parts[0]);
    bool ok = false;
    result.iterations = parts[2].toInt(&ok);
    if (!ok || result.iterations < 1 || result.iterations > kMaxIterations || !isValidUserName(result.user))
        return false;
    // fromHex skips characters that aren't hexadecimal digits, so the text lengths are compared as
    // well. "12zz" decodes to one byte, but its four characters don't match the expected two.
    result.salt = QByteArray::fromHex(parts[3]);
    result.hash = QByteArray::fromHex(parts[4]);
    if (result.salt.isEmpty() || result.hash.size() != kHashBytes || parts[3].size() != result.salt.size() * 2 ||
        parts[4].size() != kHashBytes * 2)
        return false;
    *account = result;
    return true;
}

// Expects an account filled by parseLine; an empty candidate from a failed derivation then can't
// match its 32-byte hash. CRYPTO_memcmp takes the same time wherever the bytes differ.
bool PasswordHash::verify(const Account& account, const QByteArray& password) {
    const QByteArray candidate = derive(password, account.salt, account.iterations);
    return candidate.size() == account.hash.size() &&
           CRYPTO_memcmp(candidate.constData(), account.hash.constData(), static_cast<size_t>(candidate.size())) == 0;
}
