// Runs of the program on one game installation among several: `--profile NAME` with every command, and
// the unattended update of each profile in turn (`--headless --all-profiles`), as processes against the
// reference server, the per-user folders in a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/FileItem.h"
#include "platform/GameFolderLock.h"
#include "platform/PlatformServices.h"
#include "support/Outcome.h"
#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/TestPrograms.h"
#include "support/UpdateFlowSupport.h"

using namespace UpdateFlowSupport;

namespace {

const QString kAlphaToc = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc");
const QString kAlphaLua = QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua");

FileTree release(int revision) {
    return {
        {kAlphaToc, "## Interface: 100200\n## Title: Alpha\nAlpha.lua\n"},
        {kAlphaLua, noise(20'000, static_cast<quint32>(revision))},
        {QStringLiteral("Lumora.txt"), "Lumora-r" + QByteArray::number(revision) + " | 2026-12-20\n"},
    };
}

class ProfileRunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const QString& folder : {retail(), era(), prefsFolder(), dataFolder()})
            ASSERT_TRUE(QDir().mkpath(folder));
        // Saved variables, so that an update takes a snapshot of each game folder.
        for (const QString& game : {retail(), era()}) {
            QDir().mkpath(game + QStringLiteral("/WTF/Account/ME/SavedVariables"));
            QFile saved(game + QStringLiteral("/WTF/Account/ME/SavedVariables/Alpha.lua"));
            ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
            saved.write("AlphaDB = { game = \"" + game.toUtf8() + "\" }\n");
        }
        ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"), release(1))) << server.lastOutput().toStdString();
        ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    }

    QString retail() const { return dir.path() + QStringLiteral("/games/_retail_"); }
    QString era() const { return dir.path() + QStringLiteral("/games/_classic_era_"); }
    QString prefsFolder() const { return dir.path() + QStringLiteral("/config/Lumora"); }
    QString dataFolder() const { return dir.path() + QStringLiteral("/data"); }
    QString eraFolder() const { return prefsFolder() + QStringLiteral("/Lumora Profiles/Era"); }

