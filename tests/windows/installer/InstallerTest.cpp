// The installer window's tree, painting, help tags, options, continue and abort.
#include "windows/installer/InstallerFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/UsefulFunctions.h"
#include "layout/UpdateRun.h"
#include "support/QtPrinters.h"
#include "windows/dependents/Dependents.h"

namespace {

// Server names put an addon under Interface\AddOns even when its installed copy lies in the
// disabled folder, so this form is used for the name in each addFile call.
QString a(const char* name) {
    return QStringLiteral("Interface\\AddOns\\") + QString::fromLatin1(name);
}

// The matching place below the disabled folder: where a disabled addon's files lie on disk, and
// how their records are named after Continue.
QString d(const char* name) {
    return QStringLiteral("Interface\\DisabledAddOns\\") + QString::fromLatin1(name);
}

} // namespace

TEST_F(InstallerTest, BuildsTheTreeOfTheDistribution) {
    addStandardDistribution();
    // Written after addStandardDistribution because that writes a list of its own. The extra entry
    // for sound.ogg gives Media one protected and one unprotected changed file.
    writeProtectionList("Interface\\AddOns\\Gamma\\Gamma.lua;\nInterface\\AddOns\\Eps;\n"
                        "Interface\\AddOns\\Alpha\\Media\\sound.ogg;\n");
    open();
    EXPECT_EQ(LumoraContext::current().programState, 1);
    // Beta is listed although nothing in it changed, because SetUp turns the filter off. The rows
    // are in order of their text, files and folders mixed.
    EXPECT_EQ(rowTexts(),
              names({"Alpha", "Beta", "Both (AddOn Folder)", "Delta", "Eps", "Gamma", "Lumora.txt", "New", "Zeta"}));

    // The fields install, id and nu are the ticks of columns 0, 2 and 3. The field changed is kept
    // apart from install because Eps and Gamma hold changed files that are not chosen.
    struct Expected {
        const char* text;
        bool install;
        bool hasID;
        bool id;
        bool nu;
        bool folder;
        bool changed;
    };
    const Expected table[] = {
        {"Alpha", true, true, false, false, true, true},
        {"Beta", false, true, false, false, true, false},
        {"Both (AddOn Folder)", true, true, false, false, true, true},
        {"Delta", true, true, true, false, true, true},
        // A protected addon: its changed file is not chosen.
        {"Eps", false, true, false, true, true, true},
        // Its only changed file is protected.
        {"Gamma", false, true, false, false, true, true},
        {"Lumora.txt", true, false, false, false, false, true},
        {"New", true, true, false, false, true, true},
        {"Zeta", true, true, false, false, true, true},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.text);
        const InstallerList::Row& r = row(QString::fromLatin1(e.text));
        EXPECT_EQ(r.check0, e.install);
        EXPECT_EQ(r.hasBox2, e.hasID);
        // For a row without an ID box, such as Lumora.txt, the id value in the table means nothing
        // and is not compared.
        if (e.hasID) {
            EXPECT_EQ(r.check2, e.id);
        }
        EXPECT_EQ(r.check3, e.nu);
        EXPECT_EQ(r.folder, e.folder);
        EXPECT_FALSE(r.open);
        EXPECT_EQ(r.node()->changed, e.changed);
        EXPECT_EQ(r.node()->depth, 0);
        EXPECT_EQ(r.tag.parentOffset, 0);
        // The tick in the row and the choice in its node are two copies of one state and must
        // agree.
        EXPECT_EQ(r.node()->install, e.install);
    }
    EXPECT_EQ(row(QStringLiteral("Alpha")).node()->fullname, a("Alpha\\"));
    EXPECT_TRUE(row(QStringLiteral("Delta")).node()->InDisabled);
    EXPECT_FALSE(row(QStringLiteral("Delta")).node()->InAddon);
    EXPECT_EQ(row(QStringLiteral("Lumora.txt")).node()->cfile->fileName, QStringLiteral("Lumora.txt"));

    // The protected file lies unticked with NU ticked.
    expand(QStringLiteral("Gamma"));
    EXPECT_FALSE(box(QStringLiteral("Gamma.lua"), 0));
    EXPECT_TRUE(box(QStringLiteral("Gamma.lua"), 3));
    EXPECT_FALSE(row(QStringLiteral("Gamma.lua")).hasBox2);
    // The offset is the distance in rows up to the parent. Gamma.lua sorts before Gamma.toc and so
    // lies directly below Gamma, which makes it 1 here.
    EXPECT_EQ(row(QStringLiteral("Gamma.lua")).tag.parentOffset, rowOf(QStringLiteral("Gamma.lua")) - rowOf("Gamma"));

    // A disabled addon's files are named where they lie.
    expand(QStringLiteral("Delta"));
    EXPECT_EQ(row(QStringLiteral("Delta.lua")).node()->fullname, d("Delta\\Delta.lua"));
    EXPECT_TRUE(row(QStringLiteral("Delta.lua")).node()->disabled);

    // Folders open into folders; children of a protected addon show NU ticked.
    expand(QStringLiteral("Alpha"));
    expand(QStringLiteral("Media"));
    // Seven rows from Alpha on: the addon, its three children in order of name, then the three
    // files that opening Media put below it.
    EXPECT_EQ(rowTexts().mid(rowOf("Alpha"), 7),
              names({"Alpha", "Alpha.lua", "Alpha.toc", "Media", "icon.tga", "other.ogg", "sound.ogg"}));
    // A protected changed file beside an unprotected one: the folder stays ticked.
    EXPECT_TRUE(box("Media", 0));
    EXPECT_FALSE(box("Media", 3));
    EXPECT_FALSE(box("sound.ogg", 0));
    EXPECT_TRUE(box("sound.ogg", 3));
    EXPECT_TRUE(box("other.ogg", 0));
    // Unticked for another reason than sound.ogg: this file did not change, so there is nothing to
    // install.
    EXPECT_FALSE(box(QStringLiteral("icon.tga"), 0));
    EXPECT_EQ(row(QStringLiteral("icon.tga")).node()->depth, 2);
    EXPECT_EQ(row(QStringLiteral("Media")).node()->fullname, a("Alpha\\Media\\"));
    expand(QStringLiteral("Eps"));
    // The list names only the folder Eps; its files take the protection over from it.
    EXPECT_TRUE(box(QStringLiteral("Eps.lua"), 3));
    EXPECT_FALSE(box(QStringLiteral("Eps.lua"), 0));
}

