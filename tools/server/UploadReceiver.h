#pragma once

#include <memory>

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include "common/StreamInflater.h"

/// Takes one game-data upload as its compressed bytes arrive: decompresses it with a bound, checks its
/// sections ("Lorekeep_Data <len>" or "<cache>.wdb <len>", a line end, then exactly len bytes) and
/// writes it under a temporary name that becomes the upload's file only when everything checked out.
/// A malformed upload goes on taking its bytes (so the session stays in step) and is then dropped.
class UploadReceiver {
public:
    UploadReceiver(const QString& path, qint64 maxExpanded);
    ~UploadReceiver();

    bool start(QString* error);
    void feed(const char* data, qsizetype size);
    /// True when the upload was stored; otherwise the reason is in `error`.
    bool finish(QString* error);

    qint64 expandedSize() const { return m_inflater.produced(); }
    int sections() const { return m_sections; }

    /// The upload's file name: UTC time, the user name reduced to safe characters, and a sequence number.
    static QString fileName(const QString& user, quint64 sequence);

private:
    bool checkSections(const char* data, qsizetype size);
    bool failCheck(const QString& error);

    QSaveFile m_file;
    StreamInflater m_inflater;
    QString m_error;
    bool m_failed = false;
    QByteArray m_header;
    qint64 m_bodyRemaining = 0;
    bool m_inBody = false;
    bool m_lorekeepBody = false;
    QByteArray m_bodyStart;
    int m_sections = 0;
};
