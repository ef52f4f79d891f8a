// The profile store on a temporary preferences folder: its operations, the names and game folders it
// refuses, profiles whose game folder or preferences are gone or damaged.
#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "core/PreferencesReader.h"
#include "install/ProfileStore.h"
#include "platform/Base64.h"
#include "platform/Platform.h"
#include "support/FolderTrash.h"
#include "support/QtPrinters.h"
#include "support/ScriptedPrompter.h"

namespace {

using State = ProfileStore::State;

// A file that cannot be opened reads as empty, so a comparison with contents that are not empty
// fails for a missing file too.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, and replaces a file already there, since WriteOnly truncates. It
// returns void because gtest's ASSERT macros need that.
void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// The options of a preferences file as the program reads them.
QString option(const QString& prefsFile, const PreferenceKey& key) {
    QList<PreferencesReader::Entry> entries;
    QString why;
    // The failure comes back as text with its reason, which matches no expected value and so shows
    // up in the test's output.
    if (PreferencesReader::read(readFile(prefsFile), entries, &why) != PreferencesReader::Result::Read)
        return QStringLiteral("(unreadable: %1)").arg(why);
    for (const PreferencesReader::Entry& entry : entries) {
        // The first option of that name wins. Base64 options are decoded here, so tests compare
        // plain paths such as game("classic"); an option that is absent gives an empty string.
        if (entry.kind == PreferencesReader::Entry::Kind::Option && entry.name == key.key())
            return key.type == PreferenceType::Base64 ? QString::fromUtf8(Base64::decode(entry.text.toLatin1()))
                                                      : entry.text;
    }
    return {};
}

// Runs a store on a temporary preferences folder whose own preferences name the game folder
// "retail". The platform reached through the context is pointed at the same folder, and at the
// scripted prompter, for the length of each test.
class ProfileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        LumoraContext::current().platform.setPreferencesFolder(prefs());
        LumoraContext::current().platform.setPrompter(&prompter);
        // Three plain game folders, and a top folder holding two flavour folders. "retail" is
        // taken by the first profile below; "classic" and "ptr" are free for the tests.
        for (const char* folder : {"retail/Interface/AddOns", "classic/Interface/AddOns", "ptr/Interface/AddOns",
                                   "World of Warcraft/_retail_/Interface", "World of Warcraft/_classic_era_"})
            ASSERT_TRUE(QDir().mkpath(game(folder)));
        // The program's own preferences, with its game folder.
        writeFile(prefs() + QStringLiteral("/Lumora Prefs"),
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n<LumoraPrefs>\n<WoWPath>" +
                      game("retail").toUtf8().toBase64() + "</WoWPath>\n</LumoraPrefs>\n");
    }
    // The prompter is a fixture member, so the platform has to let go of the pointer before the
    // fixture is destroyed.
    void TearDown() override {
        LumoraContext::current().platform.setPrompter(nullptr);
        LumoraContext::current().platform.setPreferencesFolder(QString());
    }

    QString prefs() const { return dir.path() + QStringLiteral("/config/Lumora"); }
    // Only builds the path; tests also use it for folders that do not exist, such as "none".
    QString game(const char* name) const { return dir.path() + u'/' + QLatin1String(name); }
    QString profileFile(const QString& name) const {
        return prefs() + QStringLiteral("/Lumora Profiles/") + name + QStringLiteral("/Lumora Prefs");
    }
    QStringList names() const {
        QStringList list;
        for (const ProfileStore::Profile& profile : store.list())
            list.append(profile.name);
        return list;
    }
    // For profiles a test needs in place: a refusal fails the test with the store's own message.
    // Calls meant to be refused go to store.add directly.
    void add(const QString& name, const QString& folder, const QString& flavor = QString()) {
        QString error;
        ASSERT_TRUE(store.add(name, folder, flavor, &error)) << error.toStdString();
    }

    // Declared first because trash and store take their paths from it, and members are built in
    // order of declaration.
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    FolderTrash trash{dir.path() + QStringLiteral("/trash")};
    ProfileStore store{LumoraContext::current(), dir.path() + QStringLiteral("/config/Lumora")};
};

