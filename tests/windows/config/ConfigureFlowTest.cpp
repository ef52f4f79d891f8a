// "Configure" in the main window against the reference server on loopback: the configuration window's
// "Complete File Check" makes the main window run a complete check once the window has closed.
#include <gtest/gtest.h>

#include <memory>

#include "core/LumoraContext.h"
#include "net/LumoraRetrieveData.h"
#include "net/ServerAddress.h"
#include "support/ReferenceServer.h"
#include "support/TestEnvironment.h"
#include "support/UpdateFlowSupport.h"
#include "windows/FakeViews.h"
#include "windows/main/LumoraMain.h"

using namespace UpdateFlowSupport;

namespace {

const QString kToc = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc");
const QString kLua = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua");

TEST(ConfigureFlow, TheFileCheckButtonRunsACompleteCheckAfterTheWindowHasClosed) {
    TestEnvironment env;
    env.makeGameFolder();
    ReferenceServer server;
    const FileTree tree = {{kToc, "## Interface: 100200\n## Title: Alpha\nAlpha.lua\n"}, {kLua, noise(5000, 1)}};
    ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"), tree)) << server.lastOutput().toStdString();
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    ASSERT_TRUE(ServerAddress::setOverride(server.address()));

    FakeLumoraMainView view;
    FakeViewFactory views;
    LumoraMain main(view, views);
    main.setGameFolderOverride(env.gamePath());
    main.Open();
    ASSERT_EQ(main.MainState, 1);
    const auto idle = [&] {
        return main.MainState == 1 && LumoraContext::current().dataFetcher &&
               LumoraContext::current().dataFetcher->CurrentFetchState == 0;
    };
    main.patch_Action();
    ASSERT_TRUE(waitUntil(idle));
    ASSERT_EQ(env.readGameFile(kLua), tree.value(kLua));

    // A file damaged behind the program's back: its record still names the right sum, so only a
    // complete check finds it.
    env.writeGameFile(kLua, "damaged");
    qint32 stateInside = -1;
    views.config = [&] {
        auto config = std::make_unique<FakeConfigView>();
        config->duringModal = [&](FakeConfigView& v) {
            stateInside = main.MainState;
            v.logic->filecheck_Action();
            // Nothing runs while the window is open.
            EXPECT_EQ(LumoraContext::current().dataFetcher->CurrentFetchState, 0);
        };
        return config;
    };
    main.Configure_Action();
    EXPECT_EQ(stateInside, 12);
    EXPECT_EQ(main.MainState, 6);
    ASSERT_TRUE(waitUntil(idle));
    EXPECT_EQ(env.readGameFile(kLua), tree.value(kLua));
    EXPECT_EQ(view.controls[LumoraMainView::Control::status].text, QStringLiteral("Done"));

    main.Close();
    ServerAddress::clearOverride();
}

} // namespace
