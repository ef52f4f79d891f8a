/*
 * Decompresses the blocks of a download and checks each against its expected size and MD5 sum. The
 * constructor starts worker threads that claim block indexes in rising order, inflate them without
 * holding the lock and store the outcome in m_results. The caller collects each outcome once with
 * take(), which waits for the worker or, when there are no workers, does the work itself. A block
 * that fails comes back as no value, and failureReason then works out why.
 */
#include "install/BlockInflater.h"

#include <zlib.h>

#include <new>

#include "install/Md5Digest.h"

namespace {

// Deflate gives at most about 1032 bytes for each byte of its stream (a run of one byte; a little more is
// allowed here): a file list that claims more for a block is wrong, and nothing is allocated for it.
constexpr qint64 kMostInflatedPerByte = 1040;
// A fixed allowance on top of the ratio: a block of 10 bytes may claim up to 10 * 1040 + 64 =
// 10464 bytes.
constexpr qint64 kStreamOverhead = 64;

} // namespace

bool BlockInflater::claimFits(qint64 compressedSize, qint64 size) {
    return size <= compressedSize * kMostInflatedPerByte + kStreamOverhead;
}

BlockInflater::BlockInflater(DownloadResult download, std::vector<Block> blocks, int threads, bool keepContents)
    : m_download(std::move(download))
    , m_blocks(std::move(blocks))
    , m_keepContents(keepContents)
    , m_results(m_blocks.size()) {
    if (m_blocks.empty())
        return;
    // Never more threads than blocks: 8 threads for 3 blocks start 3. Zero or a negative number
    // starts none, and take() then inflates on the caller's thread.
    const size_t count = std::min(size_t(std::max(threads, 0)), m_blocks.size());
    m_workers.reserve(count);
    for (size_t i = 0; i < count; ++i)
        m_workers.emplace_back([this] { work(); });
}

BlockInflater::~BlockInflater() {
    // Workers look at the flag only between blocks, so each finishes the block in hand. They must
    // be joined before the members they use go away, and destroying a joinable std::thread would
    // end the program.
    m_stopping = true;
    for (std::thread& worker : m_workers)
        worker.join();
}

