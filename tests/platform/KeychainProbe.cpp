// Runs credential-store operations in a process of its own, so every test meets the keychain with a
// fresh connection to the bus it set up. Arguments: [--timeout=MS] then operations "write=TEXT", "read",
// "delete". One line per operation on standard output: the operation, the result, the milliseconds taken
// and, for a read that found the entry, "=" and the text.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include "platform/KeychainCredentialStore.h"

namespace {

const char* resultName(CredentialStore::Result result) {
    switch (result) {
    case CredentialStore::Result::Ok:
        return "Ok";
    case CredentialStore::Result::NotFound:
        return "NotFound";
    case CredentialStore::Result::Unavailable:
        return "Unavailable";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList operations = app.arguments().mid(1);
    std::chrono::milliseconds timeout = KeychainCredentialStore::defaultTimeout;
    if (!operations.isEmpty() && operations.first().startsWith(QStringLiteral("--timeout=")))
        timeout = std::chrono::milliseconds(operations.takeFirst().mid(10).toInt());
    KeychainCredentialStore store(QStringLiteral("Lumora Patcher Test"), timeout);

    for (const QString& operation : std::as_const(operations)) {
        QElapsedTimer clock;
        clock.start();
        CredentialStore::Result result;
        QString extra;
        if (operation.startsWith(QStringLiteral("write="))) {
            result = store.writePassword(operation.mid(6));
        } else if (operation == QStringLiteral("read")) {
            QString secret = QStringLiteral("untouched");
            result = store.readPassword(&secret);
            if (result == CredentialStore::Result::Ok)
                extra = QStringLiteral(" =") + secret;
            else if (secret != QStringLiteral("untouched"))
                extra = QStringLiteral(" changed");
        } else if (operation == QStringLiteral("delete")) {
            result = store.deletePassword();
        } else {
            std::fprintf(stderr, "unknown operation %s\n", qPrintable(operation));
            return 2;
        }
        const QString name = operation.section(u'=', 0, 0);
        std::printf("%s %s %lld%s\n", qPrintable(name), resultName(result), static_cast<long long>(clock.elapsed()),
                    qPrintable(extra));
        std::fflush(stdout);
    }
    return 0;
}
