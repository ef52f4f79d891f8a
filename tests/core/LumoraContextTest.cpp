// The context an update runs in: which one is current, what a reset keeps, and the update each holds.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/LumoraContext.h"
#include "core/MainWindowHooks.h"
#include "layout/UpdateRun.h"

namespace {

// Keeps the status texts it is given. The other hooks do nothing, as the tests here compare
// nothing but those texts.
class CountingWindow : public MainWindowHooks {
public:
    void LumoraUpdateStatus(const QString& text) override { statuses.append(text); }
    void LumoraUpdateProgressBar(qint32, qint32) override {}
    void LumoraUpdateProgressText(const QString&, qint32) override {}
    void SetQuitAllowed(bool) override {}
    QStringList statuses;
};

TEST(LumoraContextTest, AnEnteredContextIsCurrentUntilItsScopeEndsAndScopesNest) {
    // Taken before a scope is entered, so the last check can show that leaving the outer scope
    // brings back exactly this context. Each scope restores the one that was current when it
    // began: the inner one goes back to first, not to program.
    LumoraContext& program = LumoraContext::current();
    LumoraContext first;
    LumoraContext second;
    {
        const LumoraContext::Scope outer(first);
        EXPECT_EQ(&LumoraContext::current(), &first);
        {
            const LumoraContext::Scope inner(second);
            EXPECT_EQ(&LumoraContext::current(), &second);
        }
        EXPECT_EQ(&LumoraContext::current(), &first);
    }
    EXPECT_EQ(&LumoraContext::current(), &program);
}

TEST(LumoraContextTest, AResetForgetsTheRunButKeepsThePlatformServices) {
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    LumoraContext context;
    context.platform.setDataFolder(data);
    context.installation.wowPath = QStringLiteral("/games/A");
    context.lookOnly = true;
    context.programState = 12;
    context.protectionFaultsTold.insert(QStringLiteral("list\nwhy"));
    // Using the run before the reset gives the null check on context.update something to prove:
    // the reset drops the whole update, it does not just empty its record.
    UpdateRun::of(context).record.noteInstalled(QStringLiteral("X.lua"));
    context.resetToDefaults();
    EXPECT_EQ(context.platform.dataFolder(), data);
    EXPECT_TRUE(context.installation.wowPath.isEmpty());
    EXPECT_FALSE(context.lookOnly);
    EXPECT_EQ(context.programState, 0);
    EXPECT_TRUE(context.protectionFaultsTold.isEmpty());
    EXPECT_EQ(context.update, nullptr);
}

TEST(LumoraContextTest, EachContextHasItsOwnUpdateAndReportsToItsOwnWindow) {
    LumoraContext first;
    LumoraContext second;
    UpdateRun& one = UpdateRun::of(first);
    // Asking again returns the same object, so code may fetch the run wherever it needs it and
    // still share one record and one cancel flag.
    EXPECT_EQ(&UpdateRun::of(first), &one);
    EXPECT_NE(&UpdateRun::of(second), &one);
    one.record.noteInstalled(QStringLiteral("A.lua"));
    one.cancelRequested = true;
    EXPECT_TRUE(UpdateRun::of(second).record.installed.isEmpty());
    EXPECT_FALSE(UpdateRun::of(second).cancelRequested);

    CountingWindow window;
    first.mainWindow = &window;
    first.progress().LumoraUpdateStatus(QStringLiteral("Checking Lumora Files"));
    // No window was set for the second context, so its text must go nowhere, and above all not to
    // the first context's window.
    second.progress().LumoraUpdateStatus(QStringLiteral("not shown anywhere"));
    EXPECT_EQ(window.statuses, QStringList{QStringLiteral("Checking Lumora Files")});
}

} // namespace