std::optional<QByteArray> BlockInflater::inflate(const DownloadResult& download, const Block& block, bool checkDigest) {
    if (block.compressedSize < 0 || block.size < 0)
        return std::nullopt;
    // The download is not read for an empty file. Its MD5 sum must be that of no bytes, whatever
    // checkDigest says.
    if (block.size == 0) {
        if (Md5Digest::ofBytes(QByteArray()).compare(block.md5, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        return QByteArray();
    }
    // Checked before the allocation, so a wrong size in the list cannot demand huge memory.
    if (!claimFits(block.compressedSize, block.size))
        return std::nullopt;
    const std::optional<QByteArray> compressed = download.block(block.offset, block.compressedSize);
    if (!compressed)
        return std::nullopt;
    QByteArray contents;
    try {
        contents = QByteArray(block.size, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        // On a worker thread an escaping exception would end the program: the file is left out instead.
        return std::nullopt;
    }
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    uLongf length = static_cast<uLongf>(block.size);
    const int result =
        uncompress(reinterpret_cast<Bytef*>(contents.data()), &length,
                   reinterpret_cast<const Bytef*>(compressed->constData()), static_cast<uLong>(compressed->size()));
    // A stream shorter than claimed still answers Z_OK, so the length is compared too; otherwise
    // the tail of the buffer would stay uninitialized.
    if (result != Z_OK || length != static_cast<uLongf>(block.size))
        return std::nullopt;
    if (checkDigest && Md5Digest::ofBytes(contents).compare(block.md5, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return contents;
}

// Repeats the steps of inflate to see which one fails, at the cost of decompressing the block
// again. The answer makes sense only for a block that inflate refused: one with nothing wrong
// would get the MD5 reason at the end.
QString BlockInflater::failureReason(size_t index) const {
    if (index >= m_blocks.size())
        return QStringLiteral("it has no block in the download");
    const Block& block = m_blocks[index];
    if (block.compressedSize < 0 || block.size < 0)
        return QStringLiteral("the file list gives it a negative size");
    if (block.size > 0) {
        const std::optional<QByteArray> compressed = m_download.block(block.offset, block.compressedSize);
        if (!compressed)
            return QStringLiteral("the download ended before its block");
        if (!claimFits(block.compressedSize, block.size))
            return QStringLiteral("its block of %1 bytes cannot decompress to the %2 bytes of the file list")
                .arg(block.compressedSize)
                .arg(block.size);
        QByteArray contents;
        try {
            contents = QByteArray(block.size, Qt::Uninitialized);
        } catch (const std::bad_alloc&) {
            return QStringLiteral("there was not enough memory for its %1 bytes").arg(block.size);
        }
        uLongf length = static_cast<uLongf>(block.size);
        const int result =
            uncompress(reinterpret_cast<Bytef*>(contents.data()), &length,
                       reinterpret_cast<const Bytef*>(compressed->constData()), static_cast<uLong>(compressed->size()));
        if (result == Z_BUF_ERROR)
            return QStringLiteral("its block decompresses to more than the %1 bytes of the file list").arg(block.size);
        if (result != Z_OK)
            return QStringLiteral("its block could not be decompressed (zlib: %1)").arg(QLatin1String(zError(result)));
        if (length != static_cast<uLongf>(block.size))
            return QStringLiteral("its block decompresses to %1 bytes, not the %2 of the file list")
                .arg(length)
                .arg(block.size);
    }
    // Size and decompression passed, or the size is 0, so the digest is what remains.
    return QStringLiteral("its contents do not have the MD5 sum of the file list");
}

void BlockInflater::work() {
    // Blocks are handed out in order, so the caller, which takes them in order, seldom waits.
    for (size_t index = m_next++; index < m_blocks.size() && !m_stopping; index = m_next++) {
        std::optional<QByteArray> contents;
        try {
            // With m_keepContents off, a good block becomes an empty array, not an empty optional,
            // so the caller can still tell success from failure.
            contents = inflate(m_download, m_blocks[index]);
            // Checked and let go: what is held stays small however many blocks are ahead of the caller.
            if (contents && !m_keepContents)
                *contents = QByteArray();
        } catch (const std::bad_alloc&) {
            // Digesting can run out of memory too; the file is left out, the program goes on.
            contents.reset();
        }
        // Only storing the outcome needs the lock; the slow inflating above runs in parallel.
        std::lock_guard lock(m_mutex);
        m_results[index].contents = std::move(contents);
        m_results[index].done = true;
        // Wakes the caller only for the block it waits for: finishing block 7 while it waits for 5
        // wakes nobody. One index and notify_one serve a single waiting caller at a time.
        if (m_awaited == index)
            m_done.notify_one();
    }
}

std::optional<QByteArray> BlockInflater::take(size_t index) {
    if (index >= m_blocks.size())
        return std::nullopt;
    if (m_workers.empty()) {
        Result& result = m_results[index];
        // Each block is handed out once; a second call gets no value, as with workers.
        if (result.taken)
            return std::nullopt;
        result.taken = true;
        std::optional<QByteArray> contents = inflate(m_download, m_blocks[index]);
        if (contents && !m_keepContents)
            *contents = QByteArray();
        return contents;
    }
    std::unique_lock lock(m_mutex);
    Result& result = m_results[index];
    // Set under the same lock the worker holds when it compares, so the wake-up cannot be missed.
    // If the block is already done, the wait returns at once.
    m_awaited = index;
    m_done.wait(lock, [&] { return result.done; });
    m_awaited = size_t(-1);
    // After the move below, the stored optional still holds a value, though a moved-from one.
    // Without this test a second call could pass that off as a good block.
    if (result.taken)
        return std::nullopt;
    result.taken = true;
    return std::move(result.contents);
}
