#include <gtest/gtest.h>

#include "windows/addonmanager/ContrastColors.h"

namespace {

TEST(ContrastColorsTest, RatiosFollowTheWcagFormula) {
    struct Case {
        quint32 a;
        quint32 b;
        double ratio;
    };
    const Case cases[] = {
        {0xFF000000u, 0xFFFFFFFFu, 21.0}, {0xFFFFFFFFu, 0xFF000000u, 21.0}, // order does not matter
        {0xFF777777u, 0xFF777777u, 1.0},  {0xFF00FF00u, 0xFFFFFFFFu, 1.37}, // pure green on white: unreadable
        {0xFF767676u, 0xFFFFFFFFu, 4.54},                                   // the lightest grey that passes on white
        {0x00000000u, 0xFFFFFFFFu, 21.0},                                   // alpha is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " on " << c.b);
        EXPECT_NEAR(ContrastColors::contrastRatio(c.a, c.b), c.ratio, 0.01);
    }
}

TEST(ContrastColorsTest, ReadableColoursKeepTheirHueAndReachTheMinimum) {
    struct Case {
        quint32 wanted;
        quint32 background;
        int dominant; // 16 red, 8 green
    };
    const Case cases[] = {
        {0xFF00FF00u, 0xFFFFFFFFu, 8},  // green on white goes darker
        {0xFF00FF00u, 0xFFEDF3FEu, 8},  // and on the light stripe
        {0xFFFF0000u, 0xFF3366CCu, 16}, // red on the selection
        {0xFFFF0000u, 0xFF308CC6u, 16}, // red on a lighter selection
        {0xFFFF0000u, 0xFF1E1E1Eu, 16}, // red on a dark base goes lighter
        {0xFF00FF00u, 0xFF2A82DAu, 8},  // green on a dark palette's selection
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.wanted << " on " << c.background);
        EXPECT_LT(ContrastColors::contrastRatio(c.wanted, c.background), ContrastColors::textMinimum);
        const quint32 readable = ContrastColors::readableOn(c.wanted, c.background);
        EXPECT_GE(ContrastColors::contrastRatio(readable, c.background), ContrastColors::textMinimum);
        const int mine = int((readable >> c.dominant) & 0xFF);
        for (const int other : {0, 8, 16}) {
            if (other != c.dominant) {
                EXPECT_GT(mine, int((readable >> other) & 0xFF));
            }
        }
    }
    // A colour that reads already is kept.
    EXPECT_EQ(ContrastColors::readableOn(0xFF000000u, 0xFFFFFFFFu), 0xFF000000u);
    EXPECT_EQ(ContrastColors::readableOn(0xFFE0E0E0u, 0xFF1E1E1Eu), 0xFFE0E0E0u);
}

} // namespace
