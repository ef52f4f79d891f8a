/*
 * Keeps the login accounts in memory, keyed by case-folded user name, and refreshes them from the
 * file on lookup. load() and find() take the mutex and share loadLocked(), which must run with it
 * held. The time and size noted at the last attempt tell find() whether to read the file again.
 */
#include "AccountBook.h"

#include <QFile>
#include <QFileInfo>

#include "ServerLog.h"

AccountBook::AccountBook(QString path)
    : m_path(std::move(path)) {}

bool AccountBook::load(QString* error) {
    QMutexLocker locker(&m_mutex);
    return loadLocked(error);
}

bool AccountBook::loadLocked(QString* error) {
    m_accounts.clear();
    if (m_path.isEmpty())
        return true;
    QFile file(m_path);
    const QFileInfo info(m_path);
    // Noted before the file is read: a change made during the reading then differs from these
    // values, and the next find() loads again. A failed attempt notes them too, so a bad file is
    // not read again until it changes.
    m_modified = info.lastModified();
    m_size = info.size();
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the accounts file %1: %2").arg(m_path, file.errorString());
        return false;
    }
    if (file.size() > (16 << 20)) {
        if (error)
            *error = QStringLiteral("the accounts file %1 is too large").arg(m_path);
        return false;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        PasswordHash::Account account;
        if (!PasswordHash::parseLine(line, &account)) {
            if (error)
                *error = QStringLiteral("%1: line %2 is not an account line").arg(m_path, QString::number(lineNumber));
            m_accounts.clear();
            return false;
        }
        // Names that differ only in case share a key, and the later line replaces the earlier.
        m_accounts.insert(account.user.toCaseFolded(), account);
    }
    return true;
}

std::optional<PasswordHash::Account> AccountBook::find(const QString& user) {
    QMutexLocker locker(&m_mutex);
    if (!m_path.isEmpty()) {
        const QFileInfo info(m_path);
        if (info.lastModified() != m_modified || info.size() != m_size) {
            QString error;
            if (!loadLocked(&error))
                ServerLog::line(QStringLiteral("accounts not reloaded: ") + error);
        }
    }
    const auto it = m_accounts.constFind(user.toCaseFolded());
    if (it == m_accounts.constEnd())
        return std::nullopt;
    return *it;
}
