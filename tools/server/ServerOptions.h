#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

/// Misbehaviour on purpose, for the client's tests. All off by default.
struct FaultOptions {
    qint64 chunk = 0;                 // send every reply in pieces of this many bytes
    int chunkPauseMs = 5;             // pause between pieces
    qint64 closeAfter = -1;           // close after this many bytes of a reply
    QString closeAfterRequests;       // which replies ("D", "P", "C"); all of them when empty
    QStringList corrupt;              // names whose block is served with wrong bytes
    bool wrongSizes = false;          // file list sizes: uncompressed + 1, compressed - 1
    bool injectD = false;             // a "D" line between records in the middle of the file list
    bool neverAnswer = false;         // read everything, answer nothing
    bool badRecordLine = false;       // the first record's size line is "1234"
    qint64 oversizeList = 0;          // answer "P" with this many bytes of records and no end
    qint64 oversizeDistributions = 0; // answer "D" with this many bytes of entries and no "D" line
    qint64 extraBytes = 0;            // bytes beyond the blocks of a "C" reply
    QStringList evilNames;            // extra file-list records with these names (content "evil\n")
};

struct ServerOptions {
    QString store;
    QString uploads;
    QString accounts;
    QHostAddress host = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 8087;
    bool allowAnonymous = true;
    int threads = 4;
    qint64 maxLine = 4096;
    int maxFiles = 100000;
    int idleTimeoutMs = 10 * 60 * 1000;
    qint64 maxUpload = qint64(64) << 20;
    qint64 maxUploadExpanded = qint64(256) << 20;
    int maxSessions = 1000;
    qint64 maxUnsent = qint64(2) << 20; // most bytes a session reads ahead of what its socket took
    int requestTimeoutMs = 10 * 1000;   // for a whole request line, from connecting or from its first byte
    qint64 minRate = 512;               // bytes a second a client must read while a reply waits for it ...
    int minRateTimeMs = 60 * 1000;      // ... measured over this long
    int maxPerAddress = 32;             // sessions from one client address at once
    bool proxyProtocol = false;         // connections begin with a PROXY line naming the client
    FaultOptions faults;
};
