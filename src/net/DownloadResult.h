#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>

#include "core/LumoraFile.h"

/// What one download of compressed blocks brought, handed from the session client to the extraction: the
/// files it was made for and their blocks. The blocks lie back to back in the order of the files; a file
/// whose download flag is set has the next CompressedSize bytes, the others have none.
///
/// The blocks are shared with the client, not copied, and are reached only through block(), so that they
/// need not lie in memory; block() may be called from several threads at once.
class DownloadResult {
public:
    DownloadResult() = default;
    DownloadResult(LumoraFileList files, QByteArray blocks);

    const LumoraFileList& files() const { return m_files; }
    /// The length of all blocks together.
    qint64 size() const { return m_blocks.size(); }
    /// The bytes from offset on, or nothing when the range does not lie wholly within the download. The
    /// view stays valid while this result lives.
    std::optional<QByteArrayView> block(qint64 offset, qint64 length) const;

private:
    LumoraFileList m_files;
    QByteArray m_blocks;
};
