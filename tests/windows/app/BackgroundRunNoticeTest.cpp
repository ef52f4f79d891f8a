/*
 * Checks how the exit code and the update record of a background run become the text of a desktop
 * notification, or none at all. A table pairs each exit code with a record and the expected
 * summary and body, and one loop puts every row through BackgroundRunNotice::forRun. No process,
 * bus or server is involved.
 */
#include <gtest/gtest.h>

#include "core/UpdateRecord.h"
#include "windows/app/BackgroundRunNotice.h"
#include "windows/app/HeadlessRun.h"

namespace {

TEST(BackgroundRunNoticeTest, SaysWhatChangedOrWhatFailedAndNothingWhenUpToDate) {
    UpdateRecord nothing;
    UpdateRecord updated;
    updated.installed = {QStringLiteral("a"), QStringLiteral("b")};
    updated.removed = {QStringLiteral("c")};
    // A copy, so the counts of 2 installed and 1 removed carry over and only the failed file is
    // new.
    UpdateRecord partly = updated;
    partly.failed = {{QStringLiteral("d"), QStringLiteral("disk full")}};
    UpdateRecord cleanedOnly;
    cleanedOnly.cleaned = {QStringLiteral("Interface\\AddOns\\Foreign")};
    struct Case {
        const char* what;
        int exit;
        const UpdateRecord* record;
        const char* summary; // nullptr: no notification
        const char* body;
    };
    // The exit code alone does not decide: Done and Cancelled each appear with an empty record,
    // which gives no notice, and with a cleaned item, which gives one. Failed gives one even with
    // an empty record.
    const Case cases[] = {
        {"up to date", HeadlessRun::Done, &nothing, nullptr, nullptr},
        {"updated", HeadlessRun::Done, &updated, "Lumora was updated (release r9)",
         "2 files updated, 1 file no longer in the release moved to the trash."},
        {"only cleaned", HeadlessRun::Done, &cleanedOnly, "Lumora was updated (release r9)",
         "1 foreign item cleaned out."},
        {"not all installed", HeadlessRun::NotAllInstalled, &partly,
         "Lumora was updated, but not completely (release r9)",
         "2 files updated, 1 file no longer in the release moved to the trash; 1 file could not be installed. Open "
         "Lumora Patcher to see which."},
        {"failed", HeadlessRun::Failed, &nothing, "The Lumora update failed", "The server went away."},
        {"stopped before it changed anything", HeadlessRun::Cancelled, &nothing, nullptr, nullptr},
        {"stopped after it cleaned", HeadlessRun::Cancelled, &cleanedOnly, "The Lumora update was stopped",
         "1 foreign item cleaned out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the failed row passes an error text, so the other bodies have to come from the
        // record's counts.
        const std::optional<BackgroundRunNotice> notice = BackgroundRunNotice::forRun(
            c.exit, *c.record, QStringLiteral("r9"),
            c.exit == HeadlessRun::Failed ? QStringLiteral("The server went away.") : QString());
        if (!c.summary) {
            EXPECT_FALSE(notice.has_value());
            continue;
        }
        // Ends the test here if there is no notice, since reading an empty optional is undefined.
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->summary, QString::fromLatin1(c.summary));
        EXPECT_EQ(notice->body, QString::fromLatin1(c.body));
    }
}

} // namespace
