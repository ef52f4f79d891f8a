#pragma once

#include <QList>
#include <QString>

#include "common/DistributionStore.h"

/// Writes distributions into a store: walks a source tree, keeps one compressed block per distinct
/// content (so a re-publish compresses only what changed) and replaces the index last.
class Publisher {
public:
    struct Options {
        QString store;
        int level = 6;
        bool verbose = false;
    };

    /// What the last publish did, for the summary and for tests.
    struct Summary {
        int files = 0;
        int compressed = 0;
        int reused = 0;
        qint64 bytes = 0;
        qint64 compressedBytes = 0;
        qint64 version = 0;
    };

    explicit Publisher(Options options);

    /// Each returns the process exit code: 0 done, 1 refused or failed (the reason is on stderr).
    int publish(qint32 number, const QString& name, const QString& sourceDir);
    int remove(qint32 number);
    int list();
    int prune();

    const Summary& summary() const { return m_summary; }

private:
    struct SourceFile {
        QString relativeName; // with "\" separators
        QString path;
    };

    bool collect(const QString& sourceDir, QList<SourceFile>* files);
    bool collectFolder(const QString& folder, const QString& relative, QList<SourceFile>* files);
    bool storeBlock(const DistributionStore& store, const SourceFile& file, StoreEntry* entry);
    bool ensureStoreFolders(const DistributionStore& store);
    bool readIndexOrEmpty(const DistributionStore& store, StoreIndex* index);
    int fail(const QString& message);

    Options m_options;
    Summary m_summary;
};
