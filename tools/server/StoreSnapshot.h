#pragma once

#include <memory>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "ServerOptions.h"

/// One file as the server offers it: the names and sizes it announces and where its block comes from.
struct ServedFile {
    QString name;
    qint64 size = 0;
    qint64 compressedSize = 0; // the block's real length
    QString md5;
    QString blockPath; // empty for a block held in memory
    QByteArray inlineBlock;
    bool corrupt = false;
};

struct ServedDistribution {
    qint32 number = 0;
    QString name;
    QList<ServedFile> files;
    QHash<QString, qsizetype> byFoldedName;
    QByteArray fileList; // the reply to "P", built once per snapshot and shared by every session
};

/// An immutable view of the store at one index version, with the wire texts ready. Sessions hold the
/// snapshot they started with, so a publish in the middle of a session never mixes two versions.
class StoreSnapshot {
public:
    static std::shared_ptr<const StoreSnapshot> load(const QString& storeDir, const FaultOptions& faults,
                                                     QString* error);

    qint64 version() const { return m_version; }
    QByteArray indexText() const { return m_indexText; }
    const QByteArray& distributionList() const { return m_distributionList; }
    const ServedDistribution* distribution(qint32 number) const;
    /// Looks a name up ignoring case: in one distribution, or in all of them in number order.
    const ServedFile* find(const ServedDistribution* distribution, const QString& name) const;

private:
    qint64 m_version = 0;
    QByteArray m_indexText;
    QByteArray m_distributionList;
    QList<ServedDistribution> m_distributions;
};
