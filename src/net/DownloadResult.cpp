#include "net/DownloadResult.h"

DownloadResult::DownloadResult(LumoraFileList files, QByteArray blocks)
    : m_files(std::move(files))
    , m_blocks(std::move(blocks)) {}

std::optional<QByteArrayView> DownloadResult::block(qint64 offset, qint64 length) const {
    if (offset < 0 || length < 0 || offset > m_blocks.size() || length > m_blocks.size() - offset)
        return std::nullopt;
    return QByteArrayView(m_blocks.constData() + offset, length);
}
