#pragma once

#include <QByteArray>
#include <QString>

#include "install/Md5Digest.h"

/// Computes the MD5 text of files through one reused read buffer, so digesting thousands of files costs
/// no allocation per file. Not shared between threads: each thread keeps its own.
class FileDigester {
public:
    enum class Status {
        Digested,
        /// The file's length is not the expected one (before or while reading); its digest cannot match.
        LengthDiffers,
        Unreadable,
    };
    struct Result {
        Status status = Status::Unreadable;
        QString md5;
        QString error;
        /// The system's error number for an unreadable file.
        int errorNumber = 0;
    };

    static constexpr qint64 BufferSize = 1 << 20;

    FileDigester();

    /// Digests the file when its length is the expected one; a file of another length is not read at all.
    /// Anything but a plain file counts as of length 0 and cannot be read.
    Result digest(const QString& path, qint64 expectedLength);

private:
    QByteArray m_buffer;
    Md5Digest m_md5;
};
