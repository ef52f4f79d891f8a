#include "install/FileDigester.h"

#include <algorithm>

#include "platform/PlainFile.h"

namespace {

FileDigester::Result failure(int error) {
    FileDigester::Result result;
    result.errorNumber = error;
    result.error = PlainFile::reason(error);
    return result;
}

} // namespace

FileDigester::FileDigester()
    : m_buffer(BufferSize, Qt::Uninitialized) {}

FileDigester::Result FileDigester::digest(const QString& path, qint64 expectedLength) {
    // A pipe or device under a file's name must not stall the check.
    PlainFile file;
    if (!file.open(path))
        return failure(file.error());
    // Anything but a plain file has the length 0, as for the file items.
    const bool plain = file.kind() == PlainFile::Kind::File;
    Result result;
    if (file.size() != expectedLength) {
        result.status = Status::LengthDiffers;
        return result;
    }
    if (!plain)
        return failure(file.kind() == PlainFile::Kind::Folder ? PlainFile::isFolderError()
                                                              : PlainFile::notPlainError());
    if (expectedLength > BufferSize)
        file.expectSequential();
    m_md5.reset();
    qint64 total = 0;
    for (;;) {
        // One byte more than is left, so that a file read whole ends with a short read instead of an
        // extra empty one, and one that grew shows it.
        const qint64 wanted = std::min(BufferSize, expectedLength - total + 1);
        const qint64 got = file.read(m_buffer.data(), wanted);
        if (got < 0)
            return failure(file.error());
        if (got == 0)
            break;
        total += got;
        // A file that grew while being read cannot match; no need to read the rest.
        if (total > expectedLength)
            break;
        m_md5.addData(m_buffer.constData(), got);
        if (total == expectedLength && got < wanted)
            break;
    }
    if (total != expectedLength) {
        result.status = Status::LengthDiffers;
        return result;
    }
    result.status = Status::Digested;
    result.md5 = m_md5.hexResult();
    return result;
}
