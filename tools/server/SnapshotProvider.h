#pragma once

#include <memory>

#include <QMutex>
#include <QString>

#include "ServerOptions.h"
#include "StoreSnapshot.h"

/// Hands each new session the store as it stands: the small index is read again for every session and
/// the store reloaded when it changed. A store that cannot be read keeps the last good snapshot serving.
/// Safe to call from every worker thread.
class SnapshotProvider {
public:
    SnapshotProvider(QString storeDir, FaultOptions faults);

    bool loadInitial(QString* error);
    std::shared_ptr<const StoreSnapshot> current();

private:
    QString m_storeDir;
    FaultOptions m_faults;
    QMutex m_mutex;
    std::shared_ptr<const StoreSnapshot> m_current;
    QString m_lastError;
};
