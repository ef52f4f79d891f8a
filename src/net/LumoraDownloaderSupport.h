#pragma once

#include <QString>

/// The receiver of every report of an update session: the main window.
class LumoraDownloaderSupport {
public:
    virtual ~LumoraDownloaderSupport() = default;
    virtual void LumoraDownloadDistroDone() = 0;
    virtual void LumoraDownloadFileListDone() = 0;
    virtual void LumoraDownloadChangedDone() = 0;
    virtual void LumoraUpdateProgressBar(qint32 value, qint32 maximum) = 0;
    virtual void LumoraUpdateProgressText(const QString& text, qint32 count) = 0;
    virtual void LumoraUpdateStatus(const QString& text) = 0;
    virtual void LumoraDownloadError(const QString& message) = 0;
    virtual void LumoraDownloadTOCsDone() = 0;
};
