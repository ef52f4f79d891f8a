// Two updates driven by their sequencers at the same time, each in a context of its own with its own game
// folder, preferences and distribution, against the reference server: what each step hands to the next
// (file list, change set, download, outcome) is that update's alone.
#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QRecursiveMutex>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "layout/UpdateRun.h"
#include "net/LumoraDownloaderSupport.h"
#include "net/LumoraRetrieveData.h"
#include "net/ServerAddress.h"
#include "platform/FileItem.h"
#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/TestEnvironment.h"
#include "support/UpdateFlowSupport.h"
#include "windows/update/UpdateSequencer.h"

using namespace UpdateFlowSupport;

namespace {

// Shared.toc and Lumora.txt have the same paths in both releases but different text, so a mix-up
// of those two can be told only by content. Alpha's files exist in this release alone, so a mix-up
// there already shows in the names.
FileTree releaseA() {
    return {
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Interface: 100200\n## Title: Alpha\nAlpha.lua\n"},
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"), "-- Alpha\n" + noise(40'000, 1)},
        {QStringLiteral("Interface\\AddOns\\Shared\\Shared.toc"), "## Interface: 100200\n## Title: Shared A\n"},
        {QStringLiteral("Lumora.txt"), "Lumora release notes\nLumora-r100 | 2026-12-20\n"},
    };
}

FileTree releaseB() {
    return {
        {QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc"), "## Interface: 100200\n## Title: Beta\nBeta.lua\n"},
        {QStringLiteral("Interface\\AddOns\\Beta\\Beta.lua"), "-- Beta\n" + noise(60'000, 2)},
        {QStringLiteral("Interface\\AddOns\\Shared\\Shared.toc"), "## Interface: 100200\n## Title: Shared B\n"},
        {QStringLiteral("Lumora.txt"), "Lumora release notes\nLumora-r200 | 2026-12-28\n"},
    };
}

// Brings a file list into a fixed order, so that two lists compare equal whatever order their
// files came in. Duplicates are kept: a file listed twice makes the comparison fail.
QStringList sortedNames(const LumoraFileList& files) {
    QStringList names;
    for (const LumoraFilePtr& file : files)
        names.append(file->fileName);
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Takes the list by value, so the sort leaves the caller's list as it was.
QStringList sortedNames(QStringList names) {
    names.sort(Qt::CaseInsensitive);
    return names;
}

QStringList sortedNames(const FileTree& tree) {
    return sortedNames(tree.keys());
}

// One update without a window: its context (installation, preferences, session client) and the steps in
// the order the main window runs them when the installer is not shown, each step's result noted.
class Update : public LumoraDownloaderSupport {
public:
    // Builds the parts in order of dependence: preferences and client take the context, and the
    // sequencer takes references to context, run and client, so it comes last. The distribution
    // number must be one that the fixture has published, here 1 or 2.
    Update(const TestEnvironment& env, const QString& server, const QString& folder, int distribution) {
        context.platform = env.platform();
        // Each update asks the server of its own context.
        EXPECT_TRUE(ServerAddress::setOverride(context, server));
        context.rollBackCritical = &m_critical;
        context.installation.wowPath = folder;
        QDir().mkpath(folder + QStringLiteral("/Interface/AddOns"));
        const LumoraContext::Scope scope(context);
        m_prefs = std::make_unique<LumoraPreferences>(context);
        // The preferences file goes beside the game folder, not inside it: for "/Game A" it lies
        // in "/Game A prefs/". The later comparison of everything below the game folder therefore
        // never meets it.
        m_prefs->theFile = FileItem::fromPath(folder + QStringLiteral(" prefs/") + LumoraPreferences::fileName());
        QDir().mkpath(QFileInfo(m_prefs->theFile.absolutePath()).path());
        m_prefs->FetchDistributions = nullptr;
        m_prefs->GenerateDefaults();
        // Set after GenerateDefaults, so that the defaults cannot replace this update's choice.
        m_prefs->SetPref(PreferenceKeys::UseDistribution.key(), QString::number(distribution));
        context.installation.preferences = m_prefs.get();
        m_client = std::make_unique<LumoraRetrieveData>(context);
        context.dataFetcher = m_client.get();
        context.update = m_run;
        m_steps = std::make_unique<UpdateSequencer>(context, *m_run, *m_client);
        m_steps->reportTo(*this);
    }

    // The context is declared before the private members and so outlives them. Its raw pointers to
    // the client, the preferences and the mutex are cleared here, before those objects are
    // destroyed.
    ~Update() override {
        context.dataFetcher = nullptr;
        context.installation.preferences = nullptr;
        context.rollBackCritical = nullptr;
    }

    // Starts the chain; the callbacks below carry it on. The scope ends when this call returns,
    // which is why each callback that does work opens one of its own.
    void start() {
        const LumoraContext::Scope scope(context);
        m_steps->fetchFileList(true);
    }

    // A failure counts as an end too, so a wait on this stops early and the test can show the
    // error text.
    bool ended() const { return !error.isEmpty() || finished; }

    LumoraContext context;
    LumoraFileList fileList;
    LumoraFileList checked;
    LumoraFileList chosen;
    qsizetype downloadedBytes = 0;
    QString report;
    QString error;
    bool finished = false;

    UpdateRun& run() { return *m_run; }

private:
    void LumoraDownloadDistroDone() override {}

    // The change set has to be in place before the changed TOCs are requested. The list and the
    // check result are also kept for the test to compare.
    void LumoraDownloadFileListDone() override {
        const LumoraContext::Scope scope(context);
        fileList = m_steps->fileList();
        checked = m_steps->check(true);
        m_steps->setChangeSet(checked);
        m_steps->fetchChangedTocs();
    }

    // The TOCs are read before the choice is made from the change set. The choice then replaces
    // that set, so the download works from the chosen files.
    void LumoraDownloadTOCsDone() override {
        const LumoraContext::Scope scope(context);
        m_steps->readChangedTocs();
        chosen = UpdateSequencer::chooseWithoutInstaller(m_steps->changeSet(),
                                                         FileItem::fromPath(context.installation.wowPath));
        m_steps->setChangeSet(chosen);
        m_steps->download();
    }

    void LumoraDownloadChangedDone() override {
        const LumoraContext::Scope scope(context);
        const DownloadResult download = m_steps->downloadResult();
        downloadedBytes = download.size();
        // A failed install returns early: dropped files stay, postUpdate does not run and finished
        // remains false. All three steps are handed the same report string.
        const UpdateSequencer::Outcome outcome = m_steps->install(download, report);
        if (!outcome.error.isEmpty()) {
            error = outcome.error;
            return;
        }
        m_steps->removeDroppedFiles(report);
        m_steps->postUpdate(report);
        finished = true;
    }

    void LumoraUpdateProgressBar(qint32, qint32) override {}
    void LumoraUpdateProgressText(const QString&, qint32) override {}
    void LumoraUpdateStatus(const QString&) override {}
    // The space between the two parts keeps error non-empty even if both are empty, so ended()
    // becomes true after every download error.
    void LumoraDownloadError(const QString& message) override { error = message + u' ' + m_client->errorDetail(); }

    QRecursiveMutex m_critical;
    std::unique_ptr<LumoraPreferences> m_prefs;
    std::unique_ptr<LumoraRetrieveData> m_client;
    // Created by its initialiser, so the constructor body can already hand it to the context and
    // the sequencer.
    std::shared_ptr<UpdateRun> m_run = std::make_shared<UpdateRun>();
    // Declared last and so destroyed first, while the run and the client it refers to still exist.
    std::unique_ptr<UpdateSequencer> m_steps;
};

class UpdateSequencerTest : public ::testing::Test {
protected:
    // Both releases are published before the server starts. A failed assertion here keeps the test
    // body from running.
    void SetUp() override {
        ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"), releaseA())) << server.lastOutput().toStdString();
        ASSERT_TRUE(server.publish(2, QStringLiteral("Lumora Lite"), releaseB())) << server.lastOutput().toStdString();
        ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    }

    TestEnvironment env;
    ReferenceServer server;
};

TEST_F(UpdateSequencerTest, TwoSequencersSideBySideEachHandOnOnlyTheirOwnUpdatesValues) {
    Update a(env, server.address(), env.root() + QStringLiteral("/Game A"), 1);
    Update b(env, server.address(), env.root() + QStringLiteral("/Game B"), 2);
    a.start();
    b.start();
    // Both sessions are under way at once: neither has had its answer yet.
    EXPECT_FALSE(a.ended());
    EXPECT_FALSE(b.ended());
    ASSERT_TRUE(waitUntil([&] { return a.ended() && b.ended(); }));
    ASSERT_EQ(a.error, QString());
    ASSERT_EQ(b.error, QString());

    struct Case {
        Update* update;
        FileTree release;
    };
    // The expected trees are built afresh, so noise has to return the same bytes for the same
    // arguments as it did when the releases were published.
    for (const Case& c : {Case{&a, releaseA()}, Case{&b, releaseB()}}) {
        SCOPED_TRACE(c.update->context.installation.wowPath.toStdString());
        Update& update = *c.update;
        // Each step got the values of its own update: the release's list, all of it changed in an empty
        // folder, all of it chosen and downloaded, then installed there and nowhere else.
        EXPECT_EQ(sortedNames(update.fileList), sortedNames(c.release));
        EXPECT_EQ(sortedNames(update.checked), sortedNames(c.release));
        EXPECT_EQ(sortedNames(update.chosen), sortedNames(c.release));
        EXPECT_GT(update.downloadedBytes, 0);
        FileTree installed = filesBelow(update.context.installation.wowPath);
        // This file is in neither release, so it is taken out before the folder is compared with
        // the release.
        installed.remove(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"));
        EXPECT_EQ(treeDifference(c.release, installed), QString());
        EXPECT_EQ(sortedNames(update.run().record.installed), sortedNames(c.release));
        EXPECT_TRUE(update.run().record.failed.isEmpty());
        // The preferences keep a file list apart from the run's record, so it is checked
        // separately.
        QStringList recorded;
        for (qint32 i = 0; i <= update.context.installation.preferences->GetFileCount(); ++i) {
            if (const LumoraFilePtr f = update.context.installation.preferences->GetFile(i))
                recorded.append(f->fileName);
        }
        recorded.sort(Qt::CaseInsensitive);
        EXPECT_EQ(recorded, sortedNames(c.release));
    }
}

} // namespace
