#include "core/PreferencesCache.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>

namespace {

constexpr quint32 kMagic = 0x4c505243; // "LPRC"
constexpr quint32 kVersion = 1;

void put(QDataStream& out, const FileItem::Identity& id) {
    out << id.size << id.modifiedNs << id.changedNs << id.inode << id.device;
}

FileItem::Identity take(QDataStream& in) {
    FileItem::Identity id;
    in >> id.size >> id.modifiedNs >> id.changedNs >> id.inode >> id.device;
    return id;
}

} // namespace

FileItem PreferencesCache::cacheOf(const FileItem& prefsFile) {
    return prefsFile.parent().child(prefsFile.name() + QStringLiteral(".cache"));
}

bool PreferencesCache::read(const FileItem& prefsFile, const FileItem::Identity& identity,
                            QList<PreferencesReader::Entry>& entries) {
    entries.clear();
    // Read as a stream: the whole cache is never held beside the entries made of it.
    QFile file(cacheOf(prefsFile).absolutePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = file.size();
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, version = 0;
    in >> magic >> version;
    if (magic != kMagic || version != kVersion || !(take(in) == identity))
        return false;
    qint64 count = 0;
    in >> count;
    // Every entry takes at least its kind and three lengths: a count beyond that is damage.
    if (in.status() != QDataStream::Ok || count < 0 || count > length / 13)
        return false;
    entries.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        quint8 kind = 0;
        PreferencesReader::Entry entry;
        in >> kind >> entry.name >> entry.text >> entry.message;
        if (in.status() != QDataStream::Ok || kind > quint8(PreferencesReader::Entry::Kind::File)) {
            entries.clear();
            return false;
        }
        entry.kind = PreferencesReader::Entry::Kind(kind);
        entries.append(std::move(entry));
    }
    if (!in.atEnd()) {
        entries.clear();
        return false;
    }
    return true;
}

void PreferencesCache::write(const FileItem& prefsFile, const FileItem::Identity& identity,
                             const QList<PreferencesReader::Entry>& entries) {
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << kMagic << kVersion;
        put(out, identity);
        out << qint64(entries.size());
        for (const PreferencesReader::Entry& entry : entries)
            out << quint8(entry.kind) << entry.name << entry.text << entry.message;
    }
    // Never half written; on the disk with the system's writeback, as a lost cache only costs time.
    cacheOf(prefsFile).writeAtomically(bytes, nullptr, FileItem::Durability::Deferred);
}