TEST_F(InstallerTest, RegistersEachAddonsOwnToc) {
    addStandardDistribution();
    // A .toc of the addon's name in a subfolder is not the addon's own.
    addFile(a("Alpha\\Libs\\Alpha.toc"), 1, QString(), QByteArray(), "## Notes: not this one\n");
    // Put in before opening, so its absence afterwards shows that opening starts the records
    // afresh instead of adding to them.
    tocs.SetTOC(QStringLiteral("Stale"), tocs.ParseTOC(QByteArray("## Notes: from before\n")));
    open();
    EXPECT_FALSE(tocs.GetToc(QStringLiteral("Stale")));
    // Downloaded in this update: the new text, not the installed one.
    ASSERT_TRUE(tocs.GetToc(QStringLiteral("Alpha")));
    // The copy on disk says "old notes" and the one in Libs "not this one", so this text can only
    // come from the downloaded Alpha.toc of the addon itself.
    EXPECT_EQ(tocs.GetToc(QStringLiteral("Alpha"))->Description, QStringLiteral("Alpha does things"));
    // Compares addresses: the record must lead to the very node the row shows, not to an equal
    // copy. The link is weak, so it has to be locked first.
    EXPECT_EQ(tocs.GetToc(QStringLiteral("Alpha"))->addonRoot.lock().get(), row(QStringLiteral("Alpha")).node());
    // Installed: read from where the addon lies, the disabled folder included.
    ASSERT_TRUE(tocs.GetToc(QStringLiteral("Delta")));
    // Delta.toc has change type 0 and no downloaded bytes, which leaves the file below
    // DisabledAddOns as the source of this text.
    EXPECT_EQ(tocs.GetToc(QStringLiteral("Delta"))->Description, QStringLiteral("Delta notes"));
    // Not downloaded and not installed: no record.
    EXPECT_FALSE(tocs.GetToc(QStringLiteral("New")));
    // The reverse relation is filled in.
    EXPECT_TRUE(tocs.GetToc(QStringLiteral("Alpha"))->Uses(QStringLiteral("Beta")));
    EXPECT_TRUE(tocs.GetToc(QStringLiteral("Delta"))->Uses(QStringLiteral("Beta")));
    EXPECT_TRUE(tocs.GetToc(QStringLiteral("Delta"))->Uses(QStringLiteral("Zeta")));
    EXPECT_TRUE(tocs.GetToc(QStringLiteral("Zeta"))->UtilizedBy.isEmpty());
}

