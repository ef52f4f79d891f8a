/*
 * Checks that a finished download hands out the same blocks whether its bytes lie in memory or in
 * a spill on the disk. A spill is created for a folder and a size, filled by appends and then
 * wrapped, as a pointer to const, in a DownloadResult that reads from it. Copies of a result share
 * the spill, so discarding it through one of them must end reading through the others too.
 */
#include <gtest/gtest.h>

#include <limits>

#include <QDir>
#include <QTemporaryDir>

#include "net/DownloadResult.h"
#include "net/DownloadSpill.h"

namespace {

TEST(DownloadResult, ABlockIsGivenOnlyWhenItLiesWhollyWithinTheDownloadInMemoryOrOnTheDisk) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString why;
    const std::shared_ptr<DownloadSpill> spill = DownloadSpill::create(folder.path(), 8, &why);
    ASSERT_TRUE(spill) << why.toStdString();
    // Written in two pieces, as a download arrives.
    ASSERT_TRUE(spill->append("abc", 3, &why));
    ASSERT_TRUE(spill->append("defgh", 5, &why));
    // The spill has no name: the folder stays empty.
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    const DownloadResult inMemory({}, QByteArray("abcdefgh"));
    const DownloadResult onDisk({}, std::shared_ptr<const DownloadSpill>(spill));
    EXPECT_FALSE(inMemory.onDisk());
    EXPECT_TRUE(onDisk.onDisk());
    struct Case {
        qint64 offset;
        qint64 length;
        const char* bytes; // nullptr: no block
    };
    // Offset 8 with length 0 touches the end of the 8 bytes and is an empty block, not a missing
    // one; 7+2 would end at 9 and gives none. In the last row offset plus length overflows qint64,
    // so a bounds check that forms that sum would fail here.
    const Case cases[] = {
        {0, 8, "abcdefgh"}, {3, 2, "de"},     {8, 0, ""},       {7, 2, nullptr},
        {9, 0, nullptr},    {-1, 2, nullptr}, {2, -1, nullptr}, {4, std::numeric_limits<qint64>::max(), nullptr},
    };
    for (const DownloadResult* download : {&inMemory, &onDisk}) {
        SCOPED_TRACE(download->onDisk() ? "on the disk" : "in memory");
        EXPECT_EQ(download->size(), 8);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
            const std::optional<QByteArray> block = download->block(c.offset, c.length);
            ASSERT_EQ(block.has_value(), c.bytes != nullptr);
            if (c.bytes) {
                EXPECT_EQ(*block, QByteArray(c.bytes));
            }
        }
    }
}

// Once the installation has written every file, the blocks on the disk go for every holder of the download;
// those in memory stay.
TEST(DownloadResult, DiscardingLetsTheBlocksOnTheDiskGoForEveryHolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString why;
    const std::shared_ptr<DownloadSpill> spill = DownloadSpill::create(folder.path(), 8, &why);
    ASSERT_TRUE(spill) << why.toStdString();
    ASSERT_TRUE(spill->append("abcdefgh", 8, &why));
    const DownloadResult onDisk({}, std::shared_ptr<const DownloadSpill>(spill));
    // Copied before the discard, so the later reads through it show that the spill is shared.
    const DownloadResult holder = onDisk;
    const DownloadResult inMemory({}, QByteArray("abcdefgh"));
    ASSERT_EQ(holder.block(2, 3), QByteArray("cde"));

    onDisk.discardSpill();
    inMemory.discardSpill();
    EXPECT_FALSE(holder.block(2, 3).has_value());
    EXPECT_FALSE(onDisk.block(0, 8).has_value());
    EXPECT_EQ(inMemory.block(2, 3), QByteArray("cde"));
}

TEST(DownloadResult, ASpillThatCannotBeMadeSaysWhy) {
    QString why;
    // The expected text is the system's own wording for a missing folder.
    EXPECT_FALSE(DownloadSpill::create(QStringLiteral("/nonexistent-folder-of-the-test"), 10, &why));
    EXPECT_EQ(why, QStringLiteral("No such file or directory"));
}

} // namespace