TEST_F(ProfileStoreTest, TheProgramsOwnPreferencesAreTheFirstProfileAndEachFurtherOneAFolderOfItsOwn) {
    // Taken before the first listing, so the comparison at the end covers listing as well as add,
    // rename and remove.
    const QByteArray mainBefore = readFile(prefs() + QStringLiteral("/Lumora Prefs"));
    const QList<ProfileStore::Profile> alone = store.list();
    ASSERT_EQ(alone.size(), 1);
    EXPECT_TRUE(alone.first().main);
    EXPECT_EQ(alone.first().name, QStringLiteral("Default"));
    EXPECT_EQ(alone.first().gameFolder, game("retail"));
    EXPECT_EQ(alone.first().state, State::Ready);

    add(QStringLiteral("Classic"), game("classic"), QStringLiteral("Vanilla"));
    // A folder inside Interface stands for its game folder; the flavour comes from the folder's name.
    add(QStringLiteral("  Era  "), game("World of Warcraft/_classic_era_"));
    // The blanks around "  Era  " are trimmed, and further profiles follow the first in the order
    // they were added.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Default"), QStringLiteral("Classic"), QStringLiteral("Era")}));
    EXPECT_EQ(option(profileFile(QStringLiteral("Classic")), PreferenceKeys::WoWPath), game("classic"));
    EXPECT_EQ(option(profileFile(QStringLiteral("Classic")), PreferenceKeys::TocFlavor), QStringLiteral("Vanilla"));
    EXPECT_EQ(option(profileFile(QStringLiteral("Era")), PreferenceKeys::TocFlavor), QStringLiteral("Vanilla"));
    // A whole preferences file of the defaults, as a first start writes.
    EXPECT_EQ(option(profileFile(QStringLiteral("Classic")), PreferenceKeys::ShowInstaller), QStringLiteral("1"));
    // Lookup ignores case but gives back the name as it was stored.
    EXPECT_EQ(store.find(QStringLiteral("classic"))->name, QStringLiteral("Classic"));

    QString error;
    ASSERT_TRUE(store.rename(QStringLiteral("classic"), QStringLiteral("Vanilla Realm"), &error))
        << error.toStdString();
    // A rename moves the profile's folder: the file is gone under the old name, and its options
    // are read under the new one.
    EXPECT_FALSE(QFileInfo::exists(profileFile(QStringLiteral("Classic"))));
    EXPECT_EQ(option(profileFile(QStringLiteral("Vanilla Realm")), PreferenceKeys::WoWPath), game("classic"));
    // The first profile can be renamed too. Its new name is kept outside its preferences file,
    // which the last check finds unchanged.
    ASSERT_TRUE(store.rename(QStringLiteral("Default"), QStringLiteral("Retail"), &error)) << error.toStdString();
    // A change of case alone must not count as a clash with the profile's own old name.
    ASSERT_TRUE(store.rename(QStringLiteral("era"), QStringLiteral("ERA"), &error)) << error.toStdString();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Retail"), QStringLiteral("Vanilla Realm"), QStringLiteral("ERA")}));

    ASSERT_TRUE(store.remove(QStringLiteral("vanilla realm"), &error)) << error.toStdString();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Retail"), QStringLiteral("ERA")}));
    // Removal puts the profile's preferences folder in the trash and leaves the game folder it
    // pointed to alone.
    EXPECT_EQ(trash.trashedNames(), QStringList{QStringLiteral("Vanilla Realm")});
    EXPECT_TRUE(QFileInfo(game("classic")).isDir());
    // Through it all, the program's own file is as it was.
    EXPECT_EQ(readFile(prefs() + QStringLiteral("/Lumora Prefs")), mainBefore);
}

