// Finding the game's installations: the places Wine, Lutris, Steam and Bottles keep prefixes in a fake home
// folder and fake mounted disks, each flavour's folder with its flavour, and how to start each game.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "addons/TocFlavor.h"
#include "install/InstallationFinder.h"
#include "support/FakeHome.h"
#include "support/QtPrinters.h"

namespace {

using Installation = InstallationFinder::Installation;
using Source = InstallationFinder::Source;

// Builds a fake home folder inside a temporary folder, lays out games in it, and runs the finder
// over it, so no test here reads the user's real home. A test first creates its folders and files,
// then calls find, then looks up results by folder through in. GoogleTest makes a new fixture
// object for every test, so nothing one test writes is visible to the next.
class InstallationFinderTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on with a
    // temporary folder that could not be created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Each call builds a new finder and searches at once, so everything a test wants found must be
    // on disk before the call. Without an argument the list of disk roots is empty.
    QList<Installation> find(const QStringList& diskRoots = {}) const {
        return InstallationFinder({home.path(), diskRoots}).find();
    }
    // The pointer leads into the list passed in: keep that list in a named variable and unchanged
    // while using the result. A folder that was not found gives nullptr.
    static const Installation* in(const QList<Installation>& found, const QString& folder) {
        for (const Installation& installation : found) {
            // Only the wanted path is cleaned. The finder's own path is compared as it stands, so
            // a result with a doubled or trailing slash would count as not found.
            if (installation.folder == QDir::cleanPath(folder))
                return &installation;
        }
        return nullptr;
    }
    // ASSERT_TRUE needs a function returning void. When it fails it leaves this helper but not the
    // calling test, which goes on with the failure recorded.
    static void write(const QString& path, const QByteArray& contents) {
        // QFile::open does not create missing folders, so the parents are made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // Must stay declared before home: members are initialised in this order, and home's path is
    // built from dir.path(). They are destroyed in reverse, so the temporary folder is removed
    // last.
    QTemporaryDir dir;
    FakeHome home{dir.path() + QStringLiteral("/home")};
};

TEST_F(InstallationFinderTest, FindsEachFlavourOfAWinePrefixALutrisGameAndASteamPrefixWithHowToStartIt) {
    const QString retail = home.wineGame(QStringLiteral("_retail_"), QStringLiteral("Wow.exe"));
    const QString era = home.wineGame(QStringLiteral("_classic_era_"), QStringLiteral("WowClassic.exe"));
    // The "7" is what the launch command must carry later on, in place of the slug.
    const QString lutris = home.lutrisGame(QStringLiteral("world-of-warcraft"), QStringLiteral("7"),
                                           QStringLiteral("_classic_"), QStringLiteral("WowClassic.exe"));
    // A game added to Steam by hand: its shortcut id has the top bit set.
    const QString steam =
        home.steamGame(QStringLiteral("3141592653"), QStringLiteral("_ptr_"), QStringLiteral("WowT.exe"));

    const QList<Installation> found = find();
    // ~/.steam/steam leads to the same Steam folder: still four.
    ASSERT_EQ(found.size(), 4) << found.size();
    // Both Wine games live in this one prefix, so their expected commands differ in the executable
    // and not in the prefix.
    const QString winePrefix = QDir::cleanPath(home.path() + QStringLiteral("/.wine"));
    struct Case {
        QString folder;
        const char* flavor;
        bool test;
        Source source;
        LaunchCommand launch;
    };
    const Case cases[] = {
        {retail, "Mainline", false, Source::Wine, LaunchCommand::wine(winePrefix, retail + QStringLiteral("/Wow.exe"))},
        {era, "Vanilla", false, Source::Wine, LaunchCommand::wine(winePrefix, era + QStringLiteral("/WowClassic.exe"))},
        {lutris, "Mists", false, Source::Lutris, LaunchCommand::lutris(QStringLiteral("7"))},
        {steam, "Mainline", true, Source::Steam, LaunchCommand::steam(QStringLiteral("3141592653"))},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.folder.toStdString());
        // Looking up by folder keeps the test independent of the order in which the finder lists
        // its results.
        const Installation* installation = in(found, expected.folder);
        ASSERT_NE(installation, nullptr);
        EXPECT_EQ(installation->flavor, QLatin1String(expected.flavor));
        EXPECT_TRUE(TocFlavor::isKnown(installation->flavor));
        EXPECT_EQ(installation->testRealm, expected.test);
        EXPECT_EQ(installation->source, expected.source);
        EXPECT_EQ(installation->launch, expected.launch) << installation->launch.displayText().toStdString();
    }
    // The commands themselves, as a program and its words.
    const Installation& wine = *in(found, retail);
    // The loop above has already stopped the test if one of these folders was missing, so the
    // results of in can be dereferenced from here on.
    EXPECT_EQ(wine.launch.program, QStringLiteral("wine"));
    EXPECT_EQ(wine.launch.arguments, QStringList{retail + QStringLiteral("/Wow.exe")});
    EXPECT_EQ(wine.launch.environment, QStringList{QStringLiteral("WINEPREFIX=") + winePrefix});
    EXPECT_EQ(wine.launch.workingFolder, retail);
    EXPECT_EQ(in(found, lutris)->launch.arguments, QStringList{QStringLiteral("lutris:rungameid/7")});
    EXPECT_EQ(in(found, steam)->launch.program, QStringLiteral("steam"));
    // The shortcut id goes in the upper 32 bits and 0x02000000 in the lower ones. The ULL suffix
    // matters: the shift has to be done in 64 unsigned bits, since 3141592653 is above 2147483647.
    EXPECT_EQ(in(found, steam)->launch.arguments, QStringList{QStringLiteral("steam://rungameid/") +
                                                              QString::number((3141592653ULL << 32) | 0x02000000ULL)});
}

