/*
 * Checks which of an addon's .toc files is chosen for a game flavour: first from bare lists of
 * names, then from the paths of a download, then in real folders. The order of choice is the
 * flavour's own file, then the plain one, then none. The list tests pass the flavour as an
 * argument, while the folder tests store it as a preference that must be set before the question
 * is asked. There each file carries its own name as title, so the parsed text shows which file was
 * read.
 */
#include <optional>

#include <gtest/gtest.h>

#include <QStringList>

#include "addons/TOCManager.h"
#include "addons/TocFlavor.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "platform/FolderListingCache.h"
#include "support/TestEnvironment.h"

namespace {

QStringList list(std::initializer_list<const char*> names) {
    QStringList result;
    for (const char* n : names)
        result.append(QString::fromUtf8(n));
    return result;
}

// The expected name has the spelling found in the folder, not one built from the addon's name:
// Cata with Bars_Mainline.toc and bars.TOC gives bars.TOC.
TEST(TocFlavor, ChoosesAmongTheNamesOfAFolder) {
    struct Case {
        const char* what;
        const char* addon;
        QStringList entries;
        const char* flavor;
        const char* expected;
    };
    // Nine suffixes with mixed separators and no plain Bars.toc, so a flavour that matches none of
    // them has nothing to fall back on, as the Retail row shows.
    const QStringList allFlavours =
        list({"Bars_Mists.toc", "Bars-Cata.toc", "Bars_WOTLKC.toc", "Bars_Wrath.toc", "Bars-BCC.toc", "Bars_TBC.toc",
              "Bars_Classic.toc", "Bars-Vanilla.toc", "Bars_Mainline.toc"});
    // The rank of a flavour's names counts before the separator. Classic with Bars_Classic.toc and
    // Bars-Vanilla.toc gives the dashed Vanilla file, although within one name the underscore
    // wins, as the two Mists files show.
    const Case cases[] = {
        {"the flavour's own file wins over the plain one", "Bars",
         list({"Bars_Mainline.toc", "Bars.toc", "Bars_Vanilla.toc"}), "Mainline", "Bars_Mainline.toc"},
        {"the classic era's own file wins over the plain one", "Bars", list({"Bars.toc", "Bars_Vanilla.toc"}),
         "Vanilla", "Bars_Vanilla.toc"},
        {"the plain file when the flavour has none, in other case", "Bars", list({"Bars_Mainline.toc", "bars.TOC"}),
         "Cata", "bars.TOC"},
        {"of two plain spellings the exact one", "Bars", list({"BARS.toc", "Bars.toc"}), "Mainline", "Bars.toc"},
        {"the flavour's own file", "Bars", list({"Bars_Mainline.toc", "Bars_Vanilla.toc"}), "Vanilla",
         "Bars_Vanilla.toc"},
        {"a dash separates as well", "Bars", list({"Bars_Mainline.toc", "Bars-Classic.toc"}), "Classic",
         "Bars-Classic.toc"},
        {"the flavour is compared without case", "Bars", list({"Bars_Mainline.toc", "Bars_Cata.toc"}), "CATA",
         "Bars_Cata.toc"},
        {"the suffix and the name in other case", "Bars", list({"Bars_Mainline.toc", "bARS-wotlkc.TOC"}), "WOTLKC",
         "bARS-wotlkc.TOC"},
        {"a flavour written with its separator", "Bars", list({"Bars_Mainline.toc", "Bars_TBC.toc"}), "_TBC",
         "Bars_TBC.toc"},
        {"underscore before dash within one flavour", "Bars", list({"Bars-Mists.toc", "Bars_Mists.toc"}), "Mists",
         "Bars_Mists.toc"},
        {"no file for the flavour and no plain one: the addon does not load", "Bars",
         list({"Bars_Cata.toc", "Bars-Vanilla.toc", "Bars_Wrath.toc"}), "Mainline", ""},
        {"an unknown flavour reads no flavour file", "Bars", allFlavours, "Retail", ""},
        {"an unknown flavour reads the plain file", "Bars", list({"Bars_Mainline.toc", "Bars.toc"}), "Retail",
         "Bars.toc"},
        {"the classic era under its other name", "Bars", list({"Bars.toc", "Bars_Vanilla.toc"}), "Classic",
         "Bars_Vanilla.toc"},
        {"the classic era's older name", "Bars", list({"Bars.toc", "Bars-Classic.toc"}), "Vanilla", "Bars-Classic.toc"},
        {"of a flavour's names the preferred one", "Bars", list({"Bars_Classic.toc", "Bars-Vanilla.toc"}), "Classic",
         "Bars-Vanilla.toc"},
        {"a progression flavour under its other name", "Bars", list({"Bars.toc", "Bars_TBC.toc"}), "BCC",
         "Bars_TBC.toc"},
        {"Wrath under its other name", "Bars", list({"Bars_Mainline.toc", "Bars-Wrath.toc"}), "WOTLKC",
         "Bars-Wrath.toc"},
        {"another flavour's file is never read", "Bars", list({"Bars_Mainline.toc", "Bars_Mists.toc"}), "Cata", ""},
        {"of two spellings of the chosen flavour file the exact one", "Bars",
         list({"BARS_MAINLINE.TOC", "Bars_Mainline.toc"}), "Mainline", "Bars_Mainline.toc"},
        {"names that are no flavour files of the addon", "Bars",
         list({"Bars_Extra.toc", "Bars_Mainline.toc.bak", "BarsX.toc", "Bars.tocx", "Other_Mainline.toc", "Bars_.toc",
               "Bars__Mainline.toc", "Bars_Mainline.lua", "_Mainline.toc"}),
         "Mainline", ""},
        {"an addon whose name ends like a flavour", "Lib_Classic", list({"Lib_Classic.toc", "Lib.toc"}), "Classic",
         "Lib_Classic.toc"},
        {"an addon whose name has a dash", "Lib-1.0", list({"Lib-1.0-Mainline.toc", "Lib.toc"}), "Mainline",
         "Lib-1.0-Mainline.toc"},
        {"nothing in the folder", "Bars", {}, "Mainline", ""},
        {"no addon name", "", list({".toc", "_Mainline.toc"}), "Mainline", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TocFlavor::tocFileName(QString::fromUtf8(c.addon), c.entries, QString::fromUtf8(c.flavor)),
                  QString::fromUtf8(c.expected));
    }
    // Every known flavour finds its own file among all of them, whatever the separator and the order.
    for (const QString& flavour : TocFlavor::knownFlavors()) {
        SCOPED_TRACE(flavour.toStdString());
        const QString chosen = TocFlavor::tocFileName(QStringLiteral("Bars"), allFlavours, flavour);
        // "Bars" with a separator is five characters and ".toc" is four, so Bars-Vanilla.toc is
        // cut down to Vanilla. Asking for Classic must end at Vanilla too, since the first of a
        // flavour's suffixes is the preferred one and both files are in the list.
        EXPECT_EQ(chosen.mid(5).chopped(4), TocFlavor::suffixesOf(flavour).first());
        EXPECT_TRUE(TocFlavor::suffixesOf(flavour).contains(flavour));
    }
}

TEST(TocFlavor, PicksTheTocOfEachFolderOfADownload) {
    // Modules is an addon folder nested in another, and one Auras file lies under the same folder
    // written in another case. Other.toc, Loose.toc and Lumora.toc do not bear the name of the
    // folder they are in, so no flavour may pick them.
    const QStringList files = list({
        "Interface\\AddOns\\Bars\\Bars.lua",
        "Interface\\AddOns\\Bars\\Bars_Vanilla.toc",
        "Interface\\AddOns\\Bars\\Bars_Mainline.toc",
        "Interface\\AddOns\\Bars\\Bars-Cata.toc",
        "Interface\\AddOns\\Bars\\Modules\\Modules.toc",
        "Interface\\AddOns\\Auras\\Auras.toc",
        "Interface\\AddOns\\Auras\\Auras_Mainline.toc",
        "Interface\\addons\\AURAS\\Auras-Classic.toc",
        "Interface\\AddOns\\Frames\\Frames-Cata.toc",
        "Interface\\AddOns\\Frames\\Frames-Classic.toc",
        "Interface\\AddOns\\NoToc\\NoToc.lua",
        "Interface\\AddOns\\Odd\\Other.toc",
        "Interface\\AddOns\\Loose.toc",
        "Lumora.toc",
    });
    struct Case {
        const char* flavor;
        QStringList expected;
    };
    // The paths come back in the order of the download. Mainline leaves Frames out, which has
    // files for Cata and Classic alone; Cata takes Frames-Cata.toc but falls back to Auras.toc,
    // because Auras has no Cata file.
    const Case cases[] = {
        {"Mainline",
         list({"Interface\\AddOns\\Bars\\Bars_Mainline.toc", "Interface\\AddOns\\Bars\\Modules\\Modules.toc",
               "Interface\\AddOns\\Auras\\Auras_Mainline.toc"})},
        {"Cata", list({"Interface\\AddOns\\Bars\\Bars-Cata.toc", "Interface\\AddOns\\Bars\\Modules\\Modules.toc",
                       "Interface\\AddOns\\Auras\\Auras.toc", "Interface\\AddOns\\Frames\\Frames-Cata.toc"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flavor);
        const CaseInsensitiveDictionary<QString> tocs =
            TocFlavor::tocFilesOfDownload(files, QString::fromLatin1(c.flavor));
        EXPECT_EQ(tocs.keys(), c.expected);
        // Keys are found without regard to case, and the value is the addon's name as the download
        // spells it.
        EXPECT_EQ(tocs.value(QStringLiteral("interface\\addons\\bars\\modules\\MODULES.toc")),
                  QStringLiteral("Modules"));
        // A .toc not named after its folder is no addon's.
        EXPECT_FALSE(tocs.contains(QStringLiteral("Interface\\AddOns\\Loose.toc")));
    }
}

// Follows the setting from its text to the flavour in use: stored gives the tidied text, current a
// flavour that can be used, and refusal a message when the stored one is unknown.
TEST(TocFlavor, TheFlavourIsAPreference) {
    TestEnvironment env;
    EXPECT_EQ(TocFlavor::current(LumoraContext::current().installation.preferences), QStringLiteral("Mainline"));
    EXPECT_TRUE(TocFlavor::refusal(LumoraContext::current().installation.preferences).isEmpty());
    // Outer spaces and a leading separator are dropped, so " _Wrath " becomes Wrath. The case is
    // kept: bcc stays bcc and is still accepted, so whatever compares the result of current must
    // ignore case.
    const std::pair<const char*, const char*> cases[] = {{"Classic", "Classic"}, {" _Wrath ", "Wrath"},
                                                         {"-Cata", "Cata"},      {"", "Mainline"},
                                                         {"  ", "Mainline"},     {"bcc", "bcc"}};
    for (const auto& [setting, expected] : cases) {
        SCOPED_TRACE(setting);
        env.prefs->SetPref(TocFlavor::prefKey(), QString::fromLatin1(setting));
        EXPECT_EQ(TocFlavor::current(LumoraContext::current().installation.preferences), QString::fromLatin1(expected));
        EXPECT_TRUE(TocFlavor::refusal(LumoraContext::current().installation.preferences).isEmpty());
    }
    // A flavour the game does not know is refused, naming the valid ones, and never used.
    env.prefs->SetPref(TocFlavor::prefKey(), QStringLiteral(" Retail "));
    EXPECT_EQ(TocFlavor::stored(LumoraContext::current().installation.preferences), QStringLiteral("Retail"));
    // The unknown text is kept for the message, while Mainline is what gets used.
    EXPECT_EQ(TocFlavor::current(LumoraContext::current().installation.preferences), QStringLiteral("Mainline"));
    EXPECT_EQ(TocFlavor::refusal(LumoraContext::current().installation.preferences),
              QStringLiteral("The game flavour 'Retail' of the setting TocFlavor is not one the game knows; the valid "
                             "ones are Mainline, Vanilla, Classic, TBC, BCC, Wrath, WOTLKC, Cata and Mists."));
}

// GoogleTest builds a new fixture object for each test, so neither files nor preferences carry
// over from one test to the next.
class TocFlavorFolderTest : public ::testing::Test {
protected:
    void SetUp() override { env.makeGameFolder(); }
    FileItem addonFolder(const QString& name) const {
        return env.game().child(QStringLiteral("Interface")).child(QStringLiteral("AddOns")).child(name);
    }
    // The text names its own file: Plain.toc holds the single line "## Title: Plain.toc", which
    // tocOf compares with the name it was given.
    void write(const char* addon, std::initializer_list<const char*> files) {
        for (const char* file : files)
            env.writeGameFile(
                QStringLiteral("Interface\\AddOns\\%1\\%2").arg(QString::fromUtf8(addon), QString::fromUtf8(file)),
                QByteArray("## Title: ") + file + "\n");
    }
    /// The name of the file the addon's .toc is read from, and that it reads as the file it names.
    QString tocOf(const char* addon) const {
        // TocFileIn names the plain file even when nothing fits, so its result does not prove that
        // a file exists. The ok flag of the read does.
        const FileItem toc = TOCManager::TocFileIn(LumoraContext::current().installation.preferences,
                                                   addonFolder(QString::fromUtf8(addon)), QString::fromUtf8(addon));
        bool ok = false;
        const QByteArray text = TOCManager::ReadTocFile(LumoraContext::current().installation.preferences, toc, &ok);
        if (!ok)
            return QStringLiteral("(none: %1)").arg(toc.name());
        // Ties the name to the content; without it, a right name with the text of another file
        // would pass.
        EXPECT_EQ(TOCManager().ParseTOC(text)->Title, toc.name());
        return toc.name();
    }
    TestEnvironment env;
};

TEST_F(TocFlavorFolderTest, ReadsTheFileTheGameReads) {
    // Plain can fall back, Flavours and Missing cannot, Cased has its file in another spelling,
    // and None has a suffix that is no flavour. All files are written before the loop, so listings
    // kept during the cached pass stay true.
    write("Plain", {"Plain.toc", "Plain_Mainline.toc", "Plain-Classic.toc"});
    write("Flavours", {"Flavours_Mainline.toc", "Flavours-Vanilla.toc", "flavours_CATA.TOC", "Flavours_Mists.toc"});
    write("Missing", {"Missing_Cata.toc", "Missing-Wrath.toc", "Missing.lua"});
    write("Cased", {"cased-mainline.TOC", "Cased_Extra.toc"});
    write("None", {"None.lua", "None_Beta.toc"});
    struct Case {
        const char* flavor; // nullptr: not set
        const char* addon;
        const char* expected;
    };
    // WOTLKC finds Missing-Wrath.toc through its other name. Absent is never written, so a folder
    // that does not exist must behave like one without a .toc.
    const Case cases[] = {
        {nullptr, "Plain", "Plain_Mainline.toc"},
        {"Classic", "Plain", "Plain-Classic.toc"},
        {"TBC", "Plain", "Plain.toc"},
        {nullptr, "Flavours", "Flavours_Mainline.toc"},
        {"Vanilla", "Flavours", "Flavours-Vanilla.toc"},
        {"cata", "Flavours", "flavours_CATA.TOC"},
        {"Mists", "Flavours", "Flavours_Mists.toc"},
        {"TBC", "Flavours", "(none: Flavours.toc)"},
        {nullptr, "Missing", "(none: Missing.toc)"},
        {"WOTLKC", "Missing", "Missing-Wrath.toc"},
        {"Cata", "Missing", "Missing_Cata.toc"},
        {nullptr, "Cased", "cased-mainline.TOC"},
        {nullptr, "None", "(none: None.toc)"},
        {nullptr, "Absent", "(none: Absent.toc)"},
    };
    for (const bool cached : {false, true}) {
        // The answers are the same with and without the listings cached for an operation.
        std::optional<FolderListingCache::Scope> scope;
        // The optional lets the scope start in the second pass only and last for all its rows; a
        // Scope declared inside the if would end at once.
        if (cached)
            scope.emplace();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.addon) + " for " + (c.flavor ? c.flavor : "(default)") +
                         (cached ? ", cached" : ""));
            // The preference outlasts a row, so a row without a flavour has to blank it or it
            // would inherit the previous one.
            env.prefs->SetPref(TocFlavor::prefKey(), c.flavor ? QString::fromLatin1(c.flavor) : QString());
            EXPECT_EQ(tocOf(c.addon), QString::fromLatin1(c.expected));
        }
    }
    // A name is only ever a name below the folder.
    EXPECT_TRUE(TOCManager::TocFileIn(LumoraContext::current().installation.preferences,
                                      addonFolder(QStringLiteral("Plain")), QStringLiteral("../x"))
                    .isNull());
    EXPECT_TRUE(
        TOCManager::TocFileIn(LumoraContext::current().installation.preferences, FileItem(), QStringLiteral("Plain"))
            .isNull());
}

} // namespace
