#pragma once

#include <memory>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include "common/DistributionStore.h"

/// What a session must receive for one version of the store: the distribution list and, per
/// distribution, the file list and the MD5 of every file, all as the store's files hold them.
struct Release {
    qint64 version = 0;
    QByteArray distributionList;         // the reply to "D"
    QHash<qint32, QByteArray> fileLists; // the reply to "P n"
    QHash<qint32, QList<StoreEntry>> entries;
};

/// The releases of one store, read from its index and manifests and kept by version, so that a session
/// that met a version published in the middle of the run is checked against that version and no other.
/// A version not met yet is looked for by reading the store again. Safe to use from every thread.
class ReleaseBook {
public:
    explicit ReleaseBook(QString storeDir);

    /// Reads the store as it stands now; false (with the reason) when it cannot be read.
    bool refresh(QString* error);
    /// The release of `version`, reading the store again when it is not known yet; null when the store no
    /// longer or not yet holds it.
    std::shared_ptr<const Release> find(qint64 version, QString* error);
    std::shared_ptr<const Release> latest();

private:
    bool refreshLocked(QString* error);

    QString m_storeDir;
    QMutex m_mutex;
    QByteArray m_indexText;
    QHash<qint64, std::shared_ptr<const Release>> m_releases;
    std::shared_ptr<const Release> m_latest;
};