TEST_F(InstallationFinderTest, ALutrisGameWithoutAMenuEntryStartsByItsSlugAndAPrefixWithoutARecordUnderWine) {
    // The empty second argument is the missing menu number, which leaves the slug as the name to
    // start the game by.
    const QString slugged = home.lutrisGame(QStringLiteral("wow-classic"), QString(), QStringLiteral("_classic_era_"),
                                            QStringLiteral("WowClassic.exe"));
    // The prefix is the folder above drive_c, so the command below must name Games/other and not
    // Games/other/drive_c.
    const QString bare = FakeHome::gameBelow(home.path() + QStringLiteral("/Games/other/drive_c"),
                                             QStringLiteral("_retail_"), QStringLiteral("Wow.exe"));
    const QList<Installation> found = find();
    ASSERT_NE(in(found, slugged), nullptr);
    EXPECT_EQ(in(found, slugged)->launch, LaunchCommand::lutrisBySlug(QStringLiteral("wow-classic")));
    ASSERT_NE(in(found, bare), nullptr);
    EXPECT_EQ(in(found, bare)->launch,
              LaunchCommand::wine(QDir::cleanPath(home.path() + QStringLiteral("/Games/other")),
                                  bare + QStringLiteral("/Wow.exe")));
}

TEST_F(InstallationFinderTest, FindsBottlesAndWindowsDisksWhateverTheCaseOfTheirFolders) {
    const QString bottle =
        FakeHome::gameBelow(home.path() + QStringLiteral("/.local/share/bottles/bottles/Games/drive_c"),
                            QStringLiteral("_retail_"), QStringLiteral("Wow.exe"));
    const QString flatpak = FakeHome::gameBelow(
        home.path() + QStringLiteral("/.var/app/com.usebottles.bottles/data/bottles/bottles/Classic/drive_c"),
        QStringLiteral("_classic_era_"), QStringLiteral("WowClassic.exe"));
    // A Windows disk mounted as it is: the names in the case the disk has them.
    const QString disks = dir.path() + QStringLiteral("/media");
    const QString onDisk = disks + QStringLiteral("/Windows/program files (x86)/world of warcraft/_retail_");
    write(onDisk + QStringLiteral("/WOW.EXE"), "MZ");
    // The root handed over is the folder holding the mounted disks, not the disk itself: "Windows"
    // is one level below it.
    const QList<Installation> found = find({disks});
    // Two bottles and one disk. The count also shows that no game is reported twice.
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(in(found, bottle)->source, Source::Bottles);
    EXPECT_EQ(in(found, flatpak)->flavor, QStringLiteral("Vanilla"));
    ASSERT_NE(in(found, onDisk), nullptr);
    EXPECT_EQ(in(found, onDisk)->source, Source::Disk);
    // Wine's own prefix: the disk is no prefix.
    EXPECT_EQ(in(found, onDisk)->launch, LaunchCommand::wine(QString(), onDisk + QStringLiteral("/WOW.EXE")));
    // With an empty prefix the variable is left out altogether, rather than set to nothing.
    EXPECT_TRUE(in(found, onDisk)->launch.environment.isEmpty());
}

