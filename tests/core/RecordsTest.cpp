/*
 * Checks the starting values of new file and distribution records, and that lists share a file
 * record instead of holding copies of it.
 */
#include <gtest/gtest.h>

#include "core/LumoraDistribution.h"
#include "core/LumoraFile.h"

namespace {

TEST(Records, NewFileStartsEmpty) {
    const LumoraFilePtr file = makeLumoraFile();
    EXPECT_FALSE(file->install);
    EXPECT_FALSE(file->download);
    EXPECT_EQ(file->changeType, 0);
    EXPECT_TRUE(file->fileName.isEmpty());
    EXPECT_TRUE(file->Decompressed.isEmpty());
}

TEST(Records, OneRecordSeenThroughEveryList) {
    LumoraFileList currentFiles;
    LumoraFileList changedFiles;
    currentFiles.append(makeLumoraFile(QStringLiteral("Interface\\AddOns\\X\\X.toc"), QStringLiteral("abc")));
    // Appending copies the pointer, not the record. The edits made below through changedFiles must
    // therefore show in currentFiles; separate records would leave the first list with the old
    // name and empty contents.
    changedFiles.append(currentFiles.first());

    changedFiles.first()->Decompressed = "## Interface: 11200";
    changedFiles.first()->fileName = QStringLiteral("Interface\\DisabledAddOns\\X\\X.toc");

    EXPECT_EQ(currentFiles.first()->Decompressed, QByteArray("## Interface: 11200"));
    EXPECT_EQ(currentFiles.first()->fileName, QStringLiteral("Interface\\DisabledAddOns\\X\\X.toc"));
}

TEST(Records, DistributionKeepsNameWithBlanks) {
    const LumoraDistributionPtr dist = makeLumoraDistribution(2, QStringLiteral("Full Lumora Set"));
    EXPECT_EQ(dist->DistName, QStringLiteral("Full Lumora Set"));
    EXPECT_EQ(dist->DistValue, 2);
}

} // namespace
