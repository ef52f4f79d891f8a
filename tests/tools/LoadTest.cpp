// 200 sessions at once against one server: distribution list, file list and every block of a 20 MB
// distribution each, every byte decompressed and checked. Bounded: it gives up by itself after a minute.
#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include "common/Md5Digest.h"
#include "common/StreamInflater.h"
#include "support/ReferenceServer.h"

#include "WireClient.h"

namespace {

constexpr int kSessions = 200;
// 20 << 20 is 20,971,520 bytes. The files add up to exactly this, because makeDistribution cuts
// the last one to what is left.
constexpr qint64 kDistributionBytes = 20 << 20;
// One deadline shared by the sessions, not a fresh one for each; connecting has its own limit of
// 20 s in runSession.
constexpr int kDeadlineMs = 50000;

// Half compressible text, half random bytes, in files of 64 KB to 512 KB.
QMap<QString, QByteArray> makeDistribution() {
    // The fixed seed gives the same files on each run, so a failure can be repeated.
    QRandomGenerator random(20261220);
    QMap<QString, QByteArray> files;
    qint64 total = 0;
    for (int i = 0; total < kDistributionBytes; ++i) {
        // The drawn size lies between 65,536 and 524,287 bytes. The last file takes the remainder
        // instead and may be smaller than 64 KB; that is also what lets the loop end exactly at
        // the total.
        const qint64 size = std::min<qint64>(64 * 1024 + random.bounded(448 * 1024), kDistributionBytes - total);
        QByteArray contents;
        if (i % 2 == 0) {
            contents.reserve(size);
            while (contents.size() < size)
                contents += "local value" + QByteArray::number(random.bounded(100000)) + " = frame:GetWidth() * " +
                            QByteArray::number(random.bounded(1000)) + "\n";
            // The last line appended usually runs past the size, so the surplus is cut off.
            contents.truncate(size);
        } else {
            // fillRange writes whole 32-bit words, so the buffer is rounded up first: 65,537 bytes
            // become 65,540, are filled as 16,385 words and then cut back.
            contents.resize((size + 3) / 4 * 4);
            random.fillRange(reinterpret_cast<quint32*>(contents.data()), contents.size() / 4);
            contents.truncate(size);
        }
        // The running number in the file name keeps the keys distinct, so no insert replaces an
        // earlier file and the total stays true.
        files.insert(QStringLiteral("Interface\\AddOns\\Load%1\\File%2.%3")
                         .arg(i % 12)
                         .arg(i)
                         .arg(i % 2 == 0 ? QStringLiteral("lua") : QStringLiteral("blp")),
                     contents);
        total += size;
    }
    return files;
}

// Shared by the session threads. The counters are atomic and the mutex guards firstError alone;
// the test reads that text without the lock, which is sound because it has joined the threads by
// then.
struct Outcome {
    std::atomic<int> completed{0};
    std::atomic<int> failed{0};
    std::atomic<qint64> bytes{0};
    std::mutex mutex;
    QString firstError;