TEST_F(InstallerTest, RegistersTheFlavourTocOfAnAddonWithoutAPlainOne) {
    // Hides the helper of the same name at the top of the file and gives the same result.
    auto a = [](const char* name) {
        return QStringLiteral("Interface\\AddOns\\") + QString::fromLatin1(name);
    };
    // Only flavour files: the game's flavour (Mainline by default) is the one read, downloaded or installed.
    addFile(a("Bars\\Bars_Vanilla.toc"), 1, QString(), QByteArray(), "## Notes: vanilla\n");
    // Stands after the Vanilla file in the list, so the choice cannot rest on taking the first
    // .toc found.
    addFile(a("Bars\\Bars_Mainline.toc"), 1, QString(), QByteArray(), "## Notes: |cff00ff00Bars|r for today\n");
    addFile(a("Bars\\Bars.lua"), 1);
    // Joins the flavour with a hyphen where the Bars files use an underscore, and is installed
    // rather than downloaded.
    addFile(a("Lib\\Lib-Classic.toc"), 0, a("Lib\\Lib-Classic.toc"), "## Notes: library\n");
    addFile(a("Lib\\Lib.lua"), 0, a("Lib\\Lib.lua"));
    // Contains the wanted name but ends in .bak, so it must not be read as the addon's .toc.
    addFile(a("Bars\\Bars_Mainline.toc.bak"), 1);
    open();
    ASSERT_TRUE(tocs.GetToc(QStringLiteral("Bars")));
    EXPECT_EQ(tocs.GetToc(QStringLiteral("Bars"))->Description, QStringLiteral("|cff00ff00Bars|r for today"));
    // A file of another flavour only: the game does not load the addon, so it has no record.
    EXPECT_FALSE(tocs.GetToc(QStringLiteral("Lib")));
    // The help tag shows the notes without their colour escapes; the record keeps them.
    installer->installList_MouseMove(rowOf(QStringLiteral("Bars")));
    // The tag is the name, a colon, a line break and the notes; of the notes only "|cff00ff00" and
    // "|r" are gone.
    EXPECT_EQ(view.helpTag, QStringLiteral("Bars:\nBars for today"));
}

TEST_F(InstallerTest, KeepsAnAddonsSubfoldersAndLooseFilesWhereTheyBelong) {
    addStandardDistribution();
    // A subfolder named Interface inside an addon, and a file loose in Interface\AddOns.
    addFile(a("Alpha\\Interface\\skin.tga"), 1, a("Alpha\\Interface\\skin.tga"));
    addFile(a("ReadMe.txt"), 1, a("ReadMe.txt"));
    addFile(QStringLiteral("Interface\\FrameXML\\Fix.lua"), 1);
    open();
    // Still hidden inside the closed Alpha. A row here would mean that the subfolder's name was
    // taken for the top-level Interface folder.
    EXPECT_EQ(rowOf(QStringLiteral("skin.tga")), -1);
    expand(QStringLiteral("Alpha"));
    expand(QStringLiteral("Interface"));
    // Alpha is at depth 0, its Interface folder at 1 and the file at 2.
    EXPECT_EQ(row(QStringLiteral("skin.tga")).node()->depth, 2);
    // A loose file has no ID box and is never taken for a disabled addon's file.
    EXPECT_FALSE(row(QStringLiteral("ReadMe.txt")).hasBox2);
    EXPECT_FALSE(row(QStringLiteral("ReadMe.txt")).node()->disabled);
    // A folder outside the addon folders has no ID box either.
    EXPECT_FALSE(row(QStringLiteral("FrameXML")).hasBox2);
    EXPECT_EQ(row(QStringLiteral("FrameXML")).node()->fullname, QStringLiteral("Interface\\FrameXML\\"));

    // Opens the same installer again and touches no box, so ChangedFiles holds the default choice:
    // changed files that are not protected.
    showAnd([this] { installer->install_Action(); });
    EXPECT_TRUE(changedNames().contains(a("ReadMe.txt")));
    EXPECT_TRUE(changedNames().contains(QStringLiteral("Interface\\FrameXML\\Fix.lua")));
    EXPECT_TRUE(changedNames().contains(a("Alpha\\Interface\\skin.tga")));
    // Continue moves addons between the two folders; a loose file must stay where it was.
    EXPECT_TRUE(env.gameFileExists(a("ReadMe.txt")));
}

