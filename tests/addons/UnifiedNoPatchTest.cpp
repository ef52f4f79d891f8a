/*
 * Tests UnifiedNoPatch, which remembers the addons and files that are protected, in one of two
 * forms: a single list file, or separate marker files beside or inside the items. A preference
 * chooses the form, so a typical test sets it, prepares files in a temporary game folder,
 * constructs a registry, calls OpenFile, and then looks at the answers and at the disk. In the
 * list form changes stay in memory until SaveAddOns; in the marker form adding and removing act on
 * the disk at once. Later tests cover finding markers, converting between the forms, and saves
 * that fail or are cut off.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "layout/LumraFunctions.h"
#include "support/FilePermissionsEnforced.h"
#include "support/KilledWrite.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

namespace {

// The list's own name ends in ".nopatch", just like a marker for an addon called NoPatch. Code
// that searches for markers has to leave it out.
const QString kList = QStringLiteral("Interface\\AddOns\\NoPatch.nopatch");

// Gives an empty list both for a registry without a dictionary and for one with no names. Tests
// that care about the difference look at the files pointer itself.
QStringList keysOf(const UnifiedNoPatch& registry) {
    return registry.files ? registry.files->keys() : QStringList();
}

// GoogleTest constructs a new fixture for each test, so preferences, messages and the game folder
// in env do not carry over from one test to the next.
class ProtectionTest : public ::testing::Test {
protected:
    void SetUp() override { env.makeGameFolder(); }

    // Call this before constructing the registry that is to use the form. Conversion goes by the
    // preference too, so tests that open a second registry after converting set the new value
    // themselves.
    void setUnified(const QString& value) { env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), value); }

    // Builds an item from a name relative to the game folder. The marker form works from the
    // item's real place on the disk, whereas the list form is mostly tested with an empty
    // FileItem, since the name is enough there.
    FileItem at(const QString& relativeName) const {
        return Layout::GetFileFolderItem(relativeName, env.game(), false);
    }

    // An empty file is enough, since markers are recognised by name. The tests also use it to
    // bring an addon into being: touching Interface\DisabledAddOns\X\X.toc is what creates the
    // folder X.
    void touch(const QString& relativeName) { env.writeGameFile(relativeName, QByteArray()); }
    void makeFolder(const QString& relativeName) {
        QString path = relativeName;
        // On Unix a backslash is an ordinary character in a file name, so without this step a
        // single folder with backslashes in its name would be made.
        path.replace(u'\\', u'/');
        QDir().mkpath(env.gamePath() + u'/' + path);
    }

    // Opens a fresh registry in the unified form over the given list file.
    UnifiedNoPatch openUnified(const QByteArray& list) {
        // The order matters: the preference has to select the list form and the contents have to
        // be on the disk before OpenFile reads them. Any earlier list file is overwritten.
        setUnified(QStringLiteral("1"));
        env.writeGameFile(kList, list);
        UnifiedNoPatch registry(LumoraContext::current());
        registry.OpenFile();
        return registry;
    }

    // Every item below the test's root but outside the game folder whose name speaks of "nopatch".
    QStringList markersOutsideGame() const {
        QStringList found;
        // Hidden and System are needed to see dot files and, on Unix, links to nothing and special
        // files; a marker in such a shape would otherwise be missed.
        QDirIterator it(env.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The added slash limits the skipping to what lies inside the game folder. A neighbour
            // whose name merely begins with the same letters is still examined.
            if (path.startsWith(env.gamePath() + u'/'))
                continue;
            // Matches a bare "nopatch" as well as "name.nopatch" in any letter case, so both kinds
            // of marker are caught.
            if (it.fileName().contains(QStringLiteral("nopatch"), Qt::CaseInsensitive))
                found.append(path);
        }
        return found;
    }

    TestEnvironment env;
};

// ---- Choosing the form ----

TEST_F(ProtectionTest, PreferenceChoosesTheForm) {
    struct Case {
        const char* value; // nullptr: the preference is absent
        bool unified;
    };
    // Absence and "0" select the markers, while "yes" selects the list just as "1" does, so the
    // value is not compared with "1" alone.
    const Case cases[] = {{nullptr, false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        // A list left by the previous row would make the check that opening creates one
        // meaningless.
        QFile::remove(env.gamePath() + QStringLiteral("/Interface/AddOns/NoPatch.nopatch"));
        // Needed for the row with nullptr, which has to run with no preference at all rather than
        // with an old value.
        env.prefs->RemovePref(QStringLiteral("UnifiedNoPatch"));
        if (c.value)
            setUnified(QString::fromLatin1(c.value));
        UnifiedNoPatch registry(LumoraContext::current());
        registry.OpenFile();
        // In the marker form both the file and the dictionary stay unset, and other tests use
        // either one to tell whether a list is open.
        EXPECT_EQ(!registry.theFile.isNull(), c.unified);
        EXPECT_EQ(registry.files != nullptr, c.unified);
        // Opening the unified form creates a missing list empty; the marker form leaves it alone.
        EXPECT_EQ(env.gameFileExists(kList), c.unified);
        if (c.unified) {
            EXPECT_TRUE(env.readGameFile(kList).isEmpty());
        }
    }
}

// SetUp has made the game folder, so it is removed again here. With no place for the list,
// OpenFile leaves the registry without one despite the preference, and asking still gives a plain
// "no".
TEST_F(ProtectionTest, WithoutAGameFolderTheRegistryCannotBeUnifiedAndProtectsNothing) {
    setUnified(QStringLiteral("1"));
    QDir(env.gamePath()).removeRecursively();
    UnifiedNoPatch registry(LumoraContext::current());
    registry.OpenFile();
    EXPECT_TRUE(registry.theFile.isNull());
    EXPECT_FALSE(registry.IsProtected(QStringLiteral("Interface\\AddOns\\X"), FileItem()));
}

// Y was added in memory only. Closing drops it along with the dictionary, and the file still holds
// just the record it was opened with.
TEST_F(ProtectionTest, CloseFileForgetsWithoutSaving) {
    UnifiedNoPatch registry = openUnified("X;\n");
    registry.AddAddOn(QStringLiteral("Y"), FileItem());
    registry.CloseFile();
    EXPECT_TRUE(registry.theFile.isNull());
    EXPECT_EQ(registry.files, nullptr);
    EXPECT_EQ(env.readGameFile(kList), QByteArray("X;\n"));
}

// ---- The list file ----

TEST_F(ProtectionTest, ListFileReadsBySplittingAtSemicolonsAndTrimming) {
    // The expected keys of most rows: different ways of writing the file have to lead to the same
    // three names in the same order.
    const QStringList three = {QStringLiteral("X"), QStringLiteral("Interface\\AddOns\\Y"), QStringLiteral("Z")};
    struct Case {
        const char* label;
        QByteArray contents;
        QStringList keys;
    };
    const Case cases[] = {
        {"records with LF", "X;\nInterface\\AddOns\\Y;\nZ;\n", three},
        {"semicolons alone", "X;Interface\\AddOns\\Y;Z", three},
        {"CR LF line ends", "X;\r\nInterface\\AddOns\\Y;\r\nZ;\r\n", three},
        {"blanks and tabs around names", "  X ;\t Interface\\AddOns\\Y\t;\n\n Z ;", three},
        {"duplicates ignoring case keep the first spelling", "X;x;Interface\\AddOns\\Y;interface\\addons\\y;Z;", three},
        {"empty pieces", ";;\n;  ;\r\n", {}},
        {"empty file", "", {}},
        {"names with inner blanks",
         "My Addon;Interface\\AddOns\\My Addon\\a b.lua;",
         {QStringLiteral("My Addon"), QStringLiteral("Interface\\AddOns\\My Addon\\a b.lua")}},
        // A name is recorded as the look-up takes it: without a trailing "\", at its enabled location.
        {"trailing backslashes", "X\\;Interface\\AddOns\\Y\\\\ ;Z \\ ;", three},
        {"disabled location", "X;Interface\\DisabledAddOns\\Y;interface\\disabledaddons\\y\\;Z", three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UnifiedNoPatch registry = openUnified(c.contents);
        EXPECT_EQ(keysOf(registry), c.keys);
    }
}

// Loading merges and does not clear. The unsaved W survives, the file's "x" is the same name as X
// and changes nothing, and Z is appended at the end.
TEST_F(ProtectionTest, LoadAddOnsAddsToWhatTheRegistryHolds) {
    UnifiedNoPatch registry = openUnified("X;\n");
    registry.AddAddOn(QStringLiteral("Interface\\AddOns\\W"), FileItem());
    env.writeGameFile(kList, "x;Z;\n");
    registry.LoadAddOns();
    EXPECT_EQ(keysOf(registry),
              (QStringList{QStringLiteral("X"), QStringLiteral("Interface\\AddOns\\W"), QStringLiteral("Z")}));
}

TEST_F(ProtectionTest, SavingWritesOneRecordPerNameInOrder) {
    UnifiedNoPatch registry = openUnified("");
    registry.AddAddOn(QStringLiteral("X"), FileItem());
    registry.AddAddOn(QStringLiteral("Interface\\AddOns\\Y"), FileItem());
    registry.AddAddOn(QStringLiteral("Z"), FileItem());
    // Differs from the record before it in case only, so it must add neither a key nor a line.
    registry.AddAddOn(QStringLiteral("z"), FileItem());
    registry.SaveAddOns();
    EXPECT_EQ(env.readGameFile(kList), QByteArray("X;\nInterface\\AddOns\\Y;\nZ;\n"));

    // A second registry reads the file afresh, which shows that the written form leads back to the
    // same keys.
    UnifiedNoPatch reread(LumoraContext::current());
    reread.OpenFile();
    EXPECT_EQ(keysOf(reread), keysOf(registry));

    // Saving replaces the file as a whole and leaves no temporary file beside it.
    reread.RemoveAddOn(QStringLiteral("X"), FileItem());
    reread.SaveAddOns();
    EXPECT_EQ(env.readGameFile(kList), QByteArray("Interface\\AddOns\\Y;\nZ;\n"));
    // With Hidden included, a temporary file left by the save would appear as a second entry, even
    // under a name starting with a dot.
    EXPECT_EQ(QDir(env.gamePath() + QStringLiteral("/Interface/AddOns")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("NoPatch.nopatch")});
}

// Puts four unreadable things in the list's place and runs the operations that could replace it.
// The registry has to remember that it could not read the list, because saving would otherwise put
// its own few names over records it has not seen.
TEST_F(ProtectionTest, AListThatCannotBeReadIsNeverSavedOverAndTheUserIsTold) {
    const QString path = env.gamePath() + QStringLiteral("/Interface/AddOns/NoPatch.nopatch");
    const QString nowhere = env.root() + QStringLiteral("/nowhere");
    const QByteArray records = "Interface\\AddOns\\Keep;\n";
    // One obstacle: make creates it, reason is the exact text expected both from the registry and
    // inside the message, and unchanged tells whether the obstacle is still as it was made.
    struct Case {
        const char* name;
        std::function<bool()> make; // false: cannot be made here
        QString reason;
        std::function<bool()> unchanged;
    };
    const auto isFifo = [path] {
        // lstat describes the entry itself and does not follow a link, so only a real pipe in that
        // place satisfies the check.
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
    };
    const Case cases[] = {
        {"a folder in its place", [path] { return QDir().mkdir(path); }, QStringLiteral("it is a folder, not a file"),
         [path] {
             return QFileInfo(path).isDir();
         }},
        {"a pipe in its place", [path] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         QStringLiteral("it is not a regular file"), isFifo},
        {"a link to nothing", [path, nowhere] { return QFile::link(nowhere, path); },
         QStringLiteral("it is a link to %1, which does not exist").arg(nowhere),
         [path, nowhere] {
             return QFileInfo(path).symLinkTarget() == nowhere && !QFileInfo::exists(nowhere);
         }},
        {"a file without read permission",
         [this, path, records] {
             // The file is filled first and then left with write permission alone, so it exists
             // and has records but cannot be opened for reading.
             env.writeGameFile(kList, records);
             return QFile::setPermissions(path, QFileDevice::WriteOwner);
         },
         QStringLiteral("Permission denied"),
         [this, records] {
             return env.readGameFile(kList) == records;
         }},
    };
    setUnified(QStringLiteral("1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the previous row's obstacle. QFile::remove takes files, pipes and links but
        // not folders, and rmdir takes only an empty folder, so one of the two calls has no
        // effect.
        QFile::remove(path);
        QDir().rmdir(path);
        ASSERT_TRUE(c.make());
        // The count checked below is meant for this row alone.
        env.prompter.messages.clear();
        {
            // Lives until the end of the inner block, so it is gone again before the obstacle is
            // examined.
            const FilePermissionsEnforced enforced;
            QFile probe(path);
            // Finds out whether the missing permission has any effect for this user, since root
            // can read the file regardless. isFile has to come first: opening a pipe for reading
            // would wait for a writer and hang the test.
            if (QFileInfo(path).isFile() && probe.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "skipped: %s (root reads it all the same)\n", c.name);
                continue;
            }
            // Opens two registries and tries three ways of overwriting: a save after an added
            // name, a conversion to markers and a save by the second registry.
            UnifiedNoPatch registry(LumoraContext::current());
            registry.OpenFile();
            EXPECT_EQ(registry.unreadReason(), c.reason);
            // The name Keep is in the records of one row, but a list that could not be read
            // provides no keys to answer from.
            EXPECT_FALSE(registry.IsProtected(QStringLiteral("Interface\\AddOns\\Keep"), FileItem()));
            registry.AddAddOn(QStringLiteral("Interface\\AddOns\\Other"), FileItem());
            registry.SaveAddOns();
            // Turning to markers keeps it too: it holds protections that made none.
            registry.ConvertUnifiedNoPatch(false);
            UnifiedNoPatch again(LumoraContext::current());
            again.OpenFile();
            again.SaveAddOns();
        }
        EXPECT_TRUE(c.unchanged());
        // Two registries were opened, so whether the user has been told cannot be kept in the
        // registry object alone. The path is the same in each row, yet each row expects its own
        // message, so a different reason is reported again.
        ASSERT_EQ(env.prompter.messages.size(), 1) << "told once, however often it is opened";
        // Only the beginning is compared; the message may go on. Passing both values to a single
        // arg call replaces the two markers in one pass, so a percent sign in the path is not
        // taken for a marker.
        EXPECT_TRUE(env.prompter.messages.first().startsWith(QStringLiteral("The protection list \"%1\" could not be "
                                                                            "read: %2.")
                                                                 .arg(path, c.reason)))
            << env.prompter.messages.first().toStdString();
        // Gives the owner read access back after the row that took it away.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Once it can be read again, it is read and saved as ever.
    QFile::remove(path);
    // The same path now holds an ordinary file, so the earlier failure must not stick to the path.
    UnifiedNoPatch registry = openUnified(records);
    EXPECT_TRUE(registry.unreadReason().isEmpty());
    EXPECT_TRUE(registry.IsProtected(QStringLiteral("Interface\\AddOns\\Keep"), FileItem()));
}

// Removing the last names empties the list file but does not delete it. The second removal uses
// "y" for the key Y, so it also depends on the comparison ignoring case.
TEST_F(ProtectionTest, SavingAnEmptyRegistryLeavesAnEmptyFile) {
    UnifiedNoPatch registry = openUnified("X;\nY;\n");
    registry.RemoveAddOn(QStringLiteral("X"), FileItem());
    registry.RemoveAddOn(QStringLiteral("y"), FileItem());
    registry.SaveAddOns();
    EXPECT_TRUE(env.gameFileExists(kList));
    EXPECT_TRUE(env.readGameFile(kList).isEmpty());
}

TEST_F(ProtectionTest, NamesTheListCannotHoldAreNotRecorded) {
    UnifiedNoPatch registry = openUnified("");
    // Read back, "Odd;Interface" would become the keys Odd and Interface, protecting every file.
    const QString unstorable[] = {QStringLiteral("Interface\\AddOns\\Odd;Interface"), QStringLiteral(" Padded"),
                                  QStringLiteral("Padded\n"), QString()};
    for (const QString& name : unstorable)
        registry.AddAddOn(name, FileItem());
    registry.AddAddOn(QStringLiteral("Fine"), FileItem());
    EXPECT_EQ(keysOf(registry), QStringList{QStringLiteral("Fine")});
    registry.SaveAddOns();

    // The check has to be made on a registry that has read the file back, since only the reading
    // could split a record into the key Interface.
    UnifiedNoPatch reread(LumoraContext::current());
    reread.OpenFile();
    EXPECT_FALSE(reread.IsProtected(QStringLiteral("Interface\\AddOns\\Other\\a.lua"), FileItem()));
}

// ---- Unified form: asking and changing ----

TEST_F(ProtectionTest, UnifiedNameIsProtectedByItselfOrAnyLeadingPart) {
    struct Case {
        QByteArray keys;
        const char* name;
        bool expected;
    };
    // A key protects the item it names and what lies below it, compared part by part and without
    // regard to case. X\Sounds\a.wav is covered by keys for the file, Sounds, X, AddOns or
    // Interface, but X does not cover XY, and a file's key does not cover its folder. A bare name
    // stands for that addon in either addon folder, so the key X says nothing about
    // Interface\Other\X.
    const Case cases[] = {
        {"Interface;", "Interface\\AddOns\\X\\Sounds\\a.wav", true},
        {"Interface\\AddOns;", "Interface\\AddOns\\X\\Sounds\\a.wav", true},
        {"Interface\\AddOns\\X;", "Interface\\AddOns\\X\\Sounds\\a.wav", true},
        {"Interface\\AddOns\\X\\Sounds;", "Interface\\AddOns\\X\\Sounds\\a.wav", true},
        {"Interface\\AddOns\\X\\Sounds\\a.wav;", "Interface\\AddOns\\X\\Sounds\\a.wav", true},
        {"interface\\addons\\x;", "INTERFACE\\ADDONS\\X\\y.lua", true},
        {"Interface\\AddOns\\X;", "Interface\\AddOns\\X\\", true},
        {"Interface\\AddOns\\X\\Sounds;", "Interface\\AddOns\\X\\a.lua", false},
        {"Interface\\AddOns\\X;", "Interface\\AddOns\\XY\\a.lua", false},
        {"Interface\\AddOns\\X\\a.lua;", "Interface\\AddOns\\X", false},
        {"Interface\\AddOns\\X;", "Interface\\DisabledAddOns\\X\\Y.lua", true},
        {"Interface\\AddOns\\X;", "interface\\disabledaddons\\x", true},
        {"Interface\\AddOns\\X\\;", "Interface\\AddOns\\X\\Y.lua", true},
        {"Interface\\DisabledAddOns\\X;", "Interface\\DisabledAddOns\\X\\Y.lua", true},
        {"Interface\\DisabledAddOns\\X;", "Interface\\AddOns\\X", true},
        {"Interface\\AddOns;", "Interface\\DisabledAddOns", true},
        // Only the addon folders' own place counts as the disabled location, not a folder of that name inside
        // an addon.
        {"Interface\\AddOns\\X\\AddOns;", "Interface\\AddOns\\X\\DisabledAddOns\\a.lua", false},
        // An addon counts under either spelling: its bare name or its relative name.
        {"X;", "X", true},
        {"X;", "Interface\\AddOns\\X\\Sub\\a.lua", true},
        {"X;", "Interface\\DisabledAddOns\\X\\a.lua", true},
        {"X;", "Interface\\AddOns\\X", true},
        {"Interface\\AddOns\\X;", "X", true},
        {"Interface\\AddOns\\X;", "x", true},
        {"X;", "Interface\\AddOns\\XY\\a.lua", false},
        {"X;", "Interface\\Other\\X\\a.lua", false},
        {"X;", "Y", false},
        {"", "Interface\\AddOns\\X", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QByteArray(c.keys + " asked " + c.name).toStdString());
        // Opening again for each row replaces the list, so the keys of earlier rows cannot answer
        // for this one.
        UnifiedNoPatch registry = openUnified(c.keys);
        EXPECT_EQ(registry.IsProtected(QString::fromUtf8(c.name), FileItem()), c.expected);
    }
}

// Only the folder part is rewritten. The first part keeps the caller's spelling, which is why the
// second key starts with a small "interface" but has "AddOns" in its usual form.
TEST_F(ProtectionTest, DisabledAddonIsRecordedUnderItsEnabledName) {
    UnifiedNoPatch registry = openUnified("");
    registry.AddAddOn(QStringLiteral("Interface\\DisabledAddOns\\X"), FileItem());
    registry.AddAddOn(QStringLiteral("interface\\disabledaddons\\X\\Sounds\\a.wav"), FileItem());
    EXPECT_EQ(keysOf(registry), (QStringList{QStringLiteral("Interface\\AddOns\\X"),
                                             QStringLiteral("interface\\AddOns\\X\\Sounds\\a.wav")}));
    EXPECT_TRUE(registry.IsProtected(QStringLiteral("Interface\\DisabledAddOns\\X\\Y.lua"), FileItem()));

    // Removal translates the disabled spelling as adding does. It takes the one key for X and
    // leaves the separate key for the file inside it.
    registry.RemoveAddOn(QStringLiteral("Interface\\DisabledAddOns\\X"), FileItem());
    EXPECT_EQ(keysOf(registry), QStringList{QStringLiteral("interface\\AddOns\\X\\Sounds\\a.wav")});
}

// Adds names that recording has to alter, and checks that the original spelling is still found,
// both in the registry that added them and in one that read the saved file.
TEST_F(ProtectionTest, ANameProtectedIsProtectedAsGivenAndOnceSaved) {
    // The last two have a DisabledAddOns folder inside an addon. Only the second part of the path
    // stands for the addon folder, so the inner folder keeps its name and W's outer one is
    // changed.
    const QString names[] = {
        QStringLiteral("Interface\\AddOns\\X\\"),
        QStringLiteral("Interface\\DisabledAddOns\\Y\\\\"),
        QStringLiteral("Interface\\AddOns\\Z\\DisabledAddOns\\a.lua"),
        QStringLiteral("Interface\\DisabledAddOns\\W\\DisabledAddOns\\b.lua"),
    };
    UnifiedNoPatch registry = openUnified("");
    for (const QString& name : names)
        registry.AddAddOn(name, FileItem());
    registry.SaveAddOns();
    UnifiedNoPatch reread(LumoraContext::current());
    reread.OpenFile();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(registry.IsProtected(name, FileItem()));
        EXPECT_TRUE(reread.IsProtected(name, FileItem()));
    }
    EXPECT_EQ(keysOf(reread),
              (QStringList{QStringLiteral("Interface\\AddOns\\X"), QStringLiteral("Interface\\AddOns\\Y"),
                           QStringLiteral("Interface\\AddOns\\Z\\DisabledAddOns\\a.lua"),
                           QStringLiteral("Interface\\AddOns\\W\\DisabledAddOns\\b.lua")}));
    // Had the inner DisabledAddOns been rewritten too, this different file would count as
    // protected.
    EXPECT_FALSE(reread.IsProtected(QStringLiteral("Interface\\AddOns\\Z\\AddOns\\a.lua"), FileItem()));

    // Uses the disabled spelling with a trailing backslash against a key stored as
    // Interface\AddOns\X, so removal must bring names into the same form as adding.
    reread.RemoveAddOn(QStringLiteral("Interface\\DisabledAddOns\\X\\"), FileItem());
    EXPECT_FALSE(reread.IsProtected(QStringLiteral("Interface\\AddOns\\X\\x.lua"), FileItem()));
}

// X and Interface\AddOns\X name the same addon. Both keys have to go whichever spelling is given,
// because either one left behind would still protect the addon. A key for a file inside it is a
// separate protection and stays.
TEST_F(ProtectionTest, UnprotectingAnAddonRemovesBothSpellings) {
    UnifiedNoPatch registry = openUnified("X;Interface\\AddOns\\X;Interface\\AddOns\\X\\a.lua;Y;Interface\\AddOns\\Y;");
    registry.RemoveAddOn(QStringLiteral("x"), FileItem());
    registry.RemoveAddOn(QStringLiteral("Interface\\AddOns\\Y"), FileItem());
    EXPECT_EQ(keysOf(registry), QStringList{QStringLiteral("Interface\\AddOns\\X\\a.lua")});
    EXPECT_FALSE(registry.IsProtected(QStringLiteral("X"), FileItem()));
    EXPECT_FALSE(registry.IsProtected(QStringLiteral("Interface\\AddOns\\Y\\y.lua"), FileItem()));
}

TEST_F(ProtectionTest, UnprotectingAnAddonEntirelyTakesEverythingInsideIt) {
    // Xylo is there to catch matching by leading letters instead of whole parts, and
    // Interface\FrameXML\X to catch matching by the last part alone. Both must survive the removal
    // of X.
    UnifiedNoPatch registry =
        openUnified("x;Interface\\AddOns\\X;Interface\\DisabledAddOns\\X\\Sub\\a.lua;Interface\\AddOns\\Xylo;"
                    "Interface\\AddOns\\Xylo\\x.lua;Interface\\FrameXML\\X;");
    registry.RemoveAddOnEntirely(QStringLiteral("X"));
    EXPECT_EQ(keysOf(registry),
              (QStringList{QStringLiteral("Interface\\AddOns\\Xylo"), QStringLiteral("Interface\\AddOns\\Xylo\\x.lua"),
                           QStringLiteral("Interface\\FrameXML\\X")}));
    // In the marker form, the addon's marker in either addon folder.
    setUnified(QStringLiteral("0"));
    touch(QStringLiteral("Interface\\AddOns\\M.nopatch"));
    touch(QStringLiteral("Interface\\DisabledAddOns\\M.nopatch"));
    touch(QStringLiteral("Interface\\AddOns\\Mo.nopatch"));
    UnifiedNoPatch markers(LumoraContext::current());
    markers.OpenFile();
    // No save follows, because the marker form deletes the files directly. Mo shows again that the
    // name has to match in full.
    markers.RemoveAddOnEntirely(QStringLiteral("M"));
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\M.nopatch")));
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\DisabledAddOns\\M.nopatch")));
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\Mo.nopatch")));
}

// An addon counts as missing when it has protection but no folder under AddOns or DisabledAddOns.
// The question is put to a list first and then to markers, with the same expected answer.
TEST_F(ProtectionTest, MissingAddOnsAreTheProtectedAddonsInNeitherFolder) {
    makeFolder(QStringLiteral("Interface\\AddOns\\Here"));
    makeFolder(QStringLiteral("Interface\\DisabledAddOns\\Off"));
    // Names that cannot be an addon's folder name nothing.
    UnifiedNoPatch registry =
        openUnified("Interface\\AddOns\\Gone;Interface\\AddOns\\here\\x.lua;Interface\\AddOns\\Off;gone\\;Lost;"
                    "Interface\\AddOns\\Lost\\a.lua;..;Interface\\AddOns\\..\\x;Interface;Interface\\FrameXML\\y.xml;");
    // Gone and Lost are each named twice, once by a bare name, and are reported once in the
    // spelling met first. "here\x.lua" belongs to the existing folder Here because case is
    // ignored, and Off is found among the disabled addons.
    EXPECT_EQ(registry.MissingAddOns(), (QStringList{QStringLiteral("Gone"), QStringLiteral("Lost")}));
    setUnified(QStringLiteral("0"));
    touch(QStringLiteral("Interface\\AddOns\\Here.nopatch"));
    touch(QStringLiteral("Interface\\AddOns\\Gone.nopatch"));
    touch(QStringLiteral("Interface\\DisabledAddOns\\Lost.nopatch"));
    touch(QStringLiteral("Interface\\AddOns\\Off.nopatch"));
    // The list file from the first half is still in the AddOns folder. Its name looks like a
    // marker for an addon called NoPatch, yet it must not be reported.
    UnifiedNoPatch markers(LumoraContext::current());
    markers.OpenFile();
    EXPECT_EQ(markers.MissingAddOns(), (QStringList{QStringLiteral("Gone"), QStringLiteral("Lost")}));
}

TEST_F(ProtectionTest, OperationsInTheWrongFormDoNothing) {
    setUnified(QStringLiteral("0"));
    UnifiedNoPatch markers(LumoraContext::current());
    markers.OpenFile();
    // The marker form needs an item to know where the marker belongs. With an empty one, adding
    // has no effect.
    markers.AddAddOn(QStringLiteral("Interface\\AddOns\\X"), FileItem());
    // Saving and loading concern the list alone. In the marker form neither may create the file or
    // the dictionary.
    markers.SaveAddOns();
    markers.LoadAddOns();
    EXPECT_FALSE(env.gameFileExists(kList));
    EXPECT_EQ(markers.files, nullptr);

    UnifiedNoPatch unified = openUnified("X;\n");
    // Removing a name that is not in the list is allowed and leaves the other keys alone.
    unified.RemoveAddOn(QStringLiteral("Interface\\AddOns\\Unknown"), FileItem());
    EXPECT_EQ(keysOf(unified), QStringList{QStringLiteral("X")});
    // The unified form makes no markers even when an item is given.
    makeFolder(QStringLiteral("Interface\\AddOns\\Y"));
    unified.AddAddOn(QStringLiteral("Interface\\AddOns\\Y"), at(QStringLiteral("Interface\\AddOns\\Y")));
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\Y.nopatch")));
}

// ---- Marker form ----

TEST_F(ProtectionTest, MarkerOfADisabledAddonLiesInAddOnsAndProtectsIt) {
    setUnified(QStringLiteral("0"));
    touch(QStringLiteral("Interface\\DisabledAddOns\\X\\X.toc"));
    // The items point into DisabledAddOns, while the names passed with them below are a bare X or
    // an enabled path. The registry has to work out from the item where the addon really lies.
    const FileItem addon = at(QStringLiteral("Interface\\DisabledAddOns\\X"));
    const FileItem toc = at(QStringLiteral("Interface\\DisabledAddOns\\X\\X.toc"));
    UnifiedNoPatch registry(LumoraContext::current());
    registry.OpenFile();
    EXPECT_FALSE(registry.IsProtected(QStringLiteral("X"), addon));

    // Adding writes the marker at once. It goes to the AddOns folder although the addon is
    // disabled, the same place it would have for an enabled addon.
    registry.AddAddOn(QStringLiteral("X"), addon);
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\X.nopatch")));
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\DisabledAddOns\\X.nopatch")));
    // The marker is found where it was put, for the addon and for what lies inside it.
    EXPECT_TRUE(registry.IsProtected(QStringLiteral("X"), addon));
    EXPECT_TRUE(registry.IsProtected(QStringLiteral("Interface\\AddOns\\X\\X.toc"), toc));

    registry.RemoveAddOn(QStringLiteral("X"), addon);
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\X.nopatch")));
    EXPECT_FALSE(registry.IsProtected(QStringLiteral("X"), addon));

    // A "nopatch" item inside the addon is not removed and keeps it protected.
    touch(QStringLiteral("Interface\\DisabledAddOns\\X\\nopatch"));
    // RemoveAddOn takes away the marker named after the addon. A "nopatch" item inside the folder
    // is left, so the addon can still be protected after this call.
    registry.RemoveAddOn(QStringLiteral("X"), addon);
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\DisabledAddOns\\X\\nopatch")));
    EXPECT_TRUE(registry.IsProtected(QStringLiteral("X"), addon));

    // A marker written by hand next to the disabled addon counts as well.
    QFile::remove(env.gamePath() + QStringLiteral("/Interface/DisabledAddOns/X/nopatch"));
    touch(QStringLiteral("Interface\\DisabledAddOns\\X.nopatch"));
    EXPECT_TRUE(registry.IsProtected(QStringLiteral("X"), addon));
}

// A file's marker is its full name with ".nopatch" added, extension included: Y.lua gets
// Y.lua.nopatch, so Y.lua and a Y.xml next to it could be protected separately.
TEST_F(ProtectionTest, MarkerOfAFileLiesBesideIt) {
    setUnified(QStringLiteral("0"));
    touch(QStringLiteral("Interface\\AddOns\\X\\Y.lua"));
    const FileItem file = at(QStringLiteral("Interface\\AddOns\\X\\Y.lua"));
    UnifiedNoPatch registry(LumoraContext::current());
    registry.OpenFile();
    registry.AddAddOn(QStringLiteral("Interface\\AddOns\\X\\Y.lua"), file);
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\X\\Y.lua.nopatch")));
    EXPECT_TRUE(registry.IsProtected(QStringLiteral("Interface\\AddOns\\X\\Y.lua"), file));
    registry.RemoveAddOn(QStringLiteral("Interface\\AddOns\\X\\Y.lua"), file);
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\X\\Y.lua.nopatch")));
    EXPECT_FALSE(registry.IsProtected(QStringLiteral("Interface\\AddOns\\X\\Y.lua"), file));
}

TEST_F(ProtectionTest, MarkerClimbLooksAtEveryFolderUpToTheAddOnsFolder) {
    setUnified(QStringLiteral("0"));
    touch(QStringLiteral("Interface\\AddOns\\X\\Sub\\a.lua"));
    const QString name = QStringLiteral("Interface\\AddOns\\X\\Sub\\a.lua");
    struct Case {
        const char* marker; // nullptr: no marker at all
        bool expected;
    };
    // Going up from Sub\a.lua, five places count: a.lua.nopatch, Sub\nopatch, Sub.nopatch,
    // X\nopatch and X.nopatch. The climb ends at the AddOns folder, so a "nopatch" lying in it or
    // above it protects nothing, and neither does the marker of a neighbouring file.
    const Case cases[] = {
        {"Interface\\AddOns\\X\\Sub\\a.lua.nopatch", true},
        {"Interface\\AddOns\\X\\Sub\\nopatch", true},
        {"Interface\\AddOns\\X\\Sub.nopatch", true},
        {"Interface\\AddOns\\X\\nopatch", true},
        {"Interface\\AddOns\\X.nopatch", true},
        {"Interface\\AddOns\\x.NOPATCH", true},
        {nullptr, false},
        {"Interface\\AddOns\\X\\Sub\\b.lua.nopatch", false},
        {"Interface\\AddOns\\nopatch", false},
        {"Interface\\AddOns.nopatch", false},
        {"Interface\\nopatch", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker ? c.marker : "(none)");
        if (c.marker)
            touch(QString::fromUtf8(c.marker));
        UnifiedNoPatch registry(LumoraContext::current());
        registry.OpenFile();
        // The item is built anew after the marker was written, so it describes the folder as it
        // now is.
        EXPECT_EQ(registry.IsProtected(name, at(name)), c.expected);
        // Takes the marker away again; left in place, it would also answer for the following rows.
        if (c.marker)
            QFile::remove(env.gamePath() + u'/' + QString::fromUtf8(c.marker).replace(u'\\', u'/'));
    }
}

// When the item is the AddOns folder itself, the name decides: Foo is looked up as Foo.nopatch in
// that folder. The two general markers made first must not count, as they would protect every
// addon together.
TEST_F(ProtectionTest, AskingAboutTheAddOnsFolderLooksOnlyForTheNamedMarker) {
    setUnified(QStringLiteral("0"));
    touch(QStringLiteral("Interface\\AddOns\\nopatch"));
    touch(QStringLiteral("Interface\\AddOns.nopatch"));
    const FileItem addOns = at(QStringLiteral("Interface\\AddOns"));
    UnifiedNoPatch registry(LumoraContext::current());
    registry.OpenFile();
    EXPECT_FALSE(registry.IsProtected(QStringLiteral("Foo"), addOns));
    touch(QStringLiteral("Interface\\AddOns\\Foo.nopatch"));
    EXPECT_TRUE(registry.IsProtected(QStringLiteral("Foo"), addOns));
    // Foo's marker exists at this point, but without an item the marker form has no folder to
    // search.
    EXPECT_FALSE(registry.IsProtected(QStringLiteral("Foo"), FileItem()));
}

TEST_F(ProtectionTest, MarkersAreNeverWrittenOrDeletedOutsideTheGameFolder) {
    setUnified(QStringLiteral("0"));
    const QString outside = env.root() + QStringLiteral("/Downloads/Addon");
    QDir().mkpath(outside);
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(env.root() + QStringLiteral("/Downloads/Kept.nopatch")).open(QIODevice::WriteOnly);
    UnifiedNoPatch registry(LumoraContext::current());
    registry.OpenFile();
    // The item's own location decides, not the name. A folder outside the game gets no marker, and
    // the call returns without reporting a problem.
    registry.AddAddOn(QStringLiteral("Addon"), FileItem::fromPath(outside));
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral(".nopatch")));
    // Here only the marker exists and no item called Kept, so the one thing the call could delete
    // is the file that has to stay.
    registry.RemoveAddOn(QStringLiteral("Kept"), FileItem::fromPath(env.root() + QStringLiteral("/Downloads/Kept")));
    EXPECT_TRUE(QFileInfo::exists(env.root() + QStringLiteral("/Downloads/Kept.nopatch")));
}

// ---- Finding markers ----

TEST_F(ProtectionTest, NoPatchListHoldsMarkersAndFoldersWithANopatchItemDepthFirst) {
    // This is the list file's own name, put there to show that the search leaves it out.
    touch(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"));
    touch(QStringLiteral("Interface\\AddOns\\A.nopatch"));
    touch(QStringLiteral("Interface\\AddOns\\A\\a.lua"));
    touch(QStringLiteral("Interface\\AddOns\\A\\a.lua.nopatch"));
    touch(QStringLiteral("Interface\\AddOns\\A\\Sounds\\nopatch"));
    touch(QStringLiteral("Interface\\AddOns\\B\\Deep\\Deeper\\x.NOPATCH"));
    touch(QStringLiteral("Interface\\AddOns\\C\\c.lua"));
    UnifiedNoPatch registry(LumoraContext::current());
    QList<FileItem> list;
    // A "name.nopatch" file is listed itself, while for a bare "nopatch" the folder holding it is
    // listed. What lies inside A comes before A.nopatch, and Deeper is searched although the
    // folders above it have no marker.
    registry.BuildNoPatchList(at(QStringLiteral("Interface\\AddOns")), list);
    QStringList names;
    for (const FileItem& item : std::as_const(list))
        names.append(Core::BuildAddOnFileNameFromAbs(item.absolutePath()));
    EXPECT_EQ(names, (QStringList{
                         QStringLiteral("Interface\\AddOns\\A\\a.lua.nopatch"),
                         QStringLiteral("Interface\\AddOns\\A\\Sounds"),
                         QStringLiteral("Interface\\AddOns\\A.nopatch"),
                         QStringLiteral("Interface\\AddOns\\B\\Deep\\Deeper\\x.NOPATCH"),
                     }));

    // An empty item is a valid argument and adds nothing to the list.
    QList<FileItem> none;
    registry.BuildNoPatchList(FileItem(), none);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(ProtectionTest, NoPatchListEndsOnALinkBackUpTheTree) {
    touch(QStringLiteral("Interface\\AddOns\\A\\nopatch"));
    // The link inside A points back to the AddOns folder. Following it would find A again through
    // Loop, and again below that, without end.
    ASSERT_TRUE(QFile::link(env.gamePath() + QStringLiteral("/Interface/AddOns"),
                            env.gamePath() + QStringLiteral("/Interface/AddOns/A/Loop")));
    UnifiedNoPatch registry(LumoraContext::current());
    QList<FileItem> list;
    registry.BuildNoPatchList(at(QStringLiteral("Interface\\AddOns")), list);
    // An ASSERT, because first() may not be called on an empty list. The exact count also shows
    // that A was not listed a second time by way of the link.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().name(), QStringLiteral("A"));
}

// ---- Conversion ----

TEST_F(ProtectionTest, ConvertingToUnifiedRecordsEveryMarkerAndKeepsThem) {
    setUnified(QStringLiteral("0"));
    touch(QStringLiteral("Interface\\AddOns\\X.nopatch"));
    touch(QStringLiteral("Interface\\AddOns\\X\\Sounds\\nopatch"));
    touch(QStringLiteral("Interface\\AddOns\\X\\X.lua.nopatch"));
    // Protection that lives in a disabled addon is carried over under the enabled name.
    touch(QStringLiteral("Interface\\DisabledAddOns\\D\\nopatch"));
    // An old list that must be replaced, not extended: Stale has no marker and does not appear in
    // the result.
    env.writeGameFile(kList, "Stale;\n");

    UnifiedNoPatch registry(LumoraContext::current());
    registry.OpenFile();
    // The conversion writes the file itself, with no call of SaveAddOns.
    registry.ConvertUnifiedNoPatch(true);
    // The records follow the order of the search, contents first and AddOns before DisabledAddOns.
    // X\Sounds\nopatch becomes a record for the folder Sounds, X.lua.nopatch one for the file
    // X.lua, and the disabled D is written under its enabled path.
    EXPECT_EQ(env.readGameFile(kList), QByteArray("Interface\\AddOns\\X\\Sounds;\n"
                                                  "Interface\\AddOns\\X\\X.lua;\n"
                                                  "Interface\\AddOns\\X;\n"
                                                  "Interface\\AddOns\\D;\n"));
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\X.nopatch")));
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\X\\Sounds\\nopatch")));
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\DisabledAddOns\\D\\nopatch")));

    // Set by hand so that the next registry opens the list just written and does not look at the
    // markers, which are still there.
    setUnified(QStringLiteral("1"));
    UnifiedNoPatch reread(LumoraContext::current());
    reread.OpenFile();
    EXPECT_TRUE(reread.IsProtected(QStringLiteral("Interface\\DisabledAddOns\\D\\d.lua"), FileItem()));
    EXPECT_TRUE(reread.IsProtected(QStringLiteral("X"), FileItem()));
}

TEST_F(ProtectionTest, ConvertingToMarkersMakesAMarkerForEveryExistingItem) {
    touch(QStringLiteral("Interface\\AddOns\\X\\Sounds\\a.wav"));
    touch(QStringLiteral("Interface\\AddOns\\X\\X.lua"));
    touch(QStringLiteral("Interface\\AddOns\\Bare\\Bare.toc"));
    touch(QStringLiteral("Interface\\DisabledAddOns\\D\\D.toc"));
    touch(QStringLiteral("Interface\\DisabledAddOns\\E\\e.lua"));
    // Mixes the spellings a list may hold: a full path, a trailing backslash, other letter case, a
    // bare name, disabled addons under their enabled path, and names for which no item exists.
    UnifiedNoPatch registry = openUnified("Interface\\AddOns\\X;\n"
                                          "Interface\\AddOns\\X\\Sounds\\;\n"
                                          "interface\\addons\\x\\x.lua;\n"
                                          "Bare;\n"
                                          "Interface\\AddOns\\D;\n"
                                          "Interface\\AddOns\\E\\e.lua;\n"
                                          "Interface\\AddOns\\Missing;\n"
                                          "Data;\n");
    // A folder called Data directly in the game folder. The record "Data" is a bare name and so
    // means an addon; as there is no addon Data, this folder must get no marker.
    makeFolder(QStringLiteral("Data"));
    registry.ConvertUnifiedNoPatch(false);

    // A folder gets a "nopatch" file inside it, and a file gets a marker with its own name beside
    // it.
    const QString made[] = {
        QStringLiteral("Interface\\AddOns\\X\\nopatch"),
        QStringLiteral("Interface\\AddOns\\X\\Sounds\\nopatch"),
        QStringLiteral("Interface\\AddOns\\X\\X.lua.nopatch"),
        // A bare name is an addon: its marker goes into the addon folder.
        QStringLiteral("Interface\\AddOns\\Bare\\nopatch"),
        // The list keeps disabled addons under Interface\AddOns; their markers go where they lie.
        QStringLiteral("Interface\\DisabledAddOns\\D\\nopatch"),
        QStringLiteral("Interface\\DisabledAddOns\\E\\e.lua.nopatch"),
    };
    for (const QString& marker : made) {
        SCOPED_TRACE(marker.toStdString());
        EXPECT_TRUE(env.gameFileExists(marker));
        EXPECT_TRUE(env.readGameFile(marker).isEmpty());
    }
    // A name without an item gives no marker, and no folder is created to hold one.
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\Missing")));
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\Missing\\nopatch")));
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Data\\nopatch")));
    // Turning to markers deletes the list and closes the registry, so its file and dictionary are
    // unset afterwards.
    EXPECT_FALSE(env.gameFileExists(kList));
    EXPECT_TRUE(registry.theFile.isNull());
    EXPECT_EQ(registry.files, nullptr);

    // The markers protect what the list protected.
    setUnified(QStringLiteral("0"));
    // Asks a new registry in the marker form, so the answers come from the files on the disk.
    UnifiedNoPatch markers(LumoraContext::current());
    markers.OpenFile();
    for (const char* name : {"Interface\\AddOns\\X\\Sounds\\a.wav", "Interface\\AddOns\\Bare\\Bare.toc",
                             "Interface\\DisabledAddOns\\D\\D.toc", "Interface\\DisabledAddOns\\E\\e.lua"}) {
        SCOPED_TRACE(name);
        const QString n = QString::fromUtf8(name);
        EXPECT_TRUE(markers.IsProtected(n, at(n)));
    }
}

// Converts to the list and back with a new registry each way. X starts with X.nopatch beside its
// folder and ends with a "nopatch" inside it as well, so the protection survives but the place of
// a marker may change.
TEST_F(ProtectionTest, RoundTripBetweenTheForms) {
    setUnified(QStringLiteral("0"));
    touch(QStringLiteral("Interface\\AddOns\\X.nopatch"));
    touch(QStringLiteral("Interface\\AddOns\\X\\Sounds\\nopatch"));
    touch(QStringLiteral("Interface\\AddOns\\X\\X.toc"));
    UnifiedNoPatch toUnified(LumoraContext::current());
    toUnified.OpenFile();
    toUnified.ConvertUnifiedNoPatch(true);
    // X.toc gets no record of its own. It has no marker and is covered by the one for X.
    EXPECT_EQ(env.readGameFile(kList), QByteArray("Interface\\AddOns\\X\\Sounds;\nInterface\\AddOns\\X;\n"));

    setUnified(QStringLiteral("1"));
    UnifiedNoPatch toMarkers(LumoraContext::current());
    toMarkers.OpenFile();
    toMarkers.ConvertUnifiedNoPatch(false);
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\X\\nopatch")));
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\X\\Sounds\\nopatch")));
    EXPECT_FALSE(env.gameFileExists(kList));
}

// The form in force is taken from the preference at the time of the call. Asking for that same
// form has to be a no-op, which each half checks with something a real conversion would have
// changed.
TEST_F(ProtectionTest, ConvertingToTheFormAlreadySetChangesNothing) {
    touch(QStringLiteral("Interface\\AddOns\\X\\X.toc"));
    touch(QStringLiteral("Interface\\AddOns\\Y.nopatch"));
    UnifiedNoPatch unified = openUnified("Interface\\AddOns\\X;\n");
    unified.ConvertUnifiedNoPatch(true);
    // A real conversion would have replaced the list with the markers found, giving Y in place of
    // X.
    EXPECT_EQ(env.readGameFile(kList), QByteArray("Interface\\AddOns\\X;\n"));
    EXPECT_FALSE(unified.theFile.isNull());

    // The registry still has its list open, but the preference now says markers, so this request
    // also counts as already met: the list stays and X gets no marker.
    setUnified(QStringLiteral("0"));
    unified.ConvertUnifiedNoPatch(false);
    EXPECT_TRUE(env.gameFileExists(kList));
    EXPECT_FALSE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\X\\nopatch")));
}

// The records try to climb out of the game folder, and existing targets are set up for them,
// because a name without an item gets no marker anyway and would prove nothing.
TEST_F(ProtectionTest, HostileListNeverPlacesAMarkerOutsideTheGameFolder) {
    // Targets a traversal would reach if it got through.
    QDir().mkpath(env.root() + QStringLiteral("/outside"));
    QFile(env.root() + QStringLiteral("/outside.txt")).open(QIODevice::WriteOnly);
    QDir().mkpath(env.root() + QStringLiteral("/etc"));
    touch(QStringLiteral("Interface\\AddOns\\X\\X.toc"));
    const QString root = env.root();
    QByteArray list;
    // Covers climbing from different depths, a single dot and a doubled separator in the path,
    // forward slashes, absolute paths and a zero character after the dots.
    const QString hostile[] = {
        QStringLiteral(".."),
        QStringLiteral("..\\outside"),
        QStringLiteral("..\\outside.txt"),
        QStringLiteral("..\\.."),
        QStringLiteral("Interface\\..\\..\\outside"),
        QStringLiteral("Interface\\AddOns\\..\\..\\..\\outside.txt"),
        QStringLiteral("Interface\\AddOns\\X\\..\\..\\..\\..\\outside"),
        QStringLiteral("Interface\\.\\..\\..\\outside"),
        QStringLiteral("Interface\\\\..\\..\\outside"),
        QStringLiteral("\\..\\outside"),
        QStringLiteral("Interface/../../outside"),
        QStringLiteral("Interface\\AddOns/../../../outside.txt"),
        QStringLiteral("../outside"),
        root + QStringLiteral("/outside"),
        root + QStringLiteral("/etc"),
        QStringLiteral("..") + QChar(0) + QStringLiteral("\\outside"),
        QStringLiteral("Interface\\AddOns\\..") + QChar(0) + QStringLiteral("\\..\\outside"),
    };
    for (const QString& name : hostile)
        list += name.toUtf8() + ";\n";
    // Comes last on purpose: refusing the names before it must not stop the conversion from
    // reaching it.
    list += "Interface\\AddOns\\X;\n";

    UnifiedNoPatch registry = openUnified(list);
    EXPECT_TRUE(registry.IsProtected(QStringLiteral("Interface\\AddOns\\X\\X.toc"), FileItem()));
    registry.ConvertUnifiedNoPatch(false);

    // Searches the whole temporary root apart from the game folder, so a marker that landed in an
    // unexpected place is found as well.
    EXPECT_EQ(markersOutsideGame(), QStringList());
    EXPECT_TRUE(QDir(root + QStringLiteral("/outside")).isEmpty());
    // The one honest name still got its marker.
    EXPECT_TRUE(env.gameFileExists(QStringLiteral("Interface\\AddOns\\X\\nopatch")));
}

// The list is written before an update takes the game folder's lock (the addon manager, the configuration
// window), so nothing could safely clean up after a save killed half-way: it must leave the old list whole
// and nothing beside it in the addon folder.
TEST_F(ProtectionTest, ASaveKilledHalfWayLeavesTheOldListAndNoTemporaryBesideIt) {
    UnifiedNoPatch registry = openUnified("Old;\n");
    // Each record is at least 25 bytes long: 22 letters, a digit or more, the semicolon and the
    // line end. The 20,000 records together pass 500,000 bytes, well above the limit of 65,536
    // used below.
    for (int i = 0; i < 20000; ++i)
        registry.AddAddOn(QStringLiteral("SomeAddonWithALongName%1").arg(i), FileItem());
    // SIGXFSZ is what a process gets for writing past its file size limit. Expecting it proves
    // that the save was really cut off in the middle; without that, the checks below would say
    // nothing.
    EXPECT_EQ(KilledWrite::signalOf(65536, [&registry] { registry.SaveAddOns(); }), SIGXFSZ);

    // The old record is whole, so the new contents cannot have been written straight into the list
    // file.
    EXPECT_EQ(env.readGameFile(kList), QByteArray("Old;\n"));
    EXPECT_EQ(
        QDir(env.gamePath() + QStringLiteral("/Interface/AddOns")).entryList(QDir::Files | QDir::Hidden | QDir::System),
        QStringList{QStringLiteral("NoPatch.nopatch")});
}

} // namespace
