#pragma once

#include <memory>
#include <optional>

#include <QByteArray>

#include "core/LumoraFile.h"

class DownloadSpill;

/// What one download of compressed blocks brought, handed from the session client to the extraction: the
/// files it was made for and their blocks. The blocks lie back to back in the order of the files; a file
/// whose download flag is set has the next CompressedSize bytes, the others have none.
///
/// The blocks are shared with the client, not copied: in memory for a small download, on the disk for a
/// large one. They are reached only through block(), which may be called from several threads at once.
class DownloadResult {
public:
    DownloadResult() = default;
    DownloadResult(LumoraFileList files, QByteArray blocks);
    DownloadResult(LumoraFileList files, std::shared_ptr<const DownloadSpill> spill);

    const LumoraFileList& files() const { return m_files; }
    /// The length of all blocks together.
    qint64 size() const;
    /// Whether the blocks lie on the disk.
    bool onDisk() const { return m_spill != nullptr; }
    /// The bytes from offset on, or nothing when the range does not lie wholly within the download (or, on
    /// the disk, cannot be read). Blocks in memory are not copied: the bytes stay valid while this result
    /// lives.
    std::optional<QByteArray> block(qint64 offset, qint64 length) const;
    /// Blocks on the disk are let go (DownloadSpill::discard) for every holder of this result; blocks in
    /// memory stay until the last holder goes.
    void discardSpill() const;

private:
    LumoraFileList m_files;
    QByteArray m_blocks;
    std::shared_ptr<const DownloadSpill> m_spill;
};