TEST_F(InstallerTest, ShowsOnlyChangedAddonsUntilTheBoxIsUnticked) {
    addStandardDistribution();
    // SetUp stored 0 here. Without the preference the box starts ticked.
    env.prefs->RemovePref(QStringLiteral("ShowOnlyChanged"));
    showAnd([this] {
        EXPECT_TRUE(view.showonlychangedBox);
        EXPECT_EQ(rowOf(QStringLiteral("Beta")), -1);
        expand(QStringLiteral("Alpha"));
        expand(QStringLiteral("Media"));
        EXPECT_EQ(rowOf(QStringLiteral("icon.tga")), -1);
        // Selected and opened rows come back so after the rebuild.
        const qint32 selected = rowOf(QStringLiteral("sound.ogg"));
        installer->installList_Change(selected);
        // The scripted view does not report a selection to the logic, nor is it told of one by the
        // line above, so the test sets both sides; expectMirrored compares them at the end.
        view.setSelectedRow(selected);

        view.clickOption(InstallerView::Control::showonlychanged);
        QString value;
        ASSERT_TRUE(env.prefs->GetPref(QStringLiteral("ShowOnlyChanged"), value));
        EXPECT_EQ(value, QStringLiteral("0"));
        // The new value has already been saved when the click returns, not left for a later save.
        EXPECT_FALSE(env.prefs->Dirty);
        ASSERT_GE(rowOf(QStringLiteral("Beta")), 0);
        // The mask drops the alpha byte and compares the colour alone. Beta is unchanged and
        // requires the disabled Delta, hence the pale red.
        EXPECT_EQ(installer->installList_CellTextPaint(rowOf(QStringLiteral("Beta")), 0).color & 0xFFFFFFu, 0xFFBBB2u);
        // The colour follows whether something changed, not whether it will be installed: Gamma's
        // changed file is protected and still gives the changed colour.
        EXPECT_EQ(installer->installList_CellTextPaint(rowOf(QStringLiteral("Gamma")), 0).color,
                  Installer::changedColor);
        EXPECT_TRUE(row(QStringLiteral("Media")).open);
        ASSERT_GE(rowOf(QStringLiteral("icon.tga")), 0);
        EXPECT_EQ(installer->installList_CellTextPaint(rowOf("icon.tga"), 0).color, Installer::unchangedColor);
        // The selection follows the file and not the row number. With the filter on, sound.ogg is
        // row 5, after Alpha, Alpha.lua, Alpha.toc, Media and other.ogg; icon.tga then comes in
        // above it and makes it row 6.
        EXPECT_EQ(installer->selectedRow(), rowOf(QStringLiteral("sound.ogg")));
        EXPECT_EQ(installer->previousSelectedRow, rowOf(QStringLiteral("sound.ogg")));
        EXPECT_TRUE(row(QStringLiteral("sound.ogg")).node()->selected);
        expectOffsetsRight();

        view.clickOption(InstallerView::Control::showonlychanged);
        EXPECT_EQ(rowOf(QStringLiteral("Beta")), -1);
        // icon.tga is gone again, so the same file is back at row 5.
        EXPECT_EQ(installer->selectedRow(), rowOf(QStringLiteral("sound.ogg")));
        installer->abort_Action();
    });
}

TEST_F(InstallerTest, OptionBoxesFollowThePreferencesAndSaveOnlyWhileShown) {
    struct Case {
        const char* showOnlyChanged; // nullptr: absent
        const char* showInstaller;
        bool onlyChangedBox;
        bool dontShowBox;
    };
    // Only "0" unticks the first box; a missing, empty or unknown value leaves it ticked. The
    // second box is ticked when ShowInstaller is present with a value other than "1", the empty
    // one included.
    const Case cases[] = {
        {nullptr, nullptr, true, false}, {"0", "1", false, false}, {"1", "0", true, true},
        {"yes", "2", true, true},        {"", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.showOnlyChanged ? c.showOnlyChanged : "-") << " / "
                                        << (c.showInstaller ? c.showInstaller : "-"));
        env.prefs->RemovePref(QStringLiteral("ShowOnlyChanged"));
        env.prefs->RemovePref(QStringLiteral("ShowInstaller"));
        if (c.showOnlyChanged)
            env.prefs->SetPref(QStringLiteral("ShowOnlyChanged"), QString::fromLatin1(c.showOnlyChanged));
        if (c.showInstaller)
            env.prefs->SetPref(QStringLiteral("ShowInstaller"), QString::fromLatin1(c.showInstaller));
        // A new view starts with both boxes unticked, so a box found ticked was set by this
        // opening and not left from the case before.
        ScriptedInstallerView fresh;
        Installer window(fresh, views);
        window.Open();
        EXPECT_EQ(fresh.showonlychangedBox, c.onlyChangedBox);
        EXPECT_EQ(window.showOnlyChanged(), c.onlyChangedBox);
        EXPECT_EQ(fresh.dontshowBox, c.dontShowBox);
        EXPECT_EQ(window.dontShow(), c.dontShowBox);
        // Setting the boxes while opening changed no preference.
        QString value;
        // The view reports a box that goes from unticked to ticked even while Open runs, so the
        // handler is reached and must itself refrain from saving. An absent preference must still
        // be absent here.
        EXPECT_EQ(env.prefs->GetPref(QStringLiteral("ShowInstaller"), value), c.showInstaller != nullptr);
        window.Close();
    }

    env.prefs->RemovePref(QStringLiteral("ShowInstaller"));
    open();
    view.clickOption(InstallerView::Control::dontshow);
    QString value;
    // This window was opened but never shown, so the click changes the box and stores nothing.
    EXPECT_FALSE(env.prefs->GetPref(QStringLiteral("ShowInstaller"), value));
    installer->Close();
    showAnd([&] {
        view.clickOption(InstallerView::Control::dontshow);
        ASSERT_TRUE(env.prefs->GetPref(QStringLiteral("ShowInstaller"), value));
        // The preference is the opposite of the box: ticked stores 0, unticked 1. Taking the
        // expected value from the box makes the check hold whichever state it opened in, and the
        // second click covers the other one.
        EXPECT_EQ(value, view.dontshowBox ? QStringLiteral("0") : QStringLiteral("1"));
        EXPECT_FALSE(env.prefs->Dirty);
        view.clickOption(InstallerView::Control::dontshow);
        ASSERT_TRUE(env.prefs->GetPref(QStringLiteral("ShowInstaller"), value));
        EXPECT_EQ(value, view.dontshowBox ? QStringLiteral("0") : QStringLiteral("1"));
    });
}

