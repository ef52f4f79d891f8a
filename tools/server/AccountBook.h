#pragma once

#include <optional>

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include "common/PasswordHash.h"

/// The accounts the server accepts at login, read from its accounts file (lines made by
/// `lumora-server --hash-password USER`; "#" starts a comment). The file is read again when it changes,
/// so accounts can be added while the server runs. User names are compared without regard to case.
class AccountBook {
public:
    explicit AccountBook(QString path);

    bool load(QString* error);
    std::optional<PasswordHash::Account> find(const QString& user);

private:
    bool loadLocked(QString* error);

    QString m_path;
    QMutex m_mutex;
    QHash<QString, PasswordHash::Account> m_accounts;
    QDateTime m_modified;
    qint64 m_size = -1;
};
