/*
 * Checks how a typed choice is resolved against a server's list of distributions, and the message
 * handed back through the last argument when nothing matches.
 */
#include <gtest/gtest.h>

#include "windows/main/DistributionChoice.h"

namespace {

TEST(DistributionChoiceTest, FindsByNumberOrNameAndNamesTheListedOnesOtherwise) {
    // The third name equals the second's number, so the choice "2" shows that a number wins over a
    // name.
    const LumoraDistributionList listed{makeLumoraDistribution(1, QStringLiteral("Lumora Full")),
                                        makeLumoraDistribution(2, QStringLiteral("Lumora Lite")),
                                        makeLumoraDistribution(3, QStringLiteral("2"))};
    struct Case {
        const char* choice;
        qint32 expected; // 0: none
    };
    // Names match whole, ignoring case and outer spaces: "Lumora" begins two names yet finds none.
    const Case cases[] = {
        {"2", 2}, {"lumora lite", 2}, {" Lumora Full ", 1}, {"3", 3}, {"9", 0}, {"Lumora", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        QString why;
        const LumoraDistributionPtr found = DistributionChoice::find(QString::fromLatin1(c.choice), listed, &why);
        if (c.expected == 0) {
            EXPECT_EQ(found, nullptr);
            EXPECT_TRUE(why.endsWith(QStringLiteral("it has 1 \"Lumora Full\", 2 \"Lumora Lite\", 3 \"2\".")))
                << why.toStdString();
        } else {
            // Ends the test on null, since the next line dereferences the result.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->DistValue, c.expected);
        }
    }
    QString why;
    EXPECT_EQ(DistributionChoice::find(QStringLiteral("1"), {}, &why), nullptr);
    EXPECT_EQ(why, QStringLiteral("The update server lists no distributions, so there is no distribution \"1\"."));
}

} // namespace