TEST_F(InstallerTest, CaptionsSayUpdateOrInstall) {
    for (const bool installed : {true, false}) {
        // Set before open, since the captions are chosen during opening.
        LumoraContext::current().lumoraInstalled = installed;
        open();
        EXPECT_EQ(view.captions.value(InstallerView::Control::install),
                  installed ? QStringLiteral("Continue Update") : QStringLiteral("Continue Install"));
        EXPECT_EQ(view.captions.value(InstallerView::Control::abort),
                  installed ? QStringLiteral("Abort Update") : QStringLiteral("Abort Install"));
        installer->Close();
        // Closing takes the program state from 1 back to 0, here without either button having been
        // used.
        EXPECT_EQ(LumoraContext::current().programState, 0);
    }
}

TEST_F(InstallerTest, PaintsRowsCellsAndTexts) {
    addStandardDistribution();
    open();
    // Changed after opening, so the check of the selected cell below also shows that the colour is
    // read when painting.
    LumoraContext::current().selectedColor = 0xFF3366CCu;
    const qint32 alpha = rowOf(QStringLiteral("Alpha"));
    const qint32 lumora = rowOf(QStringLiteral("Lumora.txt"));
    for (qint32 r = 0; r < installer->rows().rowCount(); ++r) {
        for (qint32 column : {0, 2, 3}) {
            const Installer::CellBackground bg = installer->installList_CellBackgroundPaint(r, column);
            // The stripes start with the tinted colour at row 0 and white at row 1. These columns
            // get a colour but are reported as not painted, unlike column 1 of an addon.
            EXPECT_EQ(bg.color, r % 2 == 0 ? 0xFFEDF3FEu : 0xFFFFFFFFu);
            EXPECT_FALSE(bg.painted);
        }
    }
    Installer::CellBackground dep = installer->installList_CellBackgroundPaint(alpha, 1);
    EXPECT_TRUE(dep.painted);
    EXPECT_TRUE(dep.drawInfo);
    EXPECT_EQ(dep.color, alpha % 2 == 0 ? Installer::evenRowColor : Installer::oddRowColor);
    installer->installList_Change(alpha);
    // In this cell the selection colour replaces the stripe.
    EXPECT_EQ(installer->installList_CellBackgroundPaint(alpha, 1).color, 0xFF3366CCu);
    // Lumora.txt is a top-level file and not an addon, so its column 1 has no information to
    // offer.
    EXPECT_FALSE(installer->installList_CellBackgroundPaint(lumora, 1).painted);
    EXPECT_FALSE(installer->installList_CellBackgroundPaint(lumora, 1).drawInfo);

    struct Text {
        const char* row;
        quint32 color;
        bool italic;
    };
    // Delta is itself disabled and still black; what turns a row red is a requirement that lies in
    // the disabled folder. Italics mark the addon found in both folders.
    const Text texts[] = {
        {"Alpha", 0xFF000000u, false}, {"Beta", 0xFFFFBBB2u, false}, // unchanged, requires the disabled Delta
        {"Zeta", 0xFFFF0000u, false},                                // changed, requires the disabled Delta
        {"Delta", 0xFF000000u, false}, {"Both (AddOn Folder)", 0xFF000000u, true},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.row);
        const Installer::CellText text = installer->installList_CellTextPaint(rowOf(QString::fromLatin1(t.row)), 0);
        EXPECT_EQ(text.color, t.color);
        EXPECT_EQ(text.italic, t.italic);
    }
    expand(QStringLiteral("Alpha"));
    expand(QStringLiteral("Media"));
    EXPECT_EQ(installer->installList_CellTextPaint(rowOf(QStringLiteral("icon.tga")), 0).color, 0xFF808080u);
    // A row number outside the list gets the unchanged colour instead of being looked up.
    EXPECT_EQ(installer->installList_CellTextPaint(-1, 0).color, 0xFF808080u);
}