TEST_F(ProfileStoreTest, RefusesBadNamesSharedGameFoldersAndTheTopFolderOfSeveralFlavours) {
    add(QStringLiteral("Classic"), game("classic"));
    QDir().mkpath(game("elsewhere"));
    // A second path to the same game folder, for the case that must see through the link to the
    // profile Classic.
    ASSERT_TRUE(QFile::link(game("classic"), game("elsewhere/link")));
    struct Case {
        QString name;
        QString folder;
        QString flavor;
        const char* message;
    };
    // Each case breaks one rule. Bad names come with the free folder "ptr", so only the name can
    // be the cause; 256 letters x are 256 bytes, one over the limit. Paths inside "retail" and the
    // link to "classic" are refused as the game folders they lead to.
    const Case cases[] = {
        {QString(), game("ptr"), {}, "cannot be empty or only blanks"},
        {QStringLiteral(" \t "), game("ptr"), {}, "cannot be empty or only blanks"},
        {QStringLiteral("a/b"), game("ptr"), {}, "cannot hold \"/\""},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), game("ptr"), {}, "cannot hold the character NUL"},
        {QStringLiteral("line\nbreak"), game("ptr"), {}, "control characters"},
        {QStringLiteral(".."), game("ptr"), {}, "cannot be \".\" or \"..\""},
        {QStringLiteral("."), game("ptr"), {}, "cannot be \".\" or \"..\""},
        {QString(256, u'x'), game("ptr"), {}, "at most 255 bytes"},
        {QStringLiteral("DEFAULT"), game("ptr"), {}, "there is a profile Default already"},
        {QStringLiteral("classic"), game("ptr"), {}, "there is a profile Classic already"},
        {QStringLiteral("Again"), game("retail"), {}, "is already the profile Default's"},
        {QStringLiteral("Again"), game("retail/Interface/AddOns"), {}, "is already the profile Default's"},
        {QStringLiteral("Again"), game("elsewhere/link"), {}, "is already the profile Classic's"},
        {QStringLiteral("Top"), game("World of Warcraft"), {}, "holds the game's flavours in folders of their own"},
        {QStringLiteral("Gone"), game("none"), {}, "is not there"},
        {QStringLiteral("Odd"), game("ptr"), QStringLiteral("Legion"), "Legion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Declared anew for each case, so a message cannot be left over from the one before.
        QString error;
        EXPECT_FALSE(store.add(c.name, c.folder, c.flavor, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
    }
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Default"), QStringLiteral("Classic")}));
    // Three cases tried the name Again; a refused add must not leave a folder behind, since
    // folders present can count as profiles.
    EXPECT_FALSE(QFileInfo::exists(prefs() + QStringLiteral("/Lumora Profiles/Again")));
    // The top folder names its flavour folders, to choose from.
    QString error;
    // The table has already checked that this is refused; here only the wording matters, so the
    // result is not looked at.
    store.add(QStringLiteral("Top"), game("World of Warcraft"), QString(), &error);
    EXPECT_TRUE(error.contains(game("World of Warcraft/_retail_") + QStringLiteral(" (Mainline)")));
    EXPECT_TRUE(error.contains(game("World of Warcraft/_classic_era_") + QStringLiteral(" (Vanilla)")));

    // Added only now, because the cases above needed "ptr" to belong to no profile.
    add(QStringLiteral("PTR"), game("ptr"));
    // Each entry wraps its call in a function taking the error string, so that rename, remove and
    // relocate share one loop. PTR exists, so its refusals come from the new name or folder.
    const struct {
        const char* what;
        std::function<bool(QString*)> run;
        const char* message;
    } others[] = {
        {"rename to a taken name",
         [&](QString* why) { return store.rename(QStringLiteral("PTR"), QStringLiteral("classic"), why); },
         "there is a profile Classic already"},
        {"rename to a bad name",
         [&](QString* why) { return store.rename(QStringLiteral("PTR"), QStringLiteral("a/b"), why); }, "\"/\""},
        {"rename of none",
         [&](QString* why) { return store.rename(QStringLiteral("Nope"), QStringLiteral("Yes"), why); },
         "no profile Nope"},
        {"remove the first", [&](QString* why) { return store.remove(QStringLiteral("default"), why); },
         "cannot be removed"},
        {"remove of none", [&](QString* why) { return store.remove(QStringLiteral("Nope"), why); }, "no profile Nope"},
        {"relocate onto another's",
         [&](QString* why) { return store.relocate(QStringLiteral("PTR"), game("classic"), why); },
         "is already the profile Classic's"},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.what);
        QString why;
        EXPECT_FALSE(other.run(&why));
        EXPECT_TRUE(why.contains(QLatin1String(other.message))) << why.toStdString();
    }
    // A refused call must change nothing: PTR keeps its name and the first profile is still there.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Default"), QStringLiteral("Classic"), QStringLiteral("PTR")}));
}

TEST_F(ProfileStoreTest, AProfileWhoseGameFolderIsGoneIsShownSoAndCanBeRelocatedOrRemoved) {
    add(QStringLiteral("PTR"), game("ptr"));
    add(QStringLiteral("Classic"), game("classic"));
    ASSERT_TRUE(QDir(game("ptr")).removeRecursively());
    ASSERT_TRUE(QDir(game("classic")).removeRecursively());
    // The state follows the disk at the time of the lookup: nothing was told to the store, yet it
    // sees the folder gone.
    EXPECT_EQ(store.find(QStringLiteral("PTR"))->state, State::GameFolderGone);
    // The stored path is still given, so the user can see which folder is missing.
    EXPECT_EQ(store.find(QStringLiteral("PTR"))->gameFolder, game("ptr"));

    QDir().mkpath(game("moved/Interface"));
    QString error;
    // Relocating writes a new path into the same profile, and the next lookup finds it Ready
    // again.
    ASSERT_TRUE(store.relocate(QStringLiteral("ptr"), game("moved"), &error)) << error.toStdString();
    EXPECT_EQ(store.find(QStringLiteral("PTR"))->state, State::Ready);
    EXPECT_EQ(store.find(QStringLiteral("PTR"))->gameFolder, game("moved"));
    // Removal does not need the game folder to exist.
    ASSERT_TRUE(store.remove(QStringLiteral("Classic"), &error)) << error.toStdString();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Default"), QStringLiteral("PTR")}));

    // The preferences folder gone from under the list.
    ASSERT_TRUE(QDir(prefs() + QStringLiteral("/Lumora Profiles/PTR")).removeRecursively());
    // The list still names PTR, so it is shown as missing its preferences instead of vanishing.
    EXPECT_EQ(store.find(QStringLiteral("PTR"))->state, State::PreferencesMissing);
    // With no folder left to put in the trash, removal still succeeds and takes the name off the
    // list.
    ASSERT_TRUE(store.remove(QStringLiteral("PTR"), &error)) << error.toStdString();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Default")});
}

