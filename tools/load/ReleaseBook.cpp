/*
 * Builds, from a store's index and manifests, the exact reply bytes a session should receive, and
 * keeps one release per version for the life of the book. Every public method takes the mutex;
 * refreshLocked does the reading and relies on its caller holding it. A lookup tries the known
 * releases first and rereads the store only when the version is missing. Releases are handed out
 * as shared pointers to const, so a caller can go on using one after the lock is gone.
 */
#include "ReleaseBook.h"

namespace {

// Three lines per file and a closing "D": a file a.txt of 10 bytes, 8 compressed, gives "a.txt",
// "10 8", its MD5, then "D".
QByteArray fileListOf(const QList<StoreEntry>& entries) {
    QByteArray text;
    for (const StoreEntry& e : entries) {
        text += e.name.toUtf8() + '\n' + QByteArray::number(e.size) + ' ' + QByteArray::number(e.compressedSize) +
                '\n' + e.md5.toLatin1() + '\n';
    }
    return text + "D\n";
}

} // namespace

ReleaseBook::ReleaseBook(QString storeDir)
    : m_storeDir(std::move(storeDir)) {}

bool ReleaseBook::refresh(QString* error) {
    QMutexLocker locker(&m_mutex);
    return refreshLocked(error);
}

bool ReleaseBook::refreshLocked(QString* error) {
    const DistributionStore store(m_storeDir);
    QByteArray indexText;
    if (!store.readIndexText(&indexText, error))
        return false;
    // The same index text means the same release, so the manifests are not read again.
    if (m_latest && indexText == m_indexText)
        return true;
    StoreIndex index;
    if (!store.parseIndex(indexText, &index, error))
        return false;
    auto release = std::make_shared<Release>();
    release->version = index.version;
    for (const StoreDistribution& d : index.distributions) {
        QList<StoreEntry> entries;
        // A publish removes the manifest it replaced as soon as the new index is in place; reading an index
        // that has just been replaced then fails here and is read again by the next call.
        if (!store.readManifest(d, &entries, error))
            return false;
        release->distributionList += QByteArray::number(d.number) + ' ' + d.name.toUtf8() + '\n';
        release->fileLists.insert(d.number, fileListOf(entries));
        release->entries.insert(d.number, entries);
    }
    release->distributionList += "D\n" + QByteArray::number(index.version) + '\n';
    // Set only after every manifest was read: a refresh that failed halfway leaves the former text
    // and release, and the next call does not take the shortcut above.
    m_indexText = indexText;
    m_latest = release;
    m_releases.insert(release->version, release);
    return true;
}

std::shared_ptr<const Release> ReleaseBook::find(qint64 version, QString* error) {
    QMutexLocker locker(&m_mutex);
    if (const auto it = m_releases.constFind(version); it != m_releases.constEnd())
        return *it;
    QString readError;
    // A read that succeeds but finds another version also uses up an attempt.
    for (int attempt = 0; attempt < 3 && !m_releases.contains(version); ++attempt) {
        if (!refreshLocked(&readError))
            continue;
    }
    if (const auto it = m_releases.constFind(version); it != m_releases.constEnd())
        return *it;
    if (error) {
        *error = readError.isEmpty()
                     ? QStringLiteral("version %1 is not in the store %2 (it is at version %3)")
                           .arg(QString::number(version), m_storeDir, QString::number(m_latest ? m_latest->version : 0))
                     : readError;
    }
    return nullptr;
}

std::shared_ptr<const Release> ReleaseBook::latest() {
    QMutexLocker locker(&m_mutex);
    return m_latest;
}
