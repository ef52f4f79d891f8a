// `lumora-patcher profiles` as a process: no display, the home folder (and with it the preferences, the
// trash and the places the game is looked for) a fake one in a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "support/FakeHome.h"
#include "support/Outcome.h"
#include "support/QtPrinters.h"
#include "support/TestPrograms.h"

namespace {

// Starts the real program once per command against a fresh home folder holding four installations,
// then checks the exit code, both output streams and the files left behind. SetUp creates the
// installations and keeps their folders for the tests to pass in and compare with. run() gathers
// one Outcome for each process, and json() and detected() build on it to parse what was printed.
// Each test gets its own fixture and home, but within a test the commands work on the preferences
// earlier ones wrote, so their order matters.
class ProfilesCommandTest : public ::testing::Test {
protected:
    // googletest skips the test body when an ASSERT fails here, so no command runs against a
    // temporary folder that could not be made.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        retail = home.wineGame(QStringLiteral("_retail_"), QStringLiteral("Wow.exe"));
        era = home.wineGame(QStringLiteral("_classic_era_"), QStringLiteral("WowClassic.exe"));
        lutris = home.lutrisGame(QStringLiteral("world-of-warcraft"), QStringLiteral("12"), QStringLiteral("_classic_"),
                                 QStringLiteral("WowClassic.exe"));
        steam = home.steamGame(QStringLiteral("4000000000"), QStringLiteral("_ptr_"), QStringLiteral("WowT.exe"));
    }

    QString prefs() const { return home.path() + QStringLiteral("/.config/Lumora"); }

    // Every call is a new process, so state passes from one command to the next only through files
    // in the fake home.
    Outcome run(const QStringList& arguments) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With both XDG variables gone the program falls back to the defaults below HOME, which is
        // why prefs() looks in .config and the trash is checked in .local/share. A value inherited
        // from the machine would lead it to real folders.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
                                 "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), home.path());
        process.setProcessEnvironment(env);
        // A program that tries to read an answer meets the end of input at once instead of waiting
        // for the time limit.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(programPath(), QStringList{QStringLiteral("profiles")} + arguments);
        Outcome outcome;
        // After 60 seconds the process is killed and reaped, and the Outcome goes back as
        // constructed, with no output filled in.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return outcome;
        }
        // exitCode() means something only after a normal exit, so a crash is turned into -1, which
        // none of the expected codes equals.
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }
    // EXPECT is used since ASSERT can only stand in a function returning void. Output that is not
    // a JSON array comes back as an empty array, so callers check the size before they index.
    QJsonArray json(const QStringList& arguments) const {
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
        return QJsonDocument::fromJson(outcome.out.toUtf8()).array();
    }
    // The detected installations in the fake home, by game folder (a real disk of the machine aside).
    QHash<QString, QJsonObject> detected() const {
        QHash<QString, QJsonObject> found;
        for (const QJsonValue& value : json({QStringLiteral("detect"), QStringLiteral("--json")})) {
            const QJsonObject object = value.toObject();
            // Installations outside the fake home are dropped here, so the count of four also
            // holds on a machine that has the game.
            if (object.value(QStringLiteral("folder")).toString().startsWith(home.path()))
                found.insert(object.value(QStringLiteral("folder")).toString(), object);
        }
        return found;
    }

    // Must stay declared before home: members are initialised in this order, and home's
    // initialiser reads dir.path().
    QTemporaryDir dir;
    FakeHome home{dir.path() + QStringLiteral("/home")};
    QString retail, era, lutris, steam;
};