    void fail(const QString& error) {
        ++failed;
        std::lock_guard<std::mutex> lock(mutex);
        if (firstError.isEmpty())
            firstError = error;
    }
};

// Body of one thread. It stops at the first failure, so a session adds to either failed or
// completed, not to both. What it takes by reference must outlive the thread; the deadline is a
// copy with the same moment of expiry.
void runSession(const QString& host, quint16 port, const QByteArray& expectedDistributions,
                const QByteArray& expectedList, const QList<WireRecord>& records, const QByteArray& request,
                const QHash<QString, QString>& digests, QDeadlineTimer deadline, Outcome* outcome) {
    WireClient client;
    if (!client.connectTo(host, port, 20000))
        return outcome->fail(QStringLiteral("no connection"));
    client.send("D\n");
    const QByteArray distributions = client.readExactly(expectedDistributions.size(), deadline);
    // One comparison covers both a reply cut short and a reply with other bytes; the start of what
    // came is kept for the message.
    if (distributions != expectedDistributions)
        return outcome->fail(QStringLiteral("distribution list: ") + QString::fromUtf8(distributions.left(80)));
    client.send("P 1\n");
    const QByteArray list = client.readExactly(expectedList.size(), deadline);
    if (list != expectedList)
        return outcome->fail(QStringLiteral("file list differs after %1 bytes").arg(list.size()));
    client.send(request);
    qint64 received = 0;
    QByteArray block;
    QByteArray contents;
    for (const WireRecord& record : records) {
        client.readExactlyInto(&block, record.compressedSize, deadline);
        received += block.size();
        // Checked before decompressing, so that a block cut short is reported as such, with the
        // deadline told apart from a closed connection, and not as bad data.
        if (block.size() != record.compressedSize)
            return outcome->fail(
                QStringLiteral("%1: %2 of %3 bytes before %4")
                    .arg(record.name)
                    .arg(block.size())
                    .arg(record.compressedSize)
                    .arg(deadline.hasExpired() ? QStringLiteral("the deadline") : QStringLiteral("the server closed")));
        if (!StreamInflater::inflateExact(block, record.size, &contents))
            return outcome->fail(record.name + QStringLiteral(": the block does not decompress to its size"));
        if (Md5Digest::hexOf(contents) != digests.value(record.name))
            return outcome->fail(record.name + QStringLiteral(": wrong contents"));
    }
    // Bytes are added at the very end, so the printed total leaves out what failed sessions
    // received.
    outcome->bytes += received;
    ++outcome->completed;
}

TEST(LoadTest, ManySessionsGetEveryByte) {
    const QMap<QString, QByteArray> files = makeDistribution();
    QHash<QString, QString> digests;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        digests.insert(it.key(), Md5Digest::hexOf(it.value()));

    ReferenceServer server;
    ASSERT_TRUE(server.publish(1, QStringLiteral("Load"), files, {QStringLiteral("--level"), QStringLiteral("1")}))
        << server.lastOutput().toStdString();
    // Every session comes from 127.0.0.1: the limit per address must not be what is measured here.
    ASSERT_TRUE(server.start({QStringLiteral("--max-per-address"), QStringLiteral("1000")}))
        << server.lastOutput().toStdString();

    // One session first, for the texts every other session must receive byte for byte.
    WireClient probe;
    ASSERT_TRUE(probe.connectTo(server.host(), server.port()));
    const QByteArray expectedDistributions = probe.distributionList();
    // One publish, hence one line for the distribution, the "D" line and version 1.
    ASSERT_EQ(expectedDistributions, QByteArray("1 Load\nD\n1\n"));
    const QByteArray expectedList = probe.fileList(1);
    const QList<WireRecord> records = parseFileList(expectedList);
    ASSERT_EQ(records.size(), files.size());
    QByteArray request;
    for (const WireRecord& r : records) {
        // Comparing the listed digests with those of the source files here means that a mismatch
        // inside a session points to the block sent, not to the list.
        ASSERT_EQ(r.md5, digests.value(r.name)) << r.name.toStdString();
        request += "c\n" + r.name.toUtf8() + '\n';
    }
    request += "C\n";
    probe.close();

    // Declared before the threads, which hold a pointer to it, and alive until they have been
    // joined.
    Outcome outcome;
    const QDeadlineTimer deadline(kDeadlineMs);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    threads.reserve(kSessions);
    for (int i = 0; i < kSessions; ++i) {
        // std::thread copies its arguments; std::cref makes the sessions share the expected texts,
        // the records and the digests. They only read them, so no lock is needed.
        threads.emplace_back(runSession, server.host(), server.port(), std::cref(expectedDistributions),
                             std::cref(expectedList), std::cref(records), std::cref(request), std::cref(digests),
                             deadline, &outcome);
    }
    // Nothing that can return early, such as an ASSERT, may stand between starting and joining:
    // destroying a thread that is still joinable ends the program.
    for (std::thread& t : threads)
        t.join();
    const qint64 elapsed = clock.elapsed();

    EXPECT_EQ(outcome.failed.load(), 0) << outcome.firstError.toStdString();
    EXPECT_EQ(outcome.completed.load(), kSessions);
    // Bytes / 1000 / milliseconds gives MB/s: 4,000,000,000 bytes in 4000 ms are 1000 MB/s. The
    // lower bound of 1 ms avoids a division by zero.
    std::printf("%d sessions, %d files, %.1f MB received in %lld ms (%.0f MB/s)\n", outcome.completed.load(),
                int(records.size()), double(outcome.bytes.load()) / 1e6, static_cast<long long>(elapsed),
                double(outcome.bytes.load()) / 1e3 / double(std::max<qint64>(1, elapsed)));
    EXPECT_TRUE(server.isRunning());
}

} // namespace