TEST_F(InstallerTest, HelpTagNamesTheAddonItsNotesAndItsTroubles) {
    addStandardDistribution();
    open();
    struct Case {
        const char* row;
        const char* tag;
    };
    // A trouble follows the notes after an empty line. Zeta has no notes, so its first line break
    // and the two before the trouble stand together as three. Both is named without the suffix of
    // its row, and New, having no record, shows its bare name.
    const Case cases[] = {
        {"Alpha", "Alpha:\nAlpha does things"},
        {"Zeta", "Zeta:\n\n\nA Required Addon is missing."},
        {"Both (AddOn Folder)", "Both:\nTwice\n\nThis Addon Exists in Both the Addon and DisabledAddon folder."},
        {"New", "New"},
    };
    for (const Case& c : cases) {
        installer->installList_MouseMove(rowOf(QString::fromLatin1(c.row)));
        EXPECT_EQ(view.helpTag, QString::fromLatin1(c.tag));
    }
    // Leaving the rows must clear the tag, or the last addon's text would stay.
    installer->installList_MouseMove(-1);
    EXPECT_EQ(view.helpTag, QString());
    // A disabled addon never misses what it requires.
    EXPECT_FALSE(tocs.IsRequiredMissing(QStringLiteral("Zeta"), true));
}

TEST_F(InstallerTest, WheelScrollsTheListAndCountsAsHandled) {
    open();
    // The pointer position 10, 20 does not reach the view; the two deltas are passed on with their
    // signs unchanged.
    EXPECT_TRUE(installer->installList_MouseWheel(10, 20, -2, 3));
    EXPECT_EQ(view.scrolls, (QList<QPoint>{QPoint(-2, 3)}));
}

TEST_F(InstallerTest, ClickIntoDepOfATopLevelRowShowsTheAddonsInformation) {
    addStandardDistribution();
    QStringList titles;
    // Notes the titles and does nothing else, so showModal returns at once and the test is not
    // held up. The titles live outside the object because the installer's side owns the view and
    // may drop it before they are checked.
    class Recording : public DependentsView {
    public:
        explicit Recording(QStringList& seen)
            : m_seen(seen) {}
        void attach(Dependents*) override {}
        void setTitle(const QString& title) override { m_seen.append(title); }
        void setDependText(const QString&) override {}
        void showModal() override {}
        void closeWindow() override {}

    private:
        QStringList& m_seen;
    };
    // Must be in place before the click, which is when the window gets its view.
    views.dependents = [&titles] {
        return std::make_unique<Recording>(titles);
    };
    open();
    // True means that the click was used up; a click in column 0 of the same row is left to the
    // list.
    EXPECT_TRUE(installer->installList_CellClick(rowOf(QStringLiteral("Alpha")), 1));
    EXPECT_EQ(titles, QStringList{QStringLiteral("Alpha AddOn Information")});
    EXPECT_FALSE(installer->installList_CellClick(rowOf(QStringLiteral("Alpha")), 0));
    // An addon without a record gets the message instead.
    EXPECT_TRUE(installer->installList_CellClick(rowOf(QStringLiteral("New")), 1));
    EXPECT_EQ(env.prompter.messages, QStringList{QStringLiteral("This addon has no toc entry of any kind")});
    expand(QStringLiteral("Alpha"));
    // Column 1 carries information for top-level rows only: a file inside the addon is not handled
    // and opens no second window.
    EXPECT_FALSE(installer->installList_CellClick(rowOf(QStringLiteral("Alpha.lua")), 1));
    EXPECT_EQ(titles.size(), 1);
}

TEST_F(InstallerTest, ContinueBuildsChangedFilesAndRecordsProtection) {
    addStandardDistribution();
    // Copied before Continue, and the entries are shared pointers, so the check further down
    // compares identity: a record made anew would fail even with an equal name.
    const LumoraFileList before = UpdateRun::of(LumoraContext::current()).fileList;
    // Starts with all files in the list, so Continue has to drop what is not chosen. Beta's files,
    // icon.tga, Gamma.lua and Eps.lua are missing below for that reason.
    fetcher.ChangedFiles = UpdateRun::of(LumoraContext::current()).fileList;
    showAnd([this] { installer->install_Action(); });
    EXPECT_EQ(changedNames(),
              sorted({a("Alpha\\Alpha.lua"), a("Alpha\\Alpha.toc"), a("Alpha\\Media\\other.ogg"),
                      a("Alpha\\Media\\sound.ogg"), a("Both\\Both.toc"), d("Delta\\Delta.lua"),
                      QStringLiteral("Lumora.txt"), a("New\\New.lua"), a("New\\Sub\\deep.lua"), a("Zeta\\Zeta.toc")}));
    // The records are the server's, shared with CurrentFiles.
    for (const LumoraFilePtr& file : fetcher.ChangedFiles)
        EXPECT_TRUE(before.contains(file));
    // Neither protected row was touched, so the list must come back with the same entries, in the
    // same order and form.
    EXPECT_EQ(protectionList(), QByteArray("Interface\\AddOns\\Gamma\\Gamma.lua;\nInterface\\AddOns\\Eps;\n"));
    EXPECT_EQ(view.closes, 1);
    EXPECT_FALSE(installAborted);
    EXPECT_EQ(LumoraContext::current().programState, 0);
    // Nothing moved: Delta stays disabled, the two copies of Both stay where they are.
    EXPECT_TRUE(env.gameFileExists(d("Delta\\Delta.toc")));
    EXPECT_TRUE(env.gameFileExists(a("Both\\Both.toc")));
    EXPECT_TRUE(env.gameFileExists(d("Both\\Both.toc")));
}

