#pragma once

#include <QList>
#include <QString>

/// One file of a published distribution: its relative name ("Interface\AddOns\X\X.toc"), sizes and the
/// MD5 of its uncompressed contents. The compressed block lives in the store's blocks folder, keyed by
/// MD5 and size, so identical contents are stored and compressed once.
struct StoreEntry {
    QString name;
    qint64 size = 0;
    qint64 compressedSize = 0;
    QString md5;
};

/// One distribution of the index: number, display name and the manifest file listing its files.
struct StoreDistribution {
    qint32 number = 0;
    QString name;
    QString manifest; // relative to the store folder, "dists/N-V.list"
};

struct StoreIndex {
    qint64 version = 0;
    QList<StoreDistribution> distributions; // ordered by number
};

/// The on-disk form of a store that lumora-publish writes and lumora-server reads:
///
///     DIR/lumora-store.txt        the index: "lumora-store 1", "version V", then "dist N MANIFEST NAME" lines
///     DIR/dists/N-V.list          a manifest: "lumora-manifest 1", then "MD5 SIZE CSIZE NAME" lines
///     DIR/blocks/MD5-SIZE.z       a zlib-format block
///
/// Every file is written under a temporary name and renamed into place, blocks and manifests before the
/// index, and a manifest is never rewritten (a new version gets a new name), so a reader that follows
/// the index never meets a half-written distribution. Everything read back is checked, since the server
/// puts these names and sizes on the wire.
class DistributionStore {
public:
    explicit DistributionStore(const QString& dir);

    QString dir() const { return m_dir; }
    QString indexPath() const;
    QString blocksDir() const;
    QString distsDir() const;
    QString blockPath(const QString& md5, qint64 size) const;
    QString manifestPath(const QString& manifest) const;
    static QString manifestName(qint32 number, qint64 version);

    bool readIndex(StoreIndex* index, QString* error) const;
    bool readIndexText(QByteArray* text, QString* error) const;
    bool parseIndex(const QByteArray& text, StoreIndex* index, QString* error) const;
    bool readManifest(const StoreDistribution& distribution, QList<StoreEntry>* entries, QString* error) const;
    bool writeIndex(const StoreIndex& index, QString* error) const;
    bool writeManifest(const QString& manifest, const QList<StoreEntry>& entries, QString* error) const;

    /// A relative name the client can resolve safely: components separated by "\", none empty, "." or
    /// "..", none holding "/" or control characters, and nothing that did not survive decoding.
    static bool isSafeRelativeName(const QString& name);
    /// A display name for the distribution list: one line of printable text.
    static bool isSafeDisplayName(const QString& name);
    static bool hasControlCharacters(const QString& text);

    /// Sizes travel as 32-bit integers in the client.
    static constexpr qint64 kMaxFileSize = 0x7fffffff;

private:
    QString m_dir;
};