// Checks each detected installation field by field in the JSON, then the same findings in the form
// meant for people.
TEST_F(ProfilesCommandTest, DetectFindsTheFourInstallationsWithTheirFlavoursAndHowToStartThem) {
    const QHash<QString, QJsonObject> found = detected();
    // On failure the folders that were found are printed, which shows the missing or surplus one
    // directly.
    ASSERT_EQ(found.size(), 4) << QStringList(found.keys()).join(u'\n').toStdString();
    const QString prefix = home.path() + QStringLiteral("/.wine");
    struct Case {
        QString folder;
        const char* flavor;
        bool test;
        const char* source;
        QString program;
        QStringList arguments;
        QStringList environment;
    };
    // The two Wine entries start the executable itself and need WINEPREFIX to choose the prefix;
    // the Lutris and Steam entries pass an address to their launcher and need no environment. The
    // Steam number is computed in unsigned 64 bits: 4000000000 shifted left by 32, with 0x02000000
    // set, gives 17179869184033554432, which is beyond the signed range. The _ptr_ folder is the
    // one expected as a test realm, though its flavour is Mainline as for _retail_.
    const Case cases[] = {
        {retail,
         "Mainline",
         false,
         "Wine",
         QStringLiteral("wine"),
         {retail + QStringLiteral("/Wow.exe")},
         {QStringLiteral("WINEPREFIX=") + prefix}},
        {era,
         "Vanilla",
         false,
         "Wine",
         QStringLiteral("wine"),
         {era + QStringLiteral("/WowClassic.exe")},
         {QStringLiteral("WINEPREFIX=") + prefix}},
        {lutris, "Mists", false, "Lutris", QStringLiteral("lutris"), {QStringLiteral("lutris:rungameid/12")}, {}},
        {steam,
         "Mainline",
         true,
         "Steam",
         QStringLiteral("steam"),
         {QStringLiteral("steam://rungameid/") + QString::number((4000000000ULL << 32) | 0x02000000ULL)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // Ends the whole test, not just this case, since the checks below would otherwise compare
        // against an empty object.
        ASSERT_TRUE(found.contains(c.folder));
        const QJsonObject object = found.value(c.folder);
        EXPECT_EQ(object.value(QStringLiteral("flavor")).toString(), QLatin1String(c.flavor));
        EXPECT_EQ(object.value(QStringLiteral("test_realm")).toBool(), c.test);
        EXPECT_EQ(object.value(QStringLiteral("source")).toString(), QLatin1String(c.source));
        const QJsonObject launch = object.value(QStringLiteral("launch")).toObject();
        EXPECT_EQ(launch.value(QStringLiteral("program")).toString(), c.program);
        EXPECT_EQ(launch.value(QStringLiteral("arguments")).toVariant().toStringList(), c.arguments);
        EXPECT_EQ(launch.value(QStringLiteral("environment")).toVariant().toStringList(), c.environment);
        // The key has to be present with a null value: a missing key reads as undefined, for which
        // isNull() is false. No profile has been given a folder yet, so none can be named.
        EXPECT_TRUE(object.value(QStringLiteral("profile")).isNull());
    }

    // The table, and the commands as lines to read.
    const Outcome table = run({QStringLiteral("detect")});
    ASSERT_EQ(table.exitCode, 0) << describe(table);
    EXPECT_TRUE(table.out.startsWith(QStringLiteral("FLAVOR"))) << describe(table);
    // The command is expected in the form a shell takes: the variable first, then the program,
    // with the path of the executable in single quotes.
    EXPECT_TRUE(table.out.contains(QStringLiteral("WINEPREFIX=") + prefix + QStringLiteral(" wine '") + retail +
                                   QStringLiteral("/Wow.exe'")))
        << describe(table);
    // The summary goes to standard error, apart from the table on standard output.
    EXPECT_TRUE(table.err.contains(QStringLiteral("installations found"))) << describe(table);
}

// Follows two profiles through their life; each step relies on the names and folders the steps
// before it left.
TEST_F(ProfilesCommandTest, AddListRenameRelocateAndRemoveProfiles) {
    Outcome outcome = run({QStringLiteral("add"), QStringLiteral("Era"), QStringLiteral("--wow-folder"), era});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    // No --flavor was given, so Vanilla has to come from the folder itself. The whole output is
    // compared, which also rules out extra lines.
    EXPECT_EQ(outcome.out, QStringLiteral("Added the profile Era: %1 (Vanilla).\n").arg(era));
    // Uses the joined form --wow-folder=DIR, where the first add passed the folder as a separate
    // argument, so both spellings are covered.
    outcome = run({QStringLiteral("add"), QStringLiteral("Test"), QStringLiteral("--wow-folder=") + steam,
                   QStringLiteral("--flavor"), QStringLiteral("Mainline")});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);

    QJsonArray list = json({QStringLiteral("list"), QStringLiteral("--json")});
    // Three, because the main profile is listed first although nobody added it; it has no game
    // folder yet. The added ones follow in the order they were added.
    ASSERT_EQ(list.size(), 3);
    EXPECT_TRUE(list.at(0).toObject().value(QStringLiteral("main")).toBool());
    EXPECT_EQ(list.at(0).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("no game folder"));
    EXPECT_EQ(list.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Era"));
    EXPECT_EQ(list.at(1).toObject().value(QStringLiteral("game_folder")).toString(), era);
    EXPECT_EQ(list.at(1).toObject().value(QStringLiteral("state")).toString(), QStringLiteral("ready"));
    EXPECT_EQ(list.at(2).toObject().value(QStringLiteral("flavor")).toString(), QStringLiteral("Mainline"));
    // Detect names the profile a found installation is.
    EXPECT_EQ(detected().value(era).value(QStringLiteral("profile")).toString(), QStringLiteral("Era"));

    // The profile is called Era but is addressed as era: names are matched without regard to case.
    outcome = run({QStringLiteral("rename"), QStringLiteral("era"), QStringLiteral("Classic Era")});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    // The profile's folder carries its name, so a rename has to move the preferences along with
    // it.
    EXPECT_TRUE(QFileInfo::exists(prefs() + QStringLiteral("/Lumora Profiles/Classic Era/Lumora Prefs")));

    // A game folder gone is shown so, and the profile can be given another.
    ASSERT_TRUE(QDir(steam).removeRecursively());
    // A missing game folder is not a failure of list: the exit code stays 0, the table shows the
    // state, and standard error names the profile and the folder.
    outcome = run({QStringLiteral("list")});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("game folder gone"))) << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("profile Test: the game folder %1 is not there").arg(steam)))
        << describe(outcome);
    outcome = run({QStringLiteral("relocate"), QStringLiteral("Test"), QStringLiteral("--wow-folder"), retail});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);

    outcome = run({QStringLiteral("remove"), QStringLiteral("Test")});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    // Removing a profile moves its folder to the trash with the preferences inside, so they can
    // still be recovered.
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/.local/share/Trash/files/Test/Lumora Prefs")));
    list = json({QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(list.size(), 2);
    // The renamed profile has moved up to index 1, behind the main one, now that Test is gone.
    EXPECT_EQ(list.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Classic Era"));
}

TEST_F(ProfilesCommandTest, BadInputIsRefusedWithItsReason) {
    // Era must exist first, because several cases below clash with its name or its folder.
    ASSERT_EQ(run({QStringLiteral("add"), QStringLiteral("Era"), QStringLiteral("--wow-folder"), era}).exitCode, 0);
    // The folder above the era installation, which add has to refuse as a game folder.
    const QString top = QFileInfo(era).path();
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* message;
    };
    // The exit code tells two kinds of refusal apart. 2 means the command line itself is wrong,
    // such as an unknown action, a name with a slash or an option that does not go with the
    // action. 1 means a well-formed request that the present profiles or folders do not allow: ERA
    // with another folder still clashes with Era, and X with a free name still clashes over Era's
    // folder.
    const Case cases[] = {
        {{}, 2, "name what to do"},
        {{QStringLiteral("frobnicate")}, 2, "unknown action 'frobnicate'"},
        {{QStringLiteral("add"), QStringLiteral("a/b"), QStringLiteral("--wow-folder"), retail},
         2,
         "cannot hold \"/\""},
        {{QStringLiteral("add"), QStringLiteral("   "), QStringLiteral("--wow-folder"), retail}, 2, "only blanks"},
        {{QStringLiteral("add"), QStringLiteral("X")}, 2, "add needs the game folder: --wow-folder DIR"},
        {{QStringLiteral("add"), QStringLiteral("X"), QStringLiteral("--wow-folder"), retail,
          QStringLiteral("--flavor"), QStringLiteral("Legion")},
         2,
         "--flavor: "},
        {{QStringLiteral("add"), QStringLiteral("X"), QStringLiteral("--wow-folder"), era},
         1,
         "the profile X was not added: the game folder"},
        {{QStringLiteral("add"), QStringLiteral("ERA"), QStringLiteral("--wow-folder"), retail},
         1,
         "there is a profile Era already"},
        {{QStringLiteral("add"), QStringLiteral("Top"), QStringLiteral("--wow-folder"), top},
         1,
         "holds the game's flavours in folders of their own"},
        {{QStringLiteral("remove"), QStringLiteral("Default")}, 1, "cannot be removed"},
        {{QStringLiteral("remove"), QStringLiteral("Nobody")}, 1, "there is no profile Nobody"},
        {{QStringLiteral("rename"), QStringLiteral("Era")}, 2, "rename needs the profile's name and its new name"},
        {{QStringLiteral("rename"), QStringLiteral("Era"), QStringLiteral("..")}, 2, "cannot be \".\" or \"..\""},
        {{QStringLiteral("list"), QStringLiteral("extra")}, 2, "extra"},
        {{QStringLiteral("remove"), QStringLiteral("Era"), QStringLiteral("--json")},
         2,
         "--json goes with list and detect only"},
        {{QStringLiteral("detect"), QStringLiteral("--wow-folder"), retail},
         2,
         "--wow-folder goes with add and relocate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("lumora-patcher: "))) << describe(outcome);
        // Only a telling part of each message is compared, so the rest of its wording may change.
        EXPECT_TRUE(outcome.err.contains(QLatin1String(c.message))) << describe(outcome);
    }
    // The main profile and Era: the refused commands neither added nor removed one.
    const QJsonArray list = json({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(list.size(), 2);
}

TEST_F(ProfilesCommandTest, ListSetsADamagedProfileFileAsideAndSaysSo) {
    ASSERT_EQ(run({QStringLiteral("add"), QStringLiteral("Era"), QStringLiteral("--wow-folder"), era}).exitCode, 0);
    const QString file = prefs() + QStringLiteral("/Lumora Profiles/Era/Lumora Prefs");
    {
        // The inner block closes the file, and so writes out its buffer, before the next process
        // reads it.
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // Both elements are left open, so the text is not well-formed XML.
        damaged.write("<LumoraPrefs><WoWPath>");
    }
    // One unreadable profile must not stop the listing, so the exit code is still 0.
    const Outcome outcome = run({QStringLiteral("list")});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("set aside as"))) << describe(outcome);
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("no game folder"))) << describe(outcome);
    // Exactly one copy is kept beside the original place, under a name that starts with the old
    // one.
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList({QStringLiteral("Lumora Prefs.damaged-*")}).size(), 1);
}

} // namespace
