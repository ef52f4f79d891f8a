#pragma once

#include <QByteArray>

#include "net/DownloadResult.h"
#include "net/LumoraRetrieveData.h"

/// Every byte of the client's last download, as the extraction would be handed it.
inline QByteArray downloadedBlocks(const LumoraRetrieveData& client) {
    const DownloadResult download = client.downloadResult();
    const std::optional<QByteArray> all = download.block(0, download.size());
    // A copy: blocks in memory are lent by the download, which ends here.
    return all ? QByteArray(all->constData(), all->size()) : QByteArray();
}
