#include "install/FileDigester.h"

#include <QFile>

FileDigester::FileDigester()
    : m_buffer(BufferSize, Qt::Uninitialized) {}

FileDigester::Result FileDigester::digest(const QString& path, qint64 expectedLength) {
    Result result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        result.error = file.errorString();
        result.errorNumber = file.error();
        return result;
    }
    if (file.size() != expectedLength) {
        result.status = Status::LengthDiffers;
        return result;
    }
    m_md5.reset();
    qint64 total = 0;
    for (;;) {
        const qint64 got = file.read(m_buffer.data(), BufferSize);
        if (got < 0) {
            result.error = file.errorString();
            result.errorNumber = file.error();
            return result;
        }
        if (got == 0)
            break;
        total += got;
        // A file that grew while being read cannot match; no need to read the rest.
        if (total > expectedLength)
            break;
        m_md5.addData(m_buffer.constData(), got);
    }
    if (total != expectedLength) {
        result.status = Status::LengthDiffers;
        return result;
    }
    result.status = Status::Digested;
    result.md5 = m_md5.hexResult();
    return result;
}