    Outcome run(const QStringList& arguments) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder());
        env.insert(QStringLiteral("HOME"), dir.path() + QStringLiteral("/home"));
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(programPath(), arguments);
        Outcome outcome;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        outcome.crashed = process.exitStatus() != QProcess::NormalExit;
        outcome.exitCode = outcome.crashed ? -1 : process.exitCode();
        outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }

    // The first profile on the retail folder, a second one "Era" on the classic one.
    void makeProfiles() {
        const Outcome main = run({QStringLiteral("profiles"), QStringLiteral("relocate"), QStringLiteral("Default"),
                                  QStringLiteral("--wow-folder"), retail()});
        ASSERT_EQ(main.exitCode, 0) << describe(main);
        const Outcome added = run({QStringLiteral("profiles"), QStringLiteral("add"), QStringLiteral("Era"),
                                   QStringLiteral("--wow-folder"), era()});
        ASSERT_EQ(added.exitCode, 0) << describe(added);
    }

    // Gives a profile's preferences an option (there is no command for these).
    static void setOption(const QString& prefsFile, const QString& key, const QString& value) {
        QFile file(prefsFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        text.remove(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>\n?").arg(key)));
        const qsizetype at = text.indexOf(QStringLiteral("<WoWPath"));
        ASSERT_GE(at, 0) << text.toStdString();
        text.insert(at, QStringLiteral("<%1>%2</%1>\n").arg(key, value));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    static void setServer(const QString& prefsFile, const QString& address) {
        setOption(prefsFile, QStringLiteral("UpdateServer"), address);
    }

    static QString readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QStringList updatedWith(const QStringList& extra) const {
        return QStringList{QStringLiteral("--headless"), QStringLiteral("--server"), server.address()} + extra;
    }

    QTemporaryDir dir;
    ReferenceServer server;
};

// Each profile's update keeps to its own preferences (records, stored folder), its own snapshots, lock,
// run log and report; the first profile's places are those it always had.
TEST_F(ProfileRunsTest, TwoProfilesKeepSeparateRecordsSnapshotsLocksAndReports) {
    makeProfiles();
    const Outcome first = run(updatedWith({QStringLiteral("--profile"), QStringLiteral("default")}));
    ASSERT_EQ(first.exitCode, 0) << describe(first);
    const Outcome second = run(updatedWith({QStringLiteral("--profile=Era")}));
    ASSERT_EQ(second.exitCode, 0) << describe(second);
    EXPECT_EQ(filesBelow(retail()).value(kAlphaLua), release(1).value(kAlphaLua));
    EXPECT_EQ(filesBelow(era()).value(kAlphaLua), release(1).value(kAlphaLua));

    // Records: each file names its own game folder and the files it installed there.
    const QString mainPrefs = readAll(prefsFolder() + QStringLiteral("/Lumora Prefs"));
    const QString eraPrefs = readAll(eraFolder() + QStringLiteral("/Lumora Prefs"));
    ASSERT_FALSE(eraPrefs.isEmpty());
    const QRegularExpression recordsFolder(QStringLiteral("<FilesWoWPath>([^<]*)</FilesWoWPath>"));
    EXPECT_TRUE(mainPrefs.contains(QStringLiteral("Alpha.lua"))) << mainPrefs.toStdString();
    EXPECT_TRUE(eraPrefs.contains(QStringLiteral("Alpha.lua"))) << eraPrefs.toStdString();
    EXPECT_NE(recordsFolder.match(mainPrefs).captured(1), recordsFolder.match(eraPrefs).captured(1));
    // The first profile's quick check still trusts its records: nothing to do.
    const Outcome again = run(updatedWith({QStringLiteral("--profile"), QStringLiteral("Default")}));
    ASSERT_EQ(again.exitCode, 0) << describe(again);
    EXPECT_TRUE(again.lines().contains(QStringLiteral("Lumora is up to date"))) << describe(again);

    // Snapshots: each profile lists its own game folder's only.
    for (const auto& [profile, game, other] :
         {std::tuple{QStringLiteral("Default"), retail(), era()}, std::tuple{QStringLiteral("Era"), era(), retail()}}) {
        SCOPED_TRACE(profile.toStdString());
        const Outcome listed =
            run({QStringLiteral("snapshots"), QStringLiteral("list"), QStringLiteral("--profile"), profile});
        ASSERT_EQ(listed.exitCode, 0) << describe(listed);
        EXPECT_TRUE(listed.out.contains(game)) << describe(listed);
        EXPECT_FALSE(listed.out.contains(other)) << describe(listed);
    }

    // Locks: one per game folder. While another holds the first profile's, the second one still updates.
    ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"), release(2))) << server.lastOutput().toStdString();
    server.stop();
    ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
    PlatformServices services;
    services.setDataFolder(dataFolder() + QStringLiteral("/Lumora"));
    GameFolderLock held(services);
    ASSERT_EQ(held.tryLock(FileItem::fromPath(retail()), QStringLiteral("testing")), GameFolderLock::Result::Locked)
        << held.why().toStdString();
    const Outcome beside = run(updatedWith({QStringLiteral("--profile"), QStringLiteral("Era")}));
    EXPECT_EQ(beside.exitCode, 0) << describe(beside);
    const Outcome locked = run(updatedWith({QStringLiteral("--profile"), QStringLiteral("Default")}));
    EXPECT_EQ(locked.exitCode, 1) << describe(locked);
    EXPECT_EQ(filesBelow(era()).value(kAlphaLua), release(2).value(kAlphaLua));
    EXPECT_EQ(filesBelow(retail()).value(kAlphaLua), release(1).value(kAlphaLua));
    held.unlock();

    // The further profile's run log and update report are in its own folder.
    EXPECT_TRUE(readAll(eraFolder() + QStringLiteral("/Lumora Run Log.txt")).contains(QStringLiteral("Lumora")));
    EXPECT_TRUE(QFile::exists(eraFolder() + QStringLiteral("/Lumora Changelog.txt")));
    EXPECT_FALSE(QFile::exists(prefsFolder() + QStringLiteral("/Lumora Run Log.txt")));
}

// The unattended round over every profile: each named before its lines, the exit status the worst.
TEST_F(ProfileRunsTest, AllProfilesUpdatesEachAndExitsWithTheWorstStatus) {
    makeProfiles();
    ReferenceServer silent; // never started: nothing listens at the address it is given
    struct Case {
        const char* why;
        bool eraFails;
        int exitCode;
    };
    const Case cases[] = {{"all good", false, 0}, {"one failing", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QDir(retail() + QStringLiteral("/Interface")).removeRecursively();
        QDir(era() + QStringLiteral("/Interface")).removeRecursively();
        setServer(prefsFolder() + QStringLiteral("/Lumora Prefs"), server.address());
        setServer(eraFolder() + QStringLiteral("/Lumora Prefs"),
                  c.eraFails ? QStringLiteral("127.0.0.1:1") : server.address());
        const Outcome outcome = run({QStringLiteral("--headless"), QStringLiteral("--all-profiles")});
        ASSERT_FALSE(outcome.crashed) << describe(outcome);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
        const QStringList lines = outcome.lines();
        const qsizetype mainAt = lines.indexOf(QStringLiteral("Profile Default"));
        const qsizetype eraAt = lines.indexOf(QStringLiteral("Profile Era"));
        EXPECT_GE(mainAt, 0) << describe(outcome);
        EXPECT_GT(eraAt, mainAt) << describe(outcome);
        // A failing profile does not keep the others from their update.
        EXPECT_EQ(filesBelow(retail()).value(kAlphaLua), release(1).value(kAlphaLua));
        EXPECT_EQ(filesBelow(era()).value(kAlphaLua).isEmpty(), c.eraFails);
    }

    // A profile whose game folder is gone is named and passed over.
    QDir(era()).removeRecursively();
    const Outcome skipped = run({QStringLiteral("--headless"), QStringLiteral("--all-profiles")});
    EXPECT_EQ(skipped.exitCode, 0) << describe(skipped);
    EXPECT_TRUE(skipped.err.contains(QStringLiteral("Skipped: the profile Era's game folder"))) << describe(skipped);
    EXPECT_FALSE(skipped.lines().contains(QStringLiteral("Profile Era"))) << describe(skipped);
}

// --profile NAME goes with every start and command; a name no profile has is bad usage that lists the
// profiles there are, and a profile whose folder is gone is refused with the way to relocate it.
TEST_F(ProfileRunsTest, EveryCommandTakesTheProfileAndRefusesAnUnknownOrGoneOne) {
    makeProfiles();
    const QStringList commands[] = {
        {QStringLiteral("--headless"), QStringLiteral("--server"), server.address()},
        {QStringLiteral("--check"), QStringLiteral("--server"), server.address()},
        {QStringLiteral("addons"), QStringLiteral("list")},
        {QStringLiteral("snapshots"), QStringLiteral("list")},
        {QStringLiteral("rollback"), QStringLiteral("--yes")},
        {QStringLiteral("uninstall"), QStringLiteral("--yes")},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const Outcome unknown = run(command + QStringList{QStringLiteral("--profile"), QStringLiteral("Nope")});
        EXPECT_EQ(unknown.exitCode, 2) << describe(unknown);
        EXPECT_TRUE(unknown.err.contains(QStringLiteral("there is no profile named 'Nope'; the profiles are: "
                                                        "Default, Era")))
            << describe(unknown);
        const Outcome empty = run(command + QStringList{QStringLiteral("--profile=")});
        EXPECT_EQ(empty.exitCode, 2) << describe(empty);
        EXPECT_TRUE(empty.err.contains(QStringLiteral("--profile needs a profile's name"))) << describe(empty);
    }

    // Each works on the profile's own game folder (the other one's left alone).
    const Outcome updated = run(updatedWith({QStringLiteral("--profile"), QStringLiteral("Era")}));
    ASSERT_EQ(updated.exitCode, 0) << describe(updated);
    const Outcome checked = run({QStringLiteral("--check"), QStringLiteral("--server"), server.address(),
                                 QStringLiteral("--profile"), QStringLiteral("Era")});
    EXPECT_EQ(checked.exitCode, 0) << describe(checked);
    const Outcome listed = run({QStringLiteral("addons"), QStringLiteral("--profile"), QStringLiteral("Era"),
                                QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(listed.exitCode, 0) << describe(listed);
    EXPECT_TRUE(listed.out.contains(QStringLiteral("\"Alpha\""))) << describe(listed);
    const Outcome emptyList = run({QStringLiteral("addons"), QStringLiteral("list"), QStringLiteral("--json"),
                                   QStringLiteral("--profile"), QStringLiteral("Default")});
    EXPECT_EQ(emptyList.exitCode, 0) << describe(emptyList);
    EXPECT_FALSE(emptyList.out.contains(QStringLiteral("\"Alpha\""))) << describe(emptyList);
    const Outcome rolledBack =
        run({QStringLiteral("rollback"), QStringLiteral("--yes"), QStringLiteral("--profile"), QStringLiteral("Era")});
    EXPECT_EQ(rolledBack.exitCode, 0) << describe(rolledBack);
    EXPECT_FALSE(QFile::exists(era() + QStringLiteral("/Interface/AddOns/Alpha/Alpha.lua")));
    const Outcome scheduled = run(
        {QStringLiteral("schedule"), QStringLiteral("enable"), QStringLiteral("--profile"), QStringLiteral("Nope")});
    EXPECT_EQ(scheduled.exitCode, 2) << describe(scheduled);
    EXPECT_TRUE(scheduled.err.contains(QStringLiteral("the profiles are: Default, Era"))) << describe(scheduled);

    // A profile whose folder is gone: said so, nothing done.
    QDir(era()).removeRecursively();
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const Outcome gone = run(command + QStringList{QStringLiteral("--profile"), QStringLiteral("Era")});
        EXPECT_EQ(gone.exitCode, 1) << describe(gone);
        EXPECT_TRUE(gone.err.contains(QStringLiteral("the profile Era's game folder %1 is not there").arg(era())))
            << describe(gone);
        EXPECT_TRUE(gone.err.contains(QStringLiteral("profiles relocate Era"))) << describe(gone);
    }
}

// --wow-folder is for one run: the stored folder stays the one it was.
TEST_F(ProfileRunsTest, AGameFolderForOneRunIsNotStored) {
    makeProfiles();
    const Outcome other = run(updatedWith({QStringLiteral("--wow-folder"), era()}));
    ASSERT_EQ(other.exitCode, 0) << describe(other);
    const Outcome listed = run({QStringLiteral("profiles"), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(listed.exitCode, 0) << describe(listed);
    EXPECT_TRUE(listed.out.contains(QStringLiteral("\"") + retail() + QStringLiteral("\""))) << describe(listed);
    const Outcome help = run({QStringLiteral("--help")});
    EXPECT_TRUE(help.out.simplified().contains(QStringLiteral("for this run only; the stored folder stays")))
        << describe(help);
}

// The upload after each profile's update sends that profile's game data, once, in an upload of its own.
TEST_F(ProfileRunsTest, EachProfilesUploadSendsItsOwnGameData) {
    makeProfiles();
    for (const auto& [game, prefsFile, hero] :
         {std::tuple{retail(), prefsFolder() + QStringLiteral("/Lumora Prefs"), QByteArray("RetailHero")},
          std::tuple{era(), eraFolder() + QStringLiteral("/Lumora Prefs"), QByteArray("EraHero")}}) {
        QFile variables(game + QStringLiteral("/WTF/Account/ME/SavedVariables.lua"));
        ASSERT_TRUE(variables.open(QIODevice::WriteOnly));
        variables.write("Lorekeep_Data = {\n\t[\"" + hero + "\"] = 1,\n}\nOther = 2\n");
        variables.close();
        setServer(prefsFile, server.address());
        setOption(prefsFile, QStringLiteral("UploadData"), QStringLiteral("1"));
    }
    const Outcome outcome = run({QStringLiteral("--headless"), QStringLiteral("--all-profiles")});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    const QStringList uploads = server.uploadFiles();
    ASSERT_EQ(uploads.size(), 2) << server.serverLog().toStdString();
    QStringList heroes;
    for (const QString& upload : uploads) {
        const QString text = readAll(upload);
        const bool retailHero = text.contains(QStringLiteral("RetailHero"));
        const bool eraHero = text.contains(QStringLiteral("EraHero"));
        EXPECT_NE(retailHero, eraHero) << text.toStdString();
        heroes.append(retailHero ? QStringLiteral("RetailHero") : QStringLiteral("EraHero"));
    }
    heroes.sort();
    EXPECT_EQ(heroes, (QStringList{QStringLiteral("EraHero"), QStringLiteral("RetailHero")}));
    // Each game folder gave its own data away, and only that.
    for (const QString& game : {retail(), era()})
        EXPECT_EQ(readAll(game + QStringLiteral("/WTF/Account/ME/SavedVariables.lua")),
                  QStringLiteral("\nOther = 2\n"));
}

} // namespace
