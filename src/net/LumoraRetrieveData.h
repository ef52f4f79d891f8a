#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>

#include "core/LumoraDistribution.h"
#include "core/LumoraFile.h"

class LumoraDownloaderSupport;

/// The client side of the update server's line protocol. One session per fetch: the distribution list
/// (FetchTo 0), the file list of the chosen distribution (1), or the compressed blocks of changed files (2).
/// Replies are outside input: sizes, names and lengths are checked and a bad reply ends the session with
/// an error instead of being trusted.
class LumoraRetrieveData : public QObject {
    Q_OBJECT
public:
    explicit LumoraRetrieveData(QObject* parent = nullptr);
    ~LumoraRetrieveData() override;

    void FetchDistro();
    void FetchFileList();
    void FetchChangedFiles();
    void FetchChangedTOCs();
    void CancelUpdate();
    void ClearChangedFiles();
    void ClearCurrentFiles();
    void ClearVariables();

    qint32 CurrentFetchState = 0;
    bool ComError = false;
    /// The file list received; points at the program-wide array once the main window hands it over.
    LumoraFileList* CurrentFiles = &m_ownCurrentFiles;
    LumoraDistributionList CurrentDists;
    qint32 DBVersion = 0;
    QByteArray FilesReceived;
    LumoraFileList ChangedFiles;
    qint64 totalFileSize = 0;
    QByteArray compressedData;
    qint64 blockPos = 0;
    bool errorHandled = false;
    QString UsingVersion;
    QString ErrorString;
    qint32 FetchTo = 0;
    bool DownloadCanceled = false;
    LumoraDownloaderSupport* theWindow = nullptr;
    bool tocs = false;
    LumoraFileList TocFiles;

private:
    LumoraFileList m_ownCurrentFiles;
};
