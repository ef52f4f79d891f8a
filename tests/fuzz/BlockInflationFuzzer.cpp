// The download buffer cut into blocks and inflated into the files' contents.
//
// Input: a byte whose lowest bit chooses two worker threads instead of none, then records of
// [kind][n][n bytes]: the bytes are a file's contents, placed in the buffer compressed (kind bit 0) or
// as they are. Kind bits 1-2 and 3-4 make the record's size and compressed size exact, one more, one
// less, or the next four bytes (any value up to 4 MiB); bit 5 spoils its MD5, bit 6 writes it in
// capitals, bit 7 leaves the file out of the download.
//
// Whatever the claims, reading stays inside the buffer and a block is either taken whole (exactly its
// size, its MD5, what the bytes at its place inflate to) or dropped; a right block at its place is always
// taken, and a right block with a wrong size never.

#include <cstddef>
#include <cstdint>

#include <zlib.h>

#include "FuzzEnvironment.h"
#include "core/LumoraContext.h"
#include "install/BlockInflater.h"
#include "install/Extraction.h"
#include "install/FileVerification.h"
#include "install/Md5Digest.h"
#include "net/DownloadResult.h"
#include "net/LumoraRetrieveData.h"

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    quint8 byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    qint64 number() {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        // Any value a record holds, negative ones included, up to 4 MiB: a larger claim costs only the
        // allocation of that size (bounded by the file list's limits), which would slow the fuzzing down.
        return std::min<qint64>(qint32(v), 4 << 20);
    }
    QByteArray bytes(size_t n) {
        n = std::min(n, m_size - std::min(m_pos, m_size));
        const QByteArray b(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return b;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

struct Record {
    QByteArray contents;
    qint64 placedAt = 0;
    qint64 placedSize = 0;
    bool compressed = false;
    bool exact = false; // size, compressed size and MD5 as they are
    bool wrongSizeOnly = false;
};

QByteArray deflated(const QByteArray& bytes) {
    uLongf length = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.constData()),
             uLong(bytes.size()));
    out.truncate(qsizetype(length));
    return out;
}

qint64 claim(int how, qint64 actual, Input& in) {
    switch (how) {
    case 0:
        return actual;
    case 1:
        return actual + 1;
    case 2:
        return actual - 1;
    default:
        return in.number();
    }
}

// What the bytes at the place inflate to, when they inflate to exactly that size. An empty file is
// empty whatever its block holds.
std::optional<QByteArray> inflatedAt(const QByteArray& buffer, qint64 offset, qint64 compressedSize, qint64 size) {
    if (size == 0)
        return QByteArray();
    if (offset < 0 || compressedSize < 0 || size < 0 || offset + compressedSize > buffer.size())
        return std::nullopt;
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    uLongf length = uLongf(size);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(buffer.constData() + offset), uLong(compressedSize)) != Z_OK ||
        length != uLongf(size))
        return std::nullopt;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment::instance();
    Input in(data, size);
    const int threads = (in.byte() & 1) ? 2 : 0;

    LumoraRetrieveData client;
    QByteArray buffer;
    QList<Record> records;
    while (!in.atEnd() && records.size() < 64) {
        const quint8 kind = in.byte();
        Record r;
        r.contents = in.bytes(in.byte());
        r.compressed = kind & 1;
        const QByteArray placed = r.compressed ? deflated(r.contents) : r.contents;
        r.placedAt = buffer.size();
        r.placedSize = placed.size();
        buffer += placed;

        auto file = std::make_shared<LumoraFile>();
        file->fileName = QStringLiteral("Interface\\AddOns\\F\\f%1.lua").arg(records.size());
        file->fileSize = qint32(claim((kind >> 1) & 3, r.contents.size(), in));
        file->CompressedSize = qint32(claim((kind >> 3) & 3, r.placedSize, in));
        file->md5Sum = Md5Digest::ofBytes(r.contents);
        if (kind & 0x20)
            file->md5Sum[0] = file->md5Sum.at(0) == u'0' ? u'1' : u'0';
        if (kind & 0x40)
            file->md5Sum = file->md5Sum.toUpper();
        file->download = !(kind & 0x80);
        file->install = true;
        file->changeType = 1;
        r.exact = file->fileSize == r.contents.size() && file->CompressedSize == r.placedSize && !(kind & 0x20);
        r.wrongSizeOnly = file->fileSize != r.contents.size() && file->CompressedSize == r.placedSize && !(kind & 0x20);
        client.ChangedFiles.append(file);
        records.append(r);
    }
    const DownloadResult download(client.ChangedFiles, buffer);

    FileCheckingAndInstallFunctions::setDigestThreads(threads);
    FileCheckingAndInstallFunctions::ExtractFiles(LumoraContext::current(), download);

    qint64 position = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Record& r = records.at(i);
        const LumoraFile& f = *client.ChangedFiles.at(i);
        if (!f.download) {
            FuzzEnvironment::check(f.install && f.Decompressed.isEmpty(), "a file not downloaded is left alone");
            continue;
        }
        const qint64 offset = position;
        if (f.CompressedSize >= 0)
            position += f.CompressedSize;
        if (!f.install) {
            FuzzEnvironment::check(f.Decompressed.isEmpty() && f.changeType == 0, "a dropped block leaves nothing");
        } else {
            FuzzEnvironment::check(f.Decompressed.size() == f.fileSize, "a block taken has exactly its size");
            FuzzEnvironment::check(Md5Digest::ofBytes(f.Decompressed).compare(f.md5Sum, Qt::CaseInsensitive) == 0,
                                   "a block taken has its MD5");
            FuzzEnvironment::check(inflatedAt(buffer, offset, f.CompressedSize, f.fileSize) == f.Decompressed,
                                   "a block taken is what the bytes at its place inflate to");
        }
        const bool inPlace = offset == r.placedAt;
        if (r.compressed && r.exact && inPlace)
            FuzzEnvironment::check(f.install && f.Decompressed == r.contents, "a right block at its place is taken");
        if (r.compressed && r.wrongSizeOnly && inPlace)
            FuzzEnvironment::check(!f.install, "a right block with a wrong size is dropped");

        // The same block asked for directly, at its place and at places beyond the buffer.
        const BlockInflater::Block block{offset, f.CompressedSize, f.fileSize, f.md5Sum};
        FuzzEnvironment::check(BlockInflater::inflate(download, block).has_value() == f.install,
                               "a block inflates alone as it does in the extraction");
        for (const qint64 away : {qint64(-1), qint64(buffer.size()), qint64(buffer.size()) + 1})
            if (f.fileSize != 0 && f.CompressedSize > 0)
                FuzzEnvironment::check(
                    !BlockInflater::inflate(download, {away, f.CompressedSize, f.fileSize, f.md5Sum}),
                    "a block outside the buffer is dropped");
    }
    return 0;
}
