#include "SnapshotProvider.h"

#include "common/DistributionStore.h"

#include "ServerLog.h"

SnapshotProvider::SnapshotProvider(QString storeDir, FaultOptions faults)
    : m_storeDir(std::move(storeDir))
    , m_faults(std::move(faults)) {}

bool SnapshotProvider::loadInitial(QString* error) {
    QMutexLocker locker(&m_mutex);
    m_current = StoreSnapshot::load(m_storeDir, m_faults, error);
    return m_current != nullptr;
}

std::shared_ptr<const StoreSnapshot> SnapshotProvider::current() {
    QMutexLocker locker(&m_mutex);
    QByteArray indexText;
    QString error;
    if (!DistributionStore(m_storeDir).readIndexText(&indexText, &error) ||
        (m_current && indexText == m_current->indexText()))
        return m_current;
    // A publish removes the manifest it replaced right after the new index is in place, so a load that
    // raced with it simply reads the index again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto loaded = StoreSnapshot::load(m_storeDir, m_faults, &error);
        if (loaded) {
            m_current = loaded;
            m_lastError.clear();
            ServerLog::line(QStringLiteral("store version %1 loaded").arg(loaded->version()));
            return m_current;
        }
    }
    if (error != m_lastError) {
        ServerLog::line(QStringLiteral("cannot reload the store, still serving version %1: %2")
                            .arg(QString::number(m_current ? m_current->version() : 0), error));
        m_lastError = error;
    }
    return m_current;
}
