// Looking names up while the folder listings are cached remembers the walk through each folder; these tests
// hold what is remembered against a fresh look at the disk after each change the program itself makes.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/LumoraContext.h"
#include "layout/GamePlace.h"
#include "layout/UpdateFindings.h"
#include "layout/UpdateRun.h"
#include "platform/FolderListingCache.h"

namespace {

// The list mixes names that exist from the start with names that appear, move or vanish as the
// changes run, one that no step creates (Top.txt), one reached through a link and one with a
// parent step. The library file is asked for in two spellings, so a walk remembered under one is
// also met through the other.
const QString kNames[] = {
    QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"),
    QStringLiteral("Interface\\AddOns\\Alpha\\Libs\\Lib.lua"),
    QStringLiteral("interface\\addons\\ALPHA\\libs\\lib.lua"),
    QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc"),
    QStringLiteral("Interface\\AddOns\\Linked\\Linked.lua"),
    QStringLiteral("Interface\\AddOns\\Gamma\\Gamma.lua"),
    QStringLiteral("Interface\\DisabledAddOns\\Gamma\\Gamma.lua"),
    QStringLiteral("Fonts\\Font.ttf"),
    QStringLiteral("Top.txt"),
    QStringLiteral("Interface\\AddOns\\..\\Escape.lua"),
};

// Folds the compared members into one string, so that a mismatch prints both results in full. A
// member left out here is not compared. The last call passes three strings together, which fills
// %5 to %7 in one pass, so a percent sign in one of them is not taken for another placeholder.
QString described(const GamePlace& place) {
    return QStringLiteral("way %1, item %2, shape %3/%4, obstacle %5, addon %6, needed %7")
        .arg(int(place.way))
        .arg(place.item.absolutePath())
        .arg(int(place.shape.kind))
        .arg(place.shape.link)
        .arg(place.obstacle.absolutePath(), place.addOnFolder, place.needed);
}

class GamePlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        touch(QStringLiteral("Interface/AddOns/Alpha/Alpha.toc"));
        touch(QStringLiteral("Interface/AddOns/Alpha/Libs/Lib.lua"));
        touch(QStringLiteral("Interface/AddOns/Beta/Beta.toc"));
        touch(QStringLiteral("Elsewhere/Linked.lua"));
        // The link leads out of Interface to a folder that holds a real file, so a walk through it
        // has something to find at the far end.
        ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/Elsewhere"),
                                dir.path() + QStringLiteral("/Interface/AddOns/Linked")));
        touch(QStringLiteral("Interface/DisabledAddOns/Gamma/Gamma.lua"));
    }
    FileItem game() const { return FileItem::fromPath(dir.path()); }
    void touch(const QString& relative) {
        const QString path = dir.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The same look on a thread of its own, where nothing is cached.
    QString freshLook(const QString& name) const {
        // The join comes before the return, so the captured references stay valid for the thread's
        // whole life and the two looks never overlap.
        QString answer;
        std::thread([&] { answer = described(GamePlace::inspect(name, game(), false)); }).join();
        return answer;
    }
    void expectAllAsOnDisk(const char* when) {
        // No expected results are written down: the yardstick is the other thread's answer. The
        // caller has to hold a cache scope on this thread, or both looks go to the disk and agree
        // without proving anything.
        for (const QString& name : kNames) {
            SCOPED_TRACE(std::string(when) + ": " + name.toStdString());
            EXPECT_EQ(described(GamePlace::inspect(name, game(), false)), freshLook(name));
        }
    }
    QTemporaryDir dir;
};

TEST_F(GamePlaceTest, RememberedWalksFollowEveryChangeTheProgramMakes) {
    // One scope spans all the changes. A new one for each step would begin without the walks that
    // the step before has left behind.
    FolderListingCache::Scope listings;
    const FileItem addOns = game().child(QStringLiteral("Interface")).child(QStringLiteral("AddOns"));
    const FileItem disabled = game().child(QStringLiteral("Interface")).child(QStringLiteral("DisabledAddOns"));
    // The order matters. The first entry changes nothing, but its check fills the memory that the
    // later steps must not leave stale. The font file needs the folder made before it, and the
    // last entry finds its folder under the name LIBS that the rename gave it.
    const std::pair<const char*, std::function<bool()>> changes[] = {
        {"before any change",
         [] {
             return true;
         }},
        {"a folder created",
         [&] {
             return game().child(QStringLiteral("Fonts")).createAsFolder();
         }},
        {"a file written",
         [&] {
             return game().child(QStringLiteral("Fonts")).child(QStringLiteral("Font.ttf")).writeAtomically("x");
         }},
        {"an addon moved to the disabled folder",
         [&] {
             return addOns.child(QStringLiteral("Beta")).moveInto(disabled);
         }},
        {"an addon moved back",
         [&] {
             return disabled.child(QStringLiteral("Gamma")).moveInto(addOns);
         }},
        {"a folder renamed",
         [&] {
             return addOns.child(QStringLiteral("Alpha"))
                 .child(QStringLiteral("Libs"))
                 .renameTo(QStringLiteral("LIBS"));
         }},
        {"a file removed",
         [&] {
             return addOns.child(QStringLiteral("Alpha")).child(QStringLiteral("Alpha.toc")).remove();
         }},
        {"a file where a folder was",
         [&] {
             const FileItem libs = addOns.child(QStringLiteral("Alpha")).child(QStringLiteral("LIBS"));
             return libs.child(QStringLiteral("Lib.lua")).remove() && libs.remove() && libs.writeAtomically("x");
         }},
    };
    for (const auto& [when, change] : changes) {
        ASSERT_TRUE(change()) << when;
        expectAllAsOnDisk(when);
    }
}

TEST_F(GamePlaceTest, ARememberedWalkNotesFoldersWhoseNamesDifferOnlyInCaseAgainAfterTheFindingsAreCleared) {
    // This relies on a file system that tells case apart; elsewhere the file would land in the
    // existing AddOns folder and there would be no pair to note.
    touch(QStringLiteral("Interface/Addons/Other.lua"));
    FolderListingCache::Scope listings;
    const QString name = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc");
    // Round 0 walks the folders and round 1 meets the remembered walk. Clearing the findings first
    // means that the single entry in round 1 can only come from that second look.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        UpdateRun::of(LumoraContext::current()).findings.clear();
        EXPECT_EQ(GamePlace::inspect(name, game(), false).way, GamePlace::Way::Clear);
        ASSERT_EQ(UpdateRun::of(LumoraContext::current()).findings.sameNames().size(), 1);
        EXPECT_EQ(UpdateRun::of(LumoraContext::current()).findings.sameNames().first().names,
                  (QStringList{QStringLiteral("AddOns"), QStringLiteral("Addons")}));
    }
    // The findings hang on the current context, which this fixture does not own, so they are
    // emptied before another test looks at them.
    UpdateRun::of(LumoraContext::current()).findings.clear();
}

} // namespace