TEST_F(InstallerTest, TickingIDMovesTheAddonAndDownloadsIntoTheDisabledFolder) {
    addStandardDistribution();
    showAnd([this] {
        click(QStringLiteral("Zeta"), 2);
        // A tick marks the node at once; the files on disk are moved by Continue, which is why the
        // abort test finds Zeta still in place after the same click.
        EXPECT_TRUE(row(QStringLiteral("Zeta")).node()->disabled);
        // Delta back into Interface\AddOns.
        click(QStringLiteral("Delta"), 2);
        EXPECT_FALSE(row(QStringLiteral("Delta")).node()->disabled);
        installer->install_Action();
    });
    EXPECT_TRUE(env.gameFileExists(d("Zeta\\Zeta.toc")));
    // Asks for the folder, not just the file: a move must leave no empty folder behind.
    EXPECT_FALSE(env.gameFileExists(a("Zeta")));
    // The record is renamed to the folder the addon now lies in, so the download does not recreate
    // it in the old one.
    EXPECT_TRUE(changedNames().contains(d("Zeta\\Zeta.toc")));
    EXPECT_FALSE(changedNames().contains(a("Zeta\\Zeta.toc")));
    EXPECT_TRUE(env.gameFileExists(a("Delta\\Delta.toc")));
    EXPECT_FALSE(env.gameFileExists(d("Delta")));
    EXPECT_TRUE(changedNames().contains(a("Delta\\Delta.lua")));
}

TEST_F(InstallerTest, ANewAddonTickedForTheDisabledFolderIsDownloadedThere) {
    addStandardDistribution();
    showAnd([this] {
        click(QStringLiteral("New"), 2);
        installer->install_Action();
    });
    // New has no folder on disk to move, so the choice shows in the download names alone, down to
    // the file in its subfolder.
    EXPECT_TRUE(changedNames().contains(d("New\\New.lua")));
    EXPECT_TRUE(changedNames().contains(d("New\\Sub\\deep.lua")));
}

TEST_F(InstallerTest, AbortLeavesChangedFilesAndSetsTheFlag) {
    addStandardDistribution();
    // The first three records include the unchanged icon.tga, which Continue would not choose, so
    // a list rebuilt by mistake would differ from this one.
    fetcher.ChangedFiles = UpdateRun::of(LumoraContext::current()).fileList.mid(0, 3);
    const LumoraFileList before = fetcher.ChangedFiles;
    const QByteArray protection = protectionList();
    showAnd([this] {
        // Had Continue been pressed, this click would move a folder and the next one would alter
        // the protection list; both must come to nothing.
        click(QStringLiteral("Zeta"), 2);
        click(QStringLiteral("Alpha"), 3);
        installer->abort_Action();
    });
    // The flag is the fixture's own variable, written through the address given to the installer
    // in SetUp.
    EXPECT_TRUE(installAborted);
    EXPECT_TRUE(installer->aborted());
    EXPECT_EQ(fetcher.ChangedFiles, before);
    EXPECT_EQ(protectionList(), protection);
    EXPECT_TRUE(env.gameFileExists(a("Zeta\\Zeta.toc")));
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(LumoraContext::current().programState, 0);

    // Opening again clears the flag, and a window left without a button (Escape, the close box) aborts as
    // well, with the list as it was; only continue installs.
    showAnd([this] { EXPECT_FALSE(installAborted); });
    // The callback pressed nothing, and the scripted view hides itself without telling the logic,
    // so the abort has to be settled once showModal has returned.
    EXPECT_TRUE(installAborted);
    EXPECT_EQ(fetcher.ChangedFiles, before);
    EXPECT_EQ(LumoraContext::current().programState, 0);
    showAnd([this] {
        click(QStringLiteral("Zeta"), 2);
        // Closes through the view, which calls the logic's Close directly and passes neither the
        // continue nor the abort action.
        view.closeWindow();
    });
    EXPECT_TRUE(installAborted);
    EXPECT_EQ(fetcher.ChangedFiles, before);
    EXPECT_TRUE(env.gameFileExists(a("Zeta\\Zeta.toc")));
    // The same installer can still continue after three aborted openings, and doing so leaves the
    // flag cleared.
    showAnd([this] { installer->install_Action(); });
    EXPECT_FALSE(installAborted);
}

