#include <gtest/gtest.h>

#include <limits>

#include "net/DownloadResult.h"

namespace {

TEST(DownloadResult, ABlockIsGivenOnlyWhenItLiesWhollyWithinTheDownload) {
    const DownloadResult download({}, QByteArray("abcdefgh"));
    struct Case {
        qint64 offset;
        qint64 length;
        const char* bytes; // nullptr: no block
    };
    const Case cases[] = {
        {0, 8, "abcdefgh"}, {3, 2, "de"},     {8, 0, ""},       {7, 2, nullptr},
        {9, 0, nullptr},    {-1, 2, nullptr}, {2, -1, nullptr}, {4, std::numeric_limits<qint64>::max(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
        const std::optional<QByteArray> block = download.block(c.offset, c.length);
        ASSERT_EQ(block.has_value(), c.bytes != nullptr);
        if (c.bytes) {
            EXPECT_EQ(*block, QByteArray(c.bytes));
        }
    }
}

} // namespace
