#pragma once

#include <functional>

#include <QStringList>

#include "net/LumoraDownloaderSupport.h"

/// A main window stand-in that writes down every report of a session, one line each.
class RecordingWindow : public LumoraDownloaderSupport {
public:
    void LumoraDownloadDistroDone() override { end(QStringLiteral("DistroDone")); }
    void LumoraDownloadFileListDone() override { end(QStringLiteral("FileListDone")); }
    void LumoraDownloadChangedDone() override { end(QStringLiteral("ChangedDone")); }
    void LumoraUpdateProgressBar(qint32 value, qint32 maximum) override {
        ++bars;
        if (keepProgress)
            log.append(QStringLiteral("Bar %1/%2").arg(value).arg(maximum));
        lastBar = {value, maximum};
    }
    void LumoraUpdateProgressText(const QString& text, qint32 count) override {
        ++texts;
        if (keepProgress)
            log.append(QStringLiteral("Text %1 [%2]").arg(text).arg(count));
        lastText = text;
    }
    void LumoraUpdateStatus(const QString& text) override { log.append(QStringLiteral("Status ") + text); }
    void LumoraDownloadError(const QString& message) override { end(QStringLiteral("Error ") + message); }
    void LumoraDownloadTOCsDone() override { end(QStringLiteral("TOCsDone")); }

    /// The reports that end a session, in order.
    QStringList endings;
    QStringList log;
    bool keepProgress = true;
    int bars = 0;
    int texts = 0;
    QPair<qint32, qint32> lastBar;
    QString lastText;
    /// Runs inside the ending report, as the main window's reaction would.
    std::function<void(const QString&)> onEnd;

private:
    void end(const QString& what) {
        log.append(what);
        endings.append(what);
        if (onEnd)
            onEnd(what);
    }
};
