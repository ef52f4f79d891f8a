/*
 * Turns the store's index, manifests and block files into one complete view, with the reply texts
 * built in advance. Loading is all or nothing: an unreadable manifest or a block of the wrong
 * length yields null instead of a partial snapshot. Lookups then go by distribution number or
 * case-folded file name and return pointers into the snapshot, so the caller must keep the
 * snapshot alive while using them.
 */
#include "StoreSnapshot.h"

#include <QFile>
#include <QFileInfo>

#include "common/BlockCompressor.h"
#include "common/DistributionStore.h"
#include "common/Md5Digest.h"

namespace {

// Three lines per file: name "a.wdb", size 10, compressed size 7 give "a.wdb", "10 7" and the
// digest, each ended by a line feed.
QByteArray record(const QString& name, qint64 size, qint64 compressedSize, const QString& md5) {
    return name.toUtf8() + '\n' + QByteArray::number(size) + ' ' + QByteArray::number(compressedSize) + '\n' +
           md5.toLatin1() + '\n';
}

bool matchesAny(const QStringList& names, const QString& name) {
    for (const QString& n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray buildFileList(const QList<ServedFile>& files, const FaultOptions& faults) {
    QByteArray text;
    // The extra "D" goes before the middle file: with 5 files the index is 2, so two records
    // precede it. With no files the loop never runs and only the closing "D" is written.
    const qsizetype injectAt = files.size() < 2 ? 0 : files.size() / 2;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (faults.injectD && i == injectAt)
            text += "D\n";
        const ServedFile& f = files[i];
        qint64 size = f.size;
        qint64 compressed = f.compressedSize;
        if (faults.wrongSizes) {
            size += 1;
            // An empty block would otherwise announce -1, so the altered length stops at zero.
            compressed = std::max<qint64>(0, compressed - 1);
        }
        if (faults.badRecordLine && i == 0)
            text += f.name.toUtf8() + "\n1234\n" + f.md5.toLatin1() + '\n';
        else
            text += record(f.name, size, compressed, f.md5);
    }
    text += "D\n";
    return text;
}

} // namespace

std::shared_ptr<const StoreSnapshot> StoreSnapshot::load(const QString& storeDir, const FaultOptions& faults,
                                                         QString* error) {
    const DistributionStore store(storeDir);
    auto snapshot = std::shared_ptr<StoreSnapshot>(new StoreSnapshot());
    StoreIndex index;
    // The raw text is kept beside the parsed index because SnapshotProvider compares it with the
    // store's current text to decide whether to reload.
    if (!store.readIndexText(&snapshot->m_indexText, error) || !store.parseIndex(snapshot->m_indexText, &index, error))
        return nullptr;
    if (index.distributions.isEmpty()) {
        if (error)
            *error = QStringLiteral("the store %1 holds no distribution").arg(storeDir);
        return nullptr;
    }
    snapshot->m_version = index.version;

    const QByteArray evilContent = "evil\n";
    const QByteArray evilBlock = BlockCompressor::compressBytes(evilContent);
    const QString evilMd5 = Md5Digest::hexOf(evilContent);

    for (const StoreDistribution& d : index.distributions) {
        QList<StoreEntry> entries;
        if (!store.readManifest(d, &entries, error))
            return nullptr;
        ServedDistribution served;
        served.number = d.number;
        served.name = d.name;
        for (const StoreEntry& e : entries) {
            ServedFile file;
            file.name = e.name;
            file.size = e.size;
            file.compressedSize = e.compressedSize;
            file.md5 = e.md5;
            file.blockPath = store.blockPath(e.md5, e.size);
            file.corrupt = matchesAny(faults.corrupt, e.name);
            const QFileInfo block(file.blockPath);
            // The length must equal the manifest's exactly, since it is announced to clients. One
            // mismatch rejects the whole load, and SnapshotProvider then tries again or keeps the
            // snapshot it has.
            if (!block.isFile() || block.size() != e.compressedSize) {
                if (error)
                    *error = QStringLiteral("the block of %1 in distribution %2 is missing or damaged (%3)")
                                 .arg(e.name, QString::number(d.number), file.blockPath);
                return nullptr;
            }
            served.files.append(file);
        }
        // These entries follow the real files in every distribution and share one block held in
        // memory. Their blockPath stays empty, which marks them as having no file in the store.
        for (const QString& evil : faults.evilNames) {
            ServedFile file;
            file.name = evil;
            file.size = evilContent.size();
            file.compressedSize = evilBlock.size();
            file.md5 = evilMd5;
            file.inlineBlock = evilBlock;
            served.files.append(file);
        }
        // Runs after the last append so that the added names are found too. Positions are stored,
        // not pointers, so they still hold in the copy appended to the snapshot. If two names fold
        // to the same key, the later one wins.
        for (qsizetype i = 0; i < served.files.size(); ++i)
            served.byFoldedName.insert(served.files[i].name.toCaseFolded(), i);
        served.fileList = buildFileList(served.files, faults);
        snapshot->m_distributions.append(served);
        snapshot->m_distributionList += QByteArray::number(d.number) + ' ' + d.name.toUtf8() + '\n';
    }
    // The version line goes out with the "D" line, since a client may stop reading at "D".
    snapshot->m_distributionList += "D\n" + QByteArray::number(index.version) + '\n';
    return snapshot;
}

const ServedDistribution* StoreSnapshot::distribution(qint32 number) const {
    for (const ServedDistribution& d : m_distributions) {
        if (d.number == number)
            return &d;
    }
    return nullptr;
}

const ServedFile* StoreSnapshot::find(const ServedDistribution* distribution, const QString& name) const {
    const QString key = name.toCaseFolded();
    const auto lookIn = [&key](const ServedDistribution& d) -> const ServedFile* {
        const auto it = d.byFoldedName.constFind(key);
        return it == d.byFoldedName.constEnd() ? nullptr : &d.files[*it];
    };
    if (distribution != nullptr)
        return lookIn(*distribution);
    // Without a chosen distribution the first match in list order is returned, even if a later
    // distribution holds the same name.
    for (const ServedDistribution& d : m_distributions) {
        if (const ServedFile* f = lookIn(d))
            return f;
    }
    return nullptr;
}