TEST_F(InstallationFinderTest, LinkLoopsFilesInPlaceOfFoldersAndPlacesOutsideTheHomeAreLeftAlone) {
    const QString retail = home.wineGame(QStringLiteral("_retail_"), QStringLiteral("Wow.exe"));
    QDir().mkpath(home.path() + QStringLiteral("/Games"));
    // QFile::link takes the target first and the link's name second. Here Games/loop leads back to
    // Games, so following it would give Games/loop/loop and so on without end.
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/Games"), home.path() + QStringLiteral("/Games/loop")));
    // a points to b before b exists, which a symbolic link allows. The next line points b back to
    // a, so neither leads to a real folder.
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/Games/b"), home.path() + QStringLiteral("/Games/a")));
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/Games/a"), home.path() + QStringLiteral("/Games/b")));
    home.file(QStringLiteral("Games/plain-file"), "x");
    // A plain file stands where the prefix folder is expected.
    home.file(QStringLiteral(".local/share/Steam/steamapps/compatdata/12/pfx"), "not a folder");
    // A Lutris record naming a prefix outside the home folder: that prefix is not searched.
    const QString outside = dir.path() + QStringLiteral("/elsewhere");
    // A complete game is put there, so it would turn up if the prefix were searched; an empty
    // folder would prove nothing.
    const QString outsideGame = FakeHome::gameBelow(outside + QStringLiteral("/drive_c"), QStringLiteral("_retail_"),
                                                    QStringLiteral("Wow.exe"));
    home.file(QStringLiteral(".config/lutris/games/far-1.yml"), "game:\n  prefix: " + outside.toUtf8() + "\n");
    // Nor is the home folder walked: a game folder somewhere else in it is not one of the known places.
    const QString stray = FakeHome::gameBelow(home.path() + QStringLiteral("/Documents/backup"),
                                              QStringLiteral("_retail_"), QStringLiteral("Wow.exe"));

    const QList<Installation> found = find();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().folder, retail);
    EXPECT_EQ(in(found, outsideGame), nullptr);
    EXPECT_EQ(in(found, stray), nullptr);
}

TEST_F(InstallationFinderTest, JudgesTheFlavourFromTheFolderTheExecutableAndTheBuildInfo) {
    // The columns of the rows below follow this order: "us|1|abc|4.4.2.60192|wow_classic" is
    // branch us, active, key abc, version 4.4.2.60192, product wow_classic.
    const QByteArray header = "Branch!STRING:0|Active!DEC:1|Build Key!HEX:16|Version!STRING:0|Product!STRING:0\n";
    // An empty executable or buildInfo means that file is not written. The folder "World of
    // Warcraft" stands for the top folder itself, with no flavour folder below it.
    struct Case {
        const char* folder;
        const char* executable;
        QByteArray buildInfo;
        const char* flavor;
        bool test;
    };
    const Case cases[] = {
        {"_retail_", "", {}, "Mainline", false},
        {"_classic_era_", "", {}, "Vanilla", false},
        {"_classic_", "", {}, "Mists", false},
        {"_ptr_", "", {}, "Mainline", true},
        {"_xptr_", "", {}, "Mainline", true},
        {"_beta_", "", {}, "Mainline", true},
        {"_classic_era_ptr_", "", {}, "Vanilla", true},
        {"_classic_ptr_", "WowClassicT.exe", {}, "Mists", true},
        // The version of the folder's own row tells which progression flavour it plays.
        {"_classic_", "WowClassic.exe", header + "us|1|abc|4.4.2.60192|wow_classic\neu|1|def|11.0.7.58238|wow\n",
         "Cata", false},
        {"_retail_", "Wow.exe", header + "us|1|abc|4.4.2.60192|wow_classic\neu|1|def|11.0.7.58238|wow\n", "Mainline",
         false},
        // A stale row never makes a classic folder the current game's.
        {"_classic_", "", header + "us|1|abc|11.0.2.1|wow_classic\n", "Mists", false},
        // A flavour folder of a name not in the table, known by its executable and its product's row.
        {"_anniversary_", "WowClassic.exe", header + "us|1|abc|2.5.4.44833|wow_anniversary\n", "TBC", false},
        {"_custom_", "WowClassicB.exe", {}, "Mists", true},
        // The layout of one flavour: the folder itself, by its executable or its active row.
        {"World of Warcraft", "Wow.exe", {}, "Mainline", false},
        {"World of Warcraft", "WowClassic.exe", header + "us|0|abc|11.0.2.1|wow\nus|1|abc|3.4.3.1|wow_classic\n",
         "Wrath", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.executable + " " + c.buildInfo.toStdString());
        // Each case gets its own numbered folder, so a .build.info or executable from an earlier
        // case cannot sway a later one.
        const QString top = dir.path() + QStringLiteral("/case%1/World of Warcraft").arg(n++);
        const QString folder =
            QLatin1String(c.folder) == QStringLiteral("World of Warcraft") ? top : top + u'/' + QLatin1String(c.folder);
        // Made for every case, so the folder exists even when no executable is written into it.
        QDir().mkpath(folder + QStringLiteral("/Interface/AddOns"));
        if (*c.executable)
            write(folder + u'/' + QLatin1String(c.executable), "MZ");
        // The file goes into the top folder: one level above a flavour folder, but inside the
        // judged folder when that is the top itself. judge gets just the folder, so it has to find
        // the file in both layouts.
        if (!c.buildInfo.isEmpty())
            write(top + QStringLiteral("/.build.info"), c.buildInfo);
        const Installation judged = InstallationFinder::judge(folder);
        EXPECT_EQ(judged.flavor, QLatin1String(c.flavor));
        EXPECT_TRUE(TocFlavor::isKnown(judged.flavor));
        EXPECT_EQ(judged.testRealm, c.test);
        // The executable must be reported exactly when one was written; a flavour known by the
        // folder's name alone leaves it empty.
        EXPECT_EQ(judged.executable.isEmpty(), *c.executable == 0);
    }
}