TEST_F(ProfileStoreTest, ADamagedProfileFileIsSetAsideAsTheProgramsOwnIs) {
    add(QStringLiteral("Classic"), game("classic"));
    // The elements are never closed, so the file cannot be read as XML.
    const QByteArray damaged = "<LumoraPrefs><WoWPath>never closed";
    writeFile(profileFile(QStringLiteral("Classic")), damaged);
    // A copy, so load below is given the profile as it was listed, still in its damaged state.
    const ProfileStore::Profile listed = *store.find(QStringLiteral("Classic"));
    EXPECT_EQ(listed.state, State::PreferencesDamaged);
    EXPECT_TRUE(listed.problem.contains(profileFile(QStringLiteral("Classic")))) << listed.problem.toStdString();
    // Listing changed nothing.
    EXPECT_EQ(readFile(profileFile(QStringLiteral("Classic"))), damaged);

    LumoraPreferences loaded(LumoraContext::current());
    QString error;
    // Loading succeeds in spite of the damage: the broken file is moved aside, defaults take its
    // place, and the user is told.
    ASSERT_TRUE(store.load(listed, loaded, &error)) << error.toStdString();
    const QStringList aside = QDir(prefs() + QStringLiteral("/Lumora Profiles/Classic"))
                                  .entryList({QStringLiteral("Lumora Prefs.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The file set aside keeps its bytes, so whatever can be saved from it by hand is still there.
    EXPECT_EQ(readFile(prefs() + QStringLiteral("/Lumora Profiles/Classic/") + aside.first()), damaged);
    // Exactly one message in all, so the lookup earlier in the test asked or told the user
    // nothing.
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.first().contains(QStringLiteral("set aside")));
    // The defaults in its place: the profile is there, with no game folder until it is given one.
    EXPECT_EQ(store.find(QStringLiteral("Classic"))->state, State::NoGameFolder);
    ASSERT_TRUE(store.relocate(QStringLiteral("Classic"), game("classic"), &error)) << error.toStdString();
    EXPECT_EQ(store.find(QStringLiteral("Classic"))->state, State::Ready);
    // The program's own preferences folder is the one it was.
    EXPECT_EQ(LumoraContext::current().platform.preferencesFolder(), prefs());
}

TEST_F(ProfileStoreTest, WithoutItsListTheFoldersPresentAreTheProfilesAndADamagedListIsKeptAside) {
    // Beta goes in before Alpha so that the order of the list and the order of folder names
    // differ, and the checks below can tell which one was used.
    add(QStringLiteral("Beta"), game("ptr"));
    add(QStringLiteral("Alpha"), game("classic"));
    QString error;
    ASSERT_TRUE(store.rename(QStringLiteral("Default"), QStringLiteral("Main"), &error)) << error.toStdString();
    const QString index = prefs() + QStringLiteral("/Lumora Profiles.json");
    // The first profile has no folder under Lumora Profiles, so its name is kept in the list file
    // under "main".
    EXPECT_EQ(QJsonDocument::fromJson(readFile(index)).object().value(QStringLiteral("main")).toString(),
              QStringLiteral("Main"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Main"), QStringLiteral("Beta"), QStringLiteral("Alpha")}));

    // A name written into the list by hand that no profile may have never reaches a folder.
    writeFile(index, "{\"main\": \"../x\", \"profiles\": [\"../../etc\", \"Beta\", \"beta\"]}");
    // Traced through: "../x" is no valid name, so the first profile is Default again; "../../etc"
    // is dropped; "beta" repeats Beta; and Alpha, not listed but with a folder present, is added
    // at the end.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Default"), QStringLiteral("Beta"), QStringLiteral("Alpha")}));

    writeFile(index, "not json");
    // With no readable list the folders are taken in order of name, Alpha before Beta, and the
    // first profile falls back to Default.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Default"), QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    // A folder of its own, since "ptr" and "classic" already belong to profiles.
    QDir().mkpath(game("third"));
    add(QStringLiteral("Third"), game("third"));
    // The unreadable list is kept under another name when a new one is written, and one copy is
    // all there is.
    EXPECT_EQ(QDir(prefs()).entryList({QStringLiteral("Lumora Profiles.json.damaged-*")}, QDir::Files).size(), 1);
    // The new list takes over the order found from the folders and puts Third after it.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Default"), QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                    QStringLiteral("Third")}));
}

} // namespace
