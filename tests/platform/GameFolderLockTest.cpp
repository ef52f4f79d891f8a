// The lock of a game folder: one holder at a time, whoever asks, keyed by the folder itself, and freed by
// the system when its holder dies.
#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/GameFolderLock.h"
#include "platform/Platform.h"
#include "platform/PlatformServices.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

namespace {

using Result = GameFolderLock::Result;

// Gives each test a fresh temporary folder that holds both the game folder and the data folder.
// The locks of one test are therefore out of reach of the next, and of a real installation.
class GameFolderLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(gamePath()));
        services.setDataFolder(dir.path() + QStringLiteral("/data"));
    }

    QString gamePath() const { return dir.path() + QStringLiteral("/World of Warcraft"); }
    FileItem game() const { return FileItem::fromPath(gamePath()); }

    QTemporaryDir dir;
    PlatformServices services;
};

TEST_F(GameFolderLockTest, OneHolderAtATimeAndTheOtherIsToldWhoHasIt) {
    GameFolderLock first(services);
    ASSERT_EQ(first.tryLock(game(), QStringLiteral("updating")), Result::Locked);
    EXPECT_TRUE(first.isLocked());
    // The lock file lives below the data folder and not in the game folder, so holders exclude
    // each other only when they share a data folder.
    EXPECT_TRUE(GameFolderLock::lockFilePath(services.dataFolder(), game())
                    .startsWith(dir.path() + QStringLiteral("/data/Locks/")));

    // Both objects live in this one process, so the lock has to exclude by object and not merely
    // by process.
    GameFolderLock second(services);
    EXPECT_EQ(second.tryLock(game(), QStringLiteral("managing addons")), Result::HeldElsewhere);
    EXPECT_FALSE(second.isLocked());
    const QString why = second.why();
    // The holder named is this very process, hence its own id. The time after "since" changes from
    // run to run, so the text is compared in two pieces, before and after it.
    EXPECT_TRUE(why.startsWith(QStringLiteral("The game folder \"%1\" is in use by another Lumora Patcher (process %2, "
                                              "updating since ")
                                   .arg(gamePath())
                                   .arg(QCoreApplication::applicationPid())))
        << why.toStdString();
    EXPECT_TRUE(why.endsWith(QStringLiteral("). Wait until it has finished, then try again."))) << why.toStdString();

    // The same folder by another name shares the lock; another folder has its own.
    const QString link = dir.path() + QStringLiteral("/game link");
    ASSERT_TRUE(QFile::link(gamePath(), link));
    // The link's path differs as text from the game folder's, so a lock keyed by the path as given
    // would be granted here and let two holders into one folder.
    EXPECT_EQ(second.tryLock(FileItem::fromPath(link), QStringLiteral("updating")), Result::HeldElsewhere);
    // No "Interface" folder was made, so the file system could not follow this path as it stands;
    // it still has to lead to the same lock.
    EXPECT_EQ(second.tryLock(FileItem::fromPath(gamePath() + QStringLiteral("/Interface/..")), QStringLiteral("x")),
              Result::HeldElsewhere);
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/Other Game")));
    GameFolderLock other(services);
    EXPECT_EQ(other.tryLock(FileItem::fromPath(dir.path() + QStringLiteral("/Other Game")), QStringLiteral("updating")),
              Result::Locked);

    first.unlock();
    EXPECT_FALSE(first.isLocked());
    // The object that was refused earlier can simply try again; a refusal leaves nothing behind
    // that has to be reset.
    EXPECT_EQ(second.tryLock(game(), QStringLiteral("managing addons")), Result::Locked);
    // The lock goes with its object.
    {
        GameFolderLock scoped(services);
        EXPECT_EQ(scoped.tryLock(FileItem::fromPath(link), QStringLiteral("x")), Result::HeldElsewhere);
    }
    second.unlock();
    {
        GameFolderLock scoped(services);
        // Nothing calls unlock() on this one. The attempt by first after the block succeeds only
        // if the destructor gave the lock up.
        EXPECT_EQ(scoped.tryLock(game(), QStringLiteral("x")), Result::Locked);
    }
    EXPECT_EQ(first.tryLock(game(), QStringLiteral("updating")), Result::Locked);
}

