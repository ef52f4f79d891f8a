// The digester's workers run ahead of the consumer without a lock per file; these tests hold every
// answer against the digest of the file's bytes, whatever the consumer takes, forgets or leaves behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "install/Md5Digest.h"
#include "install/ParallelFileDigester.h"

namespace {

class ParallelFileDigesterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (int i = 0; i < kFiles; ++i) {
            // Lengths from empty to past the read buffer, so that some files take many reads.
            const qsizetype length = i % 50 == 0 ? FileDigester::BufferSize * 2 + i : (i * 37) % 5000;
            QByteArray bytes(length, Qt::Uninitialized);
            for (qsizetype b = 0; b < length; ++b)
                bytes[b] = static_cast<char>((b * 31 + i) & 0xff);
            QFile file(path(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            contents.append(bytes);
        }
    }
    QString path(int i) const { return dir.path() + QStringLiteral("/f%1").arg(i); }

    static constexpr int kFiles = 400;
    QTemporaryDir dir;
    QList<QByteArray> contents;
};

TEST_F(ParallelFileDigesterTest, EveryDigestTakenMatchesItsFileWhateverIsDiscardedOrLeft) {
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        ParallelFileDigester digester(threads, kFiles + 1);
        // Submitted in windows, as the check does it; every fifth is submitted with a wrong length.
        int submitted = 0;
        for (int i = 0; i < kFiles - 20; ++i) {
            while (submitted < kFiles && submitted < i + 64) {
                const qint64 length = contents.at(submitted).size() + (submitted % 5 == 4 ? 1 : 0);
                digester.submit(submitted, path(submitted), length);
                ++submitted;
            }
            if (i % 16 == 0)
                digester.startBatch();
            if (i % 7 == 3) {
                digester.discard(i);
                EXPECT_FALSE(digester.take(i));
                continue;
            }
            const std::optional<ParallelFileDigester::Digest> digest = digester.take(i);
            ASSERT_TRUE(digest) << i;
            EXPECT_EQ(digest->path, path(i));
            if (i % 5 == 4) {
                EXPECT_EQ(digest->result.status, FileDigester::Status::LengthDiffers) << i;
            } else {
                EXPECT_EQ(digest->result.status, FileDigester::Status::Digested) << i;
                EXPECT_EQ(digest->result.md5, Md5Digest::ofBytes(contents.at(i))) << i;
            }
            EXPECT_FALSE(digester.take(i)) << "a digest is taken once";
        }
        EXPECT_FALSE(digester.take(kFiles)) << "never submitted";
        EXPECT_FALSE(digester.take(-1));
        EXPECT_EQ(digester.pendingCount(), 20);
        // The last twenty are left for the digester to drop as it ends.
    }
}

TEST_F(ParallelFileDigesterTest, AnUnreadableFileIsReportedAndTheOthersGoOn) {
    ParallelFileDigester digester(2, 3);
    digester.submit(0, path(1), contents.at(1).size());
    digester.submit(1, dir.path() + QStringLiteral("/missing"), 10);
    digester.submit(2, dir.path(), 0);
    const auto first = digester.take(0);
    const auto missing = digester.take(1);
    const auto folder = digester.take(2);
    ASSERT_TRUE(first && missing && folder);
    EXPECT_EQ(first->result.md5, Md5Digest::ofBytes(contents.at(1)));
    EXPECT_EQ(missing->result.status, FileDigester::Status::Unreadable);
    EXPECT_FALSE(missing->result.error.isEmpty());
    EXPECT_EQ(folder->result.status, FileDigester::Status::Unreadable);
}

} // namespace
