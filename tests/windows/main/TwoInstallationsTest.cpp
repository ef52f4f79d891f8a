// Two game installations in one process against the reference server: one after the other in one
// program context, and two windows' updates at the same time, each in a context of its own. Each
// installation has its own game folder, preferences file and distribution (its own release), so
// anything one update leaves where the next one finds it shows as a file, a record or a name of the
// other release.
#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/UpdateRecord.h"
#include "net/LumoraRetrieveData.h"
#include "net/ServerAddress.h"
#include "platform/Platform.h"
#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/TestEnvironment.h"
#include "support/UpdateFlowSupport.h"
#include "windows/FakeViews.h"
#include "windows/main/LumoraMain.h"

using C = LumoraMainView::Control;
using namespace UpdateFlowSupport;

namespace {

QByteArray lua(const char* addon, int revision) {
    QByteArray text = "-- " + QByteArray(addon) + " revision " + QByteArray::number(revision) + "\n";
    for (int i = 0; i < 300; ++i)
        text += "local value" + QByteArray::number(i) + " = " + QByteArray::number(i * revision) + "\n";
    return text;
}

// Two releases that share one addon's name with other contents, so that a record or a file carried from
// one installation to the other shows as a wrong MD5 as well as a name too many.
FileTree releaseA() {
    return {
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Interface: 100200\n## Title: Alpha\nAlpha.lua\n"},
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"), lua("Alpha", 1)},
        {QStringLiteral("Interface\\AddOns\\Shared\\Shared.toc"), "## Interface: 100200\n## Title: Shared A\n"},
        {QStringLiteral("Interface\\AddOns\\Shared\\Media\\a.ogg"), noise(120'000, 3)},
        {QStringLiteral("Lumora.txt"), "Lumora release notes\nLumora-r100 | 2026-12-20\n"},
    };
}

FileTree releaseB() {
    return {
        {QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc"), "## Interface: 100200\n## Title: Beta\nBeta.lua\n"},
        {QStringLiteral("Interface\\AddOns\\Beta\\Beta.lua"), lua("Beta", 2)},
        {QStringLiteral("Interface\\AddOns\\Shared\\Shared.toc"), "## Interface: 100200\n## Title: Shared B\n"},
        {QStringLiteral("Interface\\AddOns\\Shared\\Media\\b.ogg"), noise(150'000, 5)},
        {QStringLiteral("Lumora.txt"), "Lumora release notes\nLumora-r200 | 2026-12-28\n"},
    };
}

QStringList sortedNames(const QStringList& names) {
    QStringList sorted = names;
    sorted.sort(Qt::CaseInsensitive);
    return sorted;
}

QStringList sortedNames(const FileTree& tree) {
    return sortedNames(tree.keys());
}

// One game installation: its folder, its preferences file and the distribution it follows.
struct Installation {
    QString folder;
    QString prefsFile;
    int distribution = 1;

    FileTree tree() const {
        FileTree files = filesBelow(folder);
        // Made by the check when the folder has none.
        files.remove(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"));
        return files;
    }
};

// The window of one installation: its view, its logic and the context its updates run in.
struct Window {
    std::unique_ptr<FakeLumoraMainView> view = std::make_unique<FakeLumoraMainView>();
    FakeViewFactory views;
    std::unique_ptr<LumoraMain> main;

    bool idle() const {
        return main->MainState == LumoraMain::State::Idle && main->app().dataFetcher &&
               main->app().dataFetcher->CurrentFetchState == 0;
    }
};

class TwoInstallationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = makeInstallation(QStringLiteral("Game A"), 1);
        b = makeInstallation(QStringLiteral("Game B"), 2);
        ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"), releaseA())) << server.lastOutput().toStdString();
        ASSERT_TRUE(server.publish(2, QStringLiteral("Lumora Lite"), releaseB())) << server.lastOutput().toStdString();
        ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
        ASSERT_TRUE(ServerAddress::setOverride(server.address()));
    }

    void TearDown() override { ServerAddress::clearOverride(); }

    Installation makeInstallation(const QString& name, int distribution) {
        Installation made;
        made.folder = env.root() + u'/' + name;
        made.prefsFile = env.root() + u'/' + name + QStringLiteral(" prefs/") + LumoraPreferences::fileName();
        made.distribution = distribution;
        QDir().mkpath(made.folder + QStringLiteral("/Interface/AddOns"));
        QDir().mkpath(QFileInfo(made.prefsFile).path());
        return made;
    }

    // Opens the installation's window in the context: a new preferences file of its own, following the
    // installation's distribution, and its game folder given as on the command line.
    static std::unique_ptr<Window> open(const Installation& installation, LumoraContext& context) {
        auto window = std::make_unique<Window>();
        WindowContext services;
        services.app = &context;
        services.loadPreferences = [installation](LumoraPreferences& prefs) {
            prefs.theFile = FileItem::fromPath(installation.prefsFile);
            prefs.FetchDistributions = nullptr;
            prefs.GenerateDefaults();
            prefs.SetPref(PreferenceKeys::UseDistribution.key(), QString::number(installation.distribution));
        };
        window->main = std::make_unique<LumoraMain>(*window->view, window->views, services);
        window->main->setGameFolderOverride(installation.folder);
        window->main->Open();
        return window;
    }

    static void close(std::unique_ptr<Window>& window) {
        window->main->Close();
        window->main.reset();
        window.reset();
    }

    // The stored records of the installation's preferences file, as name to MD5.
    QMap<QString, QString> recordsOnDisk(const Installation& installation) const {
        QMap<QString, QString> records;
        if (!QFile::exists(installation.prefsFile))
            return records;
        // LoadPrefs reads the file in the preferences folder: point it at this installation's for the read.
        LumoraPreferences prefs;
        LumoraContext::current().platform.setPreferencesFolder(QFileInfo(installation.prefsFile).path());
        prefs.LoadPrefs();
        LumoraContext::current().platform.setPreferencesFolder(env.prefsPath());
        for (qint32 i = 0; i <= prefs.GetFileCount(); ++i) {
            if (const LumoraFilePtr f = prefs.GetFile(i))
                records.insert(f->fileName, f->md5Sum);
        }
        return records;
    }

    static QMap<QString, QString> md5s(const FileTree& tree) {
        QMap<QString, QString> sums;
        for (auto it = tree.cbegin(); it != tree.cend(); ++it)
            sums.insert(it.key(), md5Of(it.value()));
        return sums;
    }

    // What shows that an installation's update was its own: its folder holds exactly its release, its
    // records are exactly its release's, and what the update did names only its release's files.
    static void expectOnlyItsRelease(const Installation& installation, const FileTree& release,
                                     const UpdateRecord& record, LumoraContext& context) {
        EXPECT_EQ(treeDifference(release, installation.tree()), QString());
        EXPECT_EQ(context.installation.wowPath, installation.folder);
        ASSERT_NE(context.installation.preferences, nullptr);
        QMap<QString, QString> inMemory;
        for (qint32 i = 0; i <= context.installation.preferences->GetFileCount(); ++i) {
            if (const LumoraFilePtr f = context.installation.preferences->GetFile(i))
                inMemory.insert(f->fileName, f->md5Sum);
        }
        EXPECT_EQ(inMemory, md5s(release));
        EXPECT_EQ(sortedNames(record.installed), sortedNames(release));
        EXPECT_TRUE(record.failed.isEmpty());
        EXPECT_TRUE(record.removed.isEmpty());
        EXPECT_TRUE(record.leftInPlace.isEmpty());
        QStringList listed;
        for (const LumoraFilePtr& f : std::as_const(*context.dataFetcher->CurrentFiles))
            listed.append(f->fileName);
        EXPECT_EQ(sortedNames(listed), sortedNames(release));
    }

    TestEnvironment env;
    ReferenceServer server;
    Installation a;
    Installation b;
};

TEST_F(TwoInstallationsTest, TwoInstallationsUpdatedOneAfterTheOtherInOneContextEachGetOnlyTheirRelease) {
    LumoraContext app;
    app.platform = env.platform();
    const LumoraContext::Scope entered(app);

    std::unique_ptr<Window> first = open(a, app);
    ASSERT_EQ(first->main->MainState, LumoraMain::State::Idle);
    first->main->patch_Action();
    ASSERT_TRUE(waitUntil([&] { return first->idle(); })) << first->view->controlText(C::status).toStdString();
    ASSERT_EQ(first->view->controlText(C::status), QStringLiteral("Done"));
    expectOnlyItsRelease(a, releaseA(), first->main->updateRecord(), app);
    close(first);
    const FileTree aAfterItsUpdate = a.tree();

    // The second installation in the same program context, with nothing reset in between.
    std::unique_ptr<Window> second = open(b, app);
    ASSERT_EQ(second->main->MainState, LumoraMain::State::Idle);
    // A new installation: nothing of the first one's records makes it look installed.
    EXPECT_EQ(second->view->controlText(C::patch), QStringLiteral("Install Lumora"));
    second->main->patch_Action();
    ASSERT_TRUE(waitUntil([&] { return second->idle(); })) << second->view->controlText(C::status).toStdString();
    ASSERT_EQ(second->view->controlText(C::status), QStringLiteral("Done"));
    expectOnlyItsRelease(b, releaseB(), second->main->updateRecord(), app);
    close(second);

    // The first installation's folder is as its own update left it, and each file keeps its own records.
    EXPECT_EQ(treeDifference(aAfterItsUpdate, a.tree()), QString());
    EXPECT_EQ(recordsOnDisk(a), md5s(releaseA()));
    EXPECT_EQ(recordsOnDisk(b), md5s(releaseB()));
}

TEST_F(TwoInstallationsTest, TwoWindowsUpdateTheirInstallationsSideBySideEachInItsOwnContext) {
    LumoraContext appA;
    LumoraContext appB;
    appA.platform = env.platform();
    appB.platform = env.platform();
    std::unique_ptr<Window> first = open(a, appA);
    std::unique_ptr<Window> second = open(b, appB);
    ASSERT_EQ(first->main->MainState, LumoraMain::State::Idle);
    ASSERT_EQ(second->main->MainState, LumoraMain::State::Idle);
    EXPECT_NE(appA.dataFetcher, appB.dataFetcher);
    EXPECT_NE(appA.installation.preferences, appB.installation.preferences);

    first->main->patch_Action();
    second->main->patch_Action();
    // Both sessions are under way at once: neither has had its answer yet.
    EXPECT_FALSE(first->idle());
    EXPECT_FALSE(second->idle());
    ASSERT_TRUE(waitUntil([&] { return first->idle() && second->idle(); }))
        << first->view->controlText(C::status).toStdString() << " / "
        << second->view->controlText(C::status).toStdString();
    runFor(50);

    EXPECT_EQ(first->view->controlText(C::status), QStringLiteral("Done"));
    EXPECT_EQ(second->view->controlText(C::status), QStringLiteral("Done"));
    expectOnlyItsRelease(a, releaseA(), first->main->updateRecord(), appA);
    expectOnlyItsRelease(b, releaseB(), second->main->updateRecord(), appB);
    close(first);
    close(second);
    EXPECT_EQ(recordsOnDisk(a), md5s(releaseA()));
    EXPECT_EQ(recordsOnDisk(b), md5s(releaseB()));
}

} // namespace