TEST_F(InstallerTest, WithoutAGameFolderTheTreeIsEmptyAndOnlyAbortWorks) {
    addStandardDistribution();
    fetcher.ChangedFiles = UpdateRun::of(LumoraContext::current()).fileList;
    // Changed last, since addStandardDistribution has to write its files into the real game folder
    // first.
    LumoraContext::current().installation.wowPath = env.root() + QStringLiteral("/gone");
    showAnd([this] {
        EXPECT_EQ(installer->rows().rowCount(), 0);
        // The addons are still known from the lists; it is the rows that are missing without a
        // folder.
        EXPECT_TRUE(installer->InstalledAddOns.addOns().size() > 0);
        const qsizetype asked = env.prompter.folderPrompts.size();
        installer->install_Action();
        EXPECT_EQ(view.closes, 0);
        EXPECT_TRUE(installer->isVisible());
        EXPECT_EQ(LumoraContext::current().programState, 1);
        // Continue must return quietly: no folder prompt, no closing, and the program state stays
        // 1 so that the window can still be aborted.
        EXPECT_EQ(env.prompter.folderPrompts.size(), asked);
        installer->abort_Action();
    });
    EXPECT_EQ(view.closes, 1);
    EXPECT_TRUE(installAborted);
    // The list given before opening is unchanged, both by the refused Continue and by the abort.
    EXPECT_EQ(fetcher.ChangedFiles, UpdateRun::of(LumoraContext::current()).fileList);
}

TEST_F(InstallerTest, HostileNamesNeverReachOutsideTheGameFolder) {
    addStandardDistribution();
    // The process number keeps runs at the same time from finding each other's files.
    const QString outsideName = QStringLiteral("Outside-%1").arg(QCoreApplication::applicationPid());
    // From Interface\AddOns, three steps up end one folder above the game folder and four end two
    // above. The other names mix slashes, leave a folder name empty, use a single dot or start
    // climbing at the top.
    const QStringList hostile = {
        a("..\\..\\..\\") + outsideName + QStringLiteral("\\evil.lua"),
        a("..\\..\\..\\..\\") + outsideName + QStringLiteral("\\evil.lua"),
        a("..\\...toc"),
        a("Evil/../../../x\\a.lua"),
        a("\\empty.lua"),
        a(".\\dot.lua"),
        QStringLiteral("..\\") + outsideName + QStringLiteral(".txt"),
        QStringLiteral("Interface\\..\\..\\") + outsideName + QStringLiteral("\\b.lua"),
    };
    for (const QString& name : hostile)
        addFile(name, 2);

    // Lists what lies below the test's root but not under the game path, since Continue may well
    // change files inside the game folder. What lies above the root is out of its reach and is
    // checked by name at the end.
    auto snapshot = [this] {
        QStringList entries;
        QDirIterator it(env.root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(env.gamePath()))
                entries.append(path);
        }
        entries.sort();
        return entries;
    };
    // The second pass meets the folder as the first one left it; showAnd restores only the names
    // of the records.
    for (const char* form : {"1", "0"}) {
        SCOPED_TRACE(form);
        env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QString::fromLatin1(form));
        const QStringList before = snapshot();
        showAnd([this] {
            // Every box of every row, at every level, as the user could.
            for (qint32 r = 0; r < installer->rows().rowCount(); ++r) {
                // A copy, because opening the row inserts others into the list. The row count is
                // read again each time round, so folders that appear this way are visited and
                // opened in turn.
                const InstallerList::Row data = installer->rows().row(r);
                if (data.folder && !data.open) {
                    view.setRowOpen(r, true);
                    installer->installList_ExpandRow(r);
                }
            }
            for (qint32 r = 0; r < installer->rows().rowCount(); ++r) {
                const InstallerList::Row data = installer->rows().row(r);
                if (data.hasBox2 && !data.check2)
                    installer->installList_CellAction(r, 2, true);
                // Read again instead of taken from the copy above, since ticking ID may have
                // changed the row.
                if (!installer->rows().row(r).check3)
                    installer->installList_CellAction(r, 3, true);
            }
            installer->install_Action();
        });
        EXPECT_EQ(snapshot(), before);
        // Lies beside the root, where the snapshot does not look.
        EXPECT_FALSE(QFileInfo::exists(QDir(env.root()).absoluteFilePath(QStringLiteral("../") + outsideName)));
        EXPECT_FALSE(QFileInfo::exists(QDir(env.root()).absoluteFilePath(outsideName)));
        EXPECT_FALSE(QFileInfo::exists(env.gamePath() + QStringLiteral("/..") + outsideName));
    }
}
