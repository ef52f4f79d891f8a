/*
 * Serves ranges of a finished download from the spill when there is one and from the memory buffer
 * otherwise, so callers need not know which holds the blocks.
 */
#include "net/DownloadResult.h"

#include "net/DownloadSpill.h"

DownloadResult::DownloadResult(LumoraFileList files, QByteArray blocks)
    : m_files(std::move(files))
    , m_blocks(std::move(blocks)) {}

DownloadResult::DownloadResult(LumoraFileList files, std::shared_ptr<const DownloadSpill> spill)
    : m_files(std::move(files))
    , m_spill(std::move(spill)) {}

qint64 DownloadResult::size() const {
    return m_spill ? m_spill->size() : m_blocks.size();
}

std::optional<QByteArray> DownloadResult::block(qint64 offset, qint64 length) const {
    if (m_spill)
        return m_spill->read(offset, length);
    // Subtracting avoids an overflowing sum: of 100 bytes, offset 90 with length 20 fails because
    // 20 is more than 10.
    if (offset < 0 || length < 0 || offset > m_blocks.size() || length > m_blocks.size() - offset)
        return std::nullopt;
    return QByteArray::fromRawData(m_blocks.constData() + offset, length);
}

void DownloadResult::discardSpill() const {
    if (m_spill)
        m_spill->discard();
}
