#pragma once

#include <QByteArray>

#include "net/DownloadResult.h"
#include "net/LumoraRetrieveData.h"

/// Every byte of the client's last download, as the extraction would be handed it.
inline QByteArray downloadedBlocks(const LumoraRetrieveData& client) {
    const DownloadResult download = client.downloadResult();
    const std::optional<QByteArrayView> all = download.block(0, download.size());
    return all ? all->toByteArray() : QByteArray();
}