TEST_F(InstallationFinderTest, TheTopFolderOffersItsFlavourFolders) {
    const QString top = dir.path() + QStringLiteral("/World of Warcraft");
    // "_retail_" and "_classic_era_" get no executable: their names are enough to be offered.
    // "Data" and "Utils" are ordinary folders that must be passed over.
    for (const char* folder : {"_retail_/Interface", "_classic_era_", "Data", "_weird_", "Utils"})
        QDir().mkpath(top + u'/' + QLatin1String(folder));
    // The name "_odd_" tells nothing, so this executable alone gets the folder offered, as
    // Mainline.
    write(top + QStringLiteral("/_odd_/WowT.exe"), "MZ");
    const QList<Installation> offered = InstallationFinder::flavorFoldersOf(top);
    // The lists are compared in order, so the offer must come sorted by folder name, although
    // "_retail_" was created first.
    QStringList names;
    for (const Installation& installation : offered)
        names.append(installation.flavorFolder + u'=' + installation.flavor);
    // "_weird_" holds no game and is no flavour the launcher makes.
    EXPECT_EQ(names, (QStringList{QStringLiteral("_classic_era_=Vanilla"), QStringLiteral("_odd_=Mainline"),
                                  QStringLiteral("_retail_=Mainline")}));
    // A folder that holds no game at all offers nothing.
    EXPECT_TRUE(InstallationFinder::flavorFoldersOf(top + QStringLiteral("/Data")).isEmpty());
}

TEST(LaunchCommand, StartsASteamShortcutByItsGameIdAndShowsItsWordsQuoted) {
    // An id without the top bit, here 440, goes into the address unchanged.
    EXPECT_EQ(LaunchCommand::steam(QStringLiteral("440")).arguments,
              QStringList{QStringLiteral("steam://rungameid/440")});
    // 2147483648 is the smallest id with the top bit set: shifted left by 32 it is
    // 9223372036854775808, and adding 0x02000000 (33554432) gives the number expected here.
    EXPECT_EQ(LaunchCommand::steam(QStringLiteral("2147483648")).arguments,
              QStringList{QStringLiteral("steam://rungameid/9223372036888330240")});
    const LaunchCommand wine =
        LaunchCommand::wine(QStringLiteral("/home/me/.wine"), QStringLiteral("/g/Program Files (x86)/It's/Wow.exe"));
    // A single quote cannot stand inside single quotes in a shell, so the text closes them, adds
    // an escaped quote and opens them again: 'It'\''s'. The prefix has no character that needs
    // quoting and stays bare.
    EXPECT_EQ(wine.displayText(),
              QStringLiteral("WINEPREFIX=/home/me/.wine wine '/g/Program Files (x86)/It'\\''s/Wow.exe'"));
    // A default command has no words, so its text is empty rather than a pair of quotes.
    EXPECT_TRUE(LaunchCommand().displayText().isEmpty());
}

} // namespace