TEST_F(GameFolderLockTest, TakingTheHeldLockAgainKeepsItAndNamesTheNewActivity) {
    GameFolderLock lock(services);
    ASSERT_EQ(lock.tryLock(game(), QStringLiteral("updating")), Result::Locked);
    // The same object asking again for the same folder must not be refused by its own lock. The
    // answer is Locked, and the activity on record changes from "updating" to "cleaning", which
    // the probe reads below.
    EXPECT_EQ(lock.tryLock(game(), QStringLiteral("cleaning")), Result::Locked);
    EXPECT_TRUE(lock.isLocked());
    GameFolderLock probe(services);
    EXPECT_EQ(probe.tryLock(game(), QStringLiteral("x")), Result::HeldElsewhere);
    EXPECT_TRUE(probe.why().contains(QStringLiteral(", cleaning since "))) << probe.why().toStdString();
    // Another folder: the first one's lock is given up.
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/Other Game")));
    // An object holds one folder at a time, so a successful call for another folder moves the
    // lock.
    EXPECT_EQ(lock.tryLock(FileItem::fromPath(dir.path() + QStringLiteral("/Other Game")), QStringLiteral("updating")),
              Result::Locked);
    // Until now the probe was refused this folder; being granted it shows that the move released
    // the old lock.
    EXPECT_EQ(probe.tryLock(game(), QStringLiteral("x")), Result::Locked);
}

TEST_F(GameFolderLockTest, AHolderThatDiesLeavesTheLockFree) {
    // Another process holds the lock file with flock(2), as a second instance would, and is killed. In a
    // session of its own, so that killing its group leaves nothing behind.
    const QString lockFile = GameFolderLock::lockFilePath(services.dataFolder(), game());
    // flock creates a missing lock file but not the folders above it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(lockFile).path()));
    QProcess holder;
    // With --close the lock's descriptor is not passed on to the command, so flock alone holds the
    // lock and the sleep does not. The word "locked" is printed only once the lock is taken, and
    // the sleep ends by itself after 60 seconds should the test stop early.
    holder.start(QStringLiteral("setsid"), {QStringLiteral("flock"), QStringLiteral("--close"), lockFile,
                                            QStringLiteral("-c"), QStringLiteral("echo locked; exec sleep 60")});
    if (!holder.waitForStarted())
        GTEST_SKIP() << "no setsid or flock here";
    QByteArray said;
    // Trying the lock before the word arrives could win the race against the holder and make the
    // test fail by chance. The output is collected, as it may come in pieces.
    ASSERT_TRUE(waitUntil(
        [&] {
            said += holder.readAllStandardOutput();
            return said.contains("locked");
        },
        10000));
    GameFolderLock lock(services);
    EXPECT_EQ(lock.tryLock(game(), QStringLiteral("updating")), Result::HeldElsewhere);
    // A holder that wrote nothing about itself is still a holder.
    EXPECT_EQ(lock.why(),
              QStringLiteral("The game folder \"%1\" is in use by another Lumora Patcher. Wait until it has "
                             "finished, then try again.")
                  .arg(gamePath()));
    ::kill(-static_cast<pid_t>(holder.processId()), SIGKILL);
    // A signal is only sent by kill(); waiting for the end makes sure that the process, and with
    // it the descriptor that held the lock, is gone before the next attempt.
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_EQ(lock.tryLock(game(), QStringLiteral("updating")), Result::Locked);
}

TEST_F(GameFolderLockTest, WithoutAPlaceForTheLockFileItIsUnavailableAndSaysWhy) {
    // A file where the data folder's lock folder should be.
    QFile blocker(dir.path() + QStringLiteral("/data/Locks"));
    // The folder has to be there before the file is opened, as QFile does not create parent
    // folders.
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    GameFolderLock lock(services);
    // Unavailable is kept apart from HeldElsewhere: here nobody has the lock, so waiting for
    // another holder would not help.
    EXPECT_EQ(lock.tryLock(game(), QStringLiteral("updating")), Result::Unavailable);
    EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(lock.why(),
              QStringLiteral("The folder \"%1/data/Locks\" for the lock of the game folder \"%2\" could not "
                             "be created.")
                  .arg(dir.path(), gamePath()));
    // An empty item names no folder to lock, which also counts as Unavailable.
    EXPECT_EQ(lock.tryLock(FileItem(), QStringLiteral("updating")), Result::Unavailable);
}

} // namespace
