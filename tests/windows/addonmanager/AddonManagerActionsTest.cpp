// The addon manager's actions on real temporary game folders and a trash of their own: enabling and
// disabling with the dependency questions, protection in both forms, uninstalling, installing from a
// chosen folder, failing moves, folder names of any shape, and the main window opening the window.
#include "windows/addonmanager/AddonManagerFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "platform/GameFolderLock.h"
#include "support/QtPrinters.h"
#include "support/SmallFileSystem.h"
#include "windows/dependents/DependentsView.h"
#include "windows/main/LumoraMain.h"

namespace {

using C = AddonManagerWinView::Control;

// Written for a single dependant called User, so a test that uses it needs exactly one enabled
// addon requiring the one being disabled. It is the middle of the question: the addon's name goes
// before it and the request to go on after it.
const QString kDependsDisable = QStringLiteral("has other AddOns that depend on it being Enabled: User.");

// Adds to the base fixture what the action tests share: paths in the game's own form, source
// folders for Install, and a snapshot of file contents. Tests lay out their folders first and call
// open() afterwards, then drive the manager by its actions and compare the rows, the dialogs, the
// disk and the trash. Questions are answered from a queue in the prompter, so answers have to be
// queued before the action that asks.
class AddonManagerActionsTest : public AddonManagerTest {
protected:
    QStringList dialogMessages() const {
        QStringList messages;
        for (const MessageDialogRequest& request : env.prompter.dialogs)
            messages.append(request.message);
        return messages;
    }
    // Gives a path relative to the game folder with backslashes, the form that exists(),
    // readFile() and writeFile() are given here and also the form of the keys in the protection
    // list. The name may itself go deeper, as in "X\\Sub\\b.lua". Absolute paths are built
    // separately, from game and forward slashes.
    QString inAddOns(const QString& name) const { return QStringLiteral("Interface\\AddOns\\") + name; }
    QString inDisabled(const QString& name) const { return QStringLiteral("Interface\\DisabledAddOns\\") + name; }
    /// A folder outside the game, laid out as given (relative names with "/"), for Install to copy.
    QString makeSource(const QString& name, const QMap<QString, QByteArray>& files) {
        const QString folder = env.root() + QStringLiteral("/chosen/") + name;
        QDir().mkpath(folder);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString path = folder + u'/' + it.key();
            // The file's own parent folder has to exist before it can be opened for writing:
            // "Deep/deeper/x.lua" needs both levels. Folders come into being through files here,
            // so a test that wants an empty one makes it by itself.
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(it.value());
        }
        return folder;
    }
    // The folder chooser is answered from the prompter, so the folder is set before the action
    // runs. Calling Install_Action() without this step stands for a chooser that was cancelled.
    // Answers to the questions that follow are queued by the test before it calls this.
    void install(const QString& folder) {
        env.prompter.setNextFolder(folder);
        manager->Install_Action();
    }
    /// The contents of every regular file below the addon folders and in the trash (the protection list
    /// aside), sorted: nothing lost and nothing made twice leaves it as it was.
    QStringList allContents() const {
        QStringList contents;
        for (const QString& base : {game + QStringLiteral("/Interface/AddOns"),
                                    game + QStringLiteral("/Interface/DisabledAddOns"), trash->filesPath()}) {
            // Hidden files count, since an addon may contain them, while links are left out: a
            // linked file would otherwise add contents that lie elsewhere. Linked folders are not
            // entered either, because QDirIterator does so only with FollowSymlinks.
            QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                // The protection list is left out because protecting and unprotecting rewrite it,
                // which would make two snapshots differ although no addon file was touched.
                if (it.fileName() != QStringLiteral("NoPatch.nopatch") && file.open(QIODevice::ReadOnly))
                    contents.append(QString::fromUtf8(file.readAll()));
            }
        }
        // The order in which a folder is read is not fixed, and a moved addon turns up under
        // another of the three bases. Sorting makes the lists before and after a move comparable
        // with a plain equality.
        contents.sort();
        return contents;
    }
};

// ---- Enabling and disabling ------------------------------------------------------------------------------

TEST_F(AddonManagerActionsTest, TheDisableButtonAsksAboutDependentsAndMovesNoOneElse) {
    addAddOn(addOns, QStringLiteral("Base"), "## Title: Base\n");
    addAddOn(addOns, QStringLiteral("User"), "## Dependencies: Base\n");
    addAddOn(addOns, QStringLiteral("Other"), "## Title: Other\n");
    open();

    // "Don't Disable" is the default: Base stays where it is, the next checked row goes on.
    check(QStringLiteral("Base"));
    check(QStringLiteral("Other"));
    // Both checked rows are walked in this one call. No answer is queued, so the question about
    // Base takes its default and Base is passed over, while Other, on which nothing depends, moves
    // without a question.
    manager->disableaddon_Action();
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    // The whole text is compared, so the name of the addon, the list of its dependants and the
    // line break before the request are all fixed by this check.
    EXPECT_EQ(env.prompter.dialogs.at(0).message, QStringLiteral("The AddOn Base ") + kDependsDisable +
                                                      QStringLiteral("\nDo you still wish to disable "
                                                                     "the AddOn?"));
    EXPECT_EQ(env.prompter.dialogs.at(0).actionCaption, QStringLiteral("Don't Disable"));
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("Base"))));
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("Other"))));
    // Column 5 tells whether the addon is disabled. It is read from the list and not from the
    // disk, so this catches a move after which the row was not brought up to date.
    EXPECT_EQ(cell(QStringLiteral("Other"), 5), QStringLiteral("Yes"));

    // "Disable" moves it; the button never asks about the dependants, so User stays enabled.
    env.prompter.setNextAnswer(DialogButton::Cancel);
    // Nothing is checked anew: Base and Other still carry their checks from the first round. Other
    // is already disabled and raises no further question, so the count of dialogs grows by one,
    // from 1 to 2.
    manager->disableaddon_Action();
    EXPECT_EQ(env.prompter.dialogs.size(), 2);
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("Base"))));
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("User"))));
    // User now misses the addon it requires.
    EXPECT_EQ(manager->addonlist_CellTextPaint(rowOf(QStringLiteral("User")), 0).mark, AddonManagerWin::Mark::Warning);

    // Enabling asks nothing.
    manager->enableaddon_Action();
    EXPECT_EQ(env.prompter.dialogs.size(), 2);
    // Both addons come back from one call because both rows are still checked, without any step in
    // between to select them again.
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("Base"))));
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("Other"))));
    expectMirrored();
}

// The graph is built so that each addon stands for one case: A requires B directly, D requires it
// only through A, C merely lists it as optional, and E requires it but is already disabled. Only A
// and D may therefore be offered for disabling along with B.
TEST_F(AddonManagerActionsTest, TheDisabledCellCanDisableTheDependantsToo) {
    addAddOn(addOns, QStringLiteral("B"), "## Title: B\n");
    addAddOn(addOns, QStringLiteral("A"), "## Dependencies: B\n", {QStringLiteral("new.lua")});
    // A second A in the disabled folder takes the name that the enabled one needs when it is
    // disabled. The files new.lua and old.lua tell the two copies apart afterwards.
    addAddOn(disabled, QStringLiteral("A"), "## Dependencies: B\n", {QStringLiteral("old.lua")});
    addAddOn(addOns, QStringLiteral("C"), "## OptionalDeps: B\n");
    addAddOn(addOns, QStringLiteral("D"), "## RequiredDeps: A\n");
    addAddOn(disabled, QStringLiteral("E"), "## Dependencies: B\n");
    open();

    // "Don't Disable" in the first question changes nothing and asks no second one.
    clickCell(QStringLiteral("B"), 5);
    EXPECT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("B"))));

    // The two questions place their buttons the opposite way round: going on is Cancel in the
    // first and Action in the second. The answers are used in the order they are queued, so
    // swapping these lines would stop the action at the first question.
    env.prompter.setNextAnswer(DialogButton::Cancel); // "Disable"
    env.prompter.setNextAnswer(DialogButton::Action); // "Disable" the dependants as well
    clickCell(QStringLiteral("B"), 5);
    // One question came from the first click and two from the second, so those of the second click
    // are at 1 and 2. The assertion ends the test early, as the indexing below would otherwise run
    // past the list.
    ASSERT_EQ(env.prompter.dialogs.size(), 3);
    // Each question names the addons it is about: the enabled ones that require B, and through them D.
    EXPECT_EQ(env.prompter.dialogs.at(1).message, QStringLiteral("The AddOn B has other AddOns that depend on it "
                                                                 "being Enabled: A.\nDo you still wish to disable "
                                                                 "the AddOn?"));
    // The first question named just A, the direct dependant. This one also names D, which requires
    // A and would lose what it needs once A is disabled. Only the beginning is compared, so the
    // rest of the text may change freely.
    EXPECT_TRUE(env.prompter.dialogs.at(2).message.startsWith(
        QStringLiteral("It is recommended that you disable any AddOn that required B and any AddOns that may require "
                       "the dependants: A, D.\n")));
    // E is expected here too, but because it began in the disabled folder: it was neither named in
    // a question nor moved.
    for (const char* name : {"A", "B", "D", "E"})
        EXPECT_TRUE(exists(inDisabled(QString::fromLatin1(name)))) << name;
    for (const char* name : {"A", "B", "D"})
        EXPECT_FALSE(exists(inAddOns(QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("C")))); // optional users stay
    // A's older disabled copy made way for the enabled one, into the trash under a drawn name.
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("A\\new.lua"))));
    ASSERT_EQ(trashed().size(), 1);
    // A copy that makes way gets the addon's name, a 0, a dot and some digits, for instance A0.5
    // or A0.4711. The digits differ between runs, so the pattern is matched instead of a fixed
    // name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^A0\\.\\d+$")).match(trashed().first()).hasMatch())
        << trashed().first().toStdString();
    EXPECT_TRUE(QFileInfo::exists(trash->filesPath() + u'/' + trashed().first() + QStringLiteral("/old.lua")));
    // With one copy left the name cell is the bare name. While an addon lies in both folders the
    // cell carries the suffix " (AddOn Folder)".
    EXPECT_EQ(cell(QStringLiteral("A"), 0), QStringLiteral("A"));
    expectMirrored();
}

TEST_F(AddonManagerActionsTest, OnlyEnabledAddonsThatRequireALibraryKeepItEnabled) {
    addAddOn(addOns, QStringLiteral("Lib"), "## Title: Lib\n");
    addAddOn(addOns, QStringLiteral("Plugin"), "## OptionalDeps: Lib\n");
    addAddOn(addOns, QStringLiteral("Extra"), "## OptionalDependencies: Lib\n");
    // This is the one addon that truly requires Lib, and it is disabled from the start. Were
    // disabled dependants counted, every disabling below would raise a question.
    addAddOn(disabled, QStringLiteral("Needs"), "## Dependencies: Lib\n");
    open();
    // Its users list it as optional, and the one that requires it is disabled: nothing asks, by the button,
    // by the cell, or on the way to the trash.
    check(QStringLiteral("Lib"));
    manager->disableaddon_Action();
    EXPECT_TRUE(env.prompter.dialogs.isEmpty());
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("Lib"))));
    // A click on this cell toggles: Lib is disabled at this point, so the first click enables it
    // and the second disables it again. That second one is the cell's own way of disabling,
    // checked here for not asking.
    clickCell(QStringLiteral("Lib"), 5);
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("Lib"))));
    clickCell(QStringLiteral("Lib"), 5);
    EXPECT_TRUE(env.prompter.dialogs.isEmpty());
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("Lib"))));
    for (const char* name : {"Plugin", "Extra"})
        EXPECT_TRUE(exists(inAddOns(QString::fromLatin1(name)))) << name;
}

TEST_F(AddonManagerActionsTest, AQuestionNamesTenAddonsAndHowManyMore) {
    addAddOn(addOns, QStringLiteral("Lib"), "## Title: Lib\n");
    QStringList users;
    for (int i = 1; i <= 13; ++i) {
        // Padding to two digits makes the order of the names the order of the numbers, User02
        // before User10. Without it an alphabetical list would begin User1, User10, User11 and the
        // first ten expected below would be others.
        users.append(QStringLiteral("User%1").arg(i, 2, 10, QLatin1Char('0')));
        addAddOn(addOns, users.last(), "## Dependencies: Lib\n");
    }
    open();
    check(QStringLiteral("Lib"));
    manager->Remove_Action();
    ASSERT_EQ(env.prompter.dialogs.size(), 2);
    // Removing the first dialog puts the one about the dependants at index 0. With 13 users, ten
    // are written out, User01 to User10, and the other three are given as a number.
    env.prompter.dialogs.removeFirst(); // whether to uninstall Lib at all
    EXPECT_EQ(env.prompter.dialogs.at(0).message,
              QStringLiteral("The AddOn Lib has other AddOns that depend on it being Installed: ") +
                  users.mid(0, 10).join(QStringLiteral(", ")) +
                  QStringLiteral(" and 3 more.\nDo you still wish to remove the AddOn?"));
}

TEST_F(AddonManagerActionsTest, FoldersWhoseNamesDifferOnlyInCaseAreTwoAddons) {
    // The two folders differ only in the case of one letter, so this test needs a file system that
    // tells such names apart. Different notes, and a requirement that only the lower one has, show
    // which record is used.
    addAddOn(addOns, QStringLiteral("Bartender4"), "## Notes: upper\n");
    addAddOn(addOns, QStringLiteral("bartender4"), "## Notes: lower\n## Dependencies: Lib\n");
    addAddOn(addOns, QStringLiteral("Lib"), "## Title: Lib\n");
    open();
    ASSERT_EQ(rowTexts(),
              (QStringList{QStringLiteral("Bartender4"), QStringLiteral("bartender4"), QStringLiteral("Lib")}));
    // Each shows its own record.
    EXPECT_EQ(manager->recordOf(*item(QStringLiteral("Bartender4")))->Description, QStringLiteral("upper"));
    EXPECT_EQ(manager->recordOf(*item(QStringLiteral("bartender4")))->Description, QStringLiteral("lower"));
    EXPECT_EQ(manager->addOnNamed(QStringLiteral("bartender4")), item(QStringLiteral("bartender4")));
    // An exact spelling finds its own folder. Without one, a name is found ignoring case as long
    // as a single addon fits: "lib" leads to Lib, but "BARTENDER4" fits two folders equally well
    // and finds neither.
    EXPECT_EQ(manager->addOnNamed(QStringLiteral("BARTENDER4")), nullptr);
    EXPECT_EQ(manager->rowOfAddOn(QStringLiteral("BARTENDER4")), -1);
    EXPECT_EQ(manager->addOnNamed(QStringLiteral("lib")), item(QStringLiteral("Lib")));
    // The information window shows each one's own.
    class Recording : public DependentsView {
    public:
        // Each click makes a view of its own, which the factory hands over by unique_ptr. The
        // texts are therefore gathered in a list owned by the test, and the list has to outlive
        // the views that refer to it.
        explicit Recording(QStringList& seen)
            : m_seen(seen) {}
        void attach(Dependents*) override {}
        void setTitle(const QString&) override {}
        void setDependText(const QString& text) override { m_seen.append(text); }
        void showModal() override {}
        void closeWindow() override {}

    private:
        QStringList& m_seen;
    };
    QStringList texts;
    // Replaces the factory for the information window, so clicks on column 1 below reach the
    // recording view and do not open a real one. The list is captured by reference, which is fine
    // as long as the clicks happen within this test.
    views.dependents = [&texts] {
        return std::make_unique<Recording>(texts);
    };
    clickCell(QStringLiteral("Bartender4"), 1);
    clickCell(QStringLiteral("bartender4"), 1);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts.at(0).contains(QStringLiteral("Description: upper\n")));
    EXPECT_TRUE(texts.at(1).contains(QStringLiteral("Description: lower\n")));

    check(QStringLiteral("Bartender4"));
    manager->disableaddon_Action();
    // The toc inside is looked up, not just the folder, so that this proves the upper addon with
    // its own contents was moved and the lower one stayed complete.
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("Bartender4\\Bartender4.toc"))));
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("bartender4\\bartender4.toc"))));
    ASSERT_EQ(rowTexts(),
              (QStringList{QStringLiteral("Bartender4"), QStringLiteral("bartender4"), QStringLiteral("Lib")}));
    EXPECT_EQ(cell(QStringLiteral("Bartender4"), 5), QStringLiteral("Yes"));
    EXPECT_EQ(cell(QStringLiteral("bartender4"), 5), QStringLiteral("No"));
    // Enabling it again would meet its twin: refused, naming it.
    check(QStringLiteral("Bartender4"));
    manager->enableaddon_Action();
    // Refusals go to the prompter's messages and not to its dialogs, so they do not add to the
    // count of questions checked at the end of this test.
    EXPECT_EQ(env.prompter.messages,
              QStringList{QStringLiteral("An Addon 'Bartender4' already exists with that name in the AddOn Folder.")});
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("Bartender4\\Bartender4.toc"))));
    // The Disabled cell replaces a disabled copy of the same name, never the other addon.
    clickCell(QStringLiteral("bartender4"), 5);
    // The message spells the name as the disabled addon does, although the cell clicked was that
    // of bartender4. An exact match would have been replaced and sent to the trash; a match that
    // differs in case is refused.
    EXPECT_EQ(env.prompter.messages.last(),
              QStringLiteral("An Addon 'Bartender4' already exists with that name in the Disabled Folder."));
    EXPECT_TRUE(trashed().isEmpty());
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("bartender4\\bartender4.toc"))));
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("Bartender4\\Bartender4.toc"))));
    // The lower one requires Lib: disabling Lib asks about it.
    check(QStringLiteral("Lib"));
    manager->disableaddon_Action();
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    // The name is followed directly by a full stop, so bartender4 is the single dependant given.
    // Bartender4 has no dependency line and must not be drawn in through its similar name.
    EXPECT_TRUE(env.prompter.dialogs.at(0).message.contains(QStringLiteral("depend on it being Enabled: bartender4.")));
    expectMirrored();
}

TEST_F(AddonManagerActionsTest, TheCellReplacesASameNamedDisabledCopyWhereTheButtonRefuses) {
    // The two copies share a name and differ by one file each, which makes it visible afterwards
    // which of them lies where. The toc is empty, as dependencies play no part here.
    addAddOn(addOns, QStringLiteral("X"), QByteArray(), {QStringLiteral("enabled.lua")});
    addAddOn(disabled, QStringLiteral("X"), QByteArray(), {QStringLiteral("disabled.lua")});
    open();
    // Both copies share one row, and the suffix marks that the addon also lies in the other
    // folder. It goes again once a single copy is left.
    EXPECT_EQ(cell(QStringLiteral("X"), 0), QStringLiteral("X (AddOn Folder)"));

    check(QStringLiteral("X"));
    // The button treats the taken name as a reason to refuse and leaves both copies as they are.
    // The cell, clicked further down in the very same state, moves the disabled copy to the trash
    // first and then takes its place.
    manager->disableaddon_Action();
    EXPECT_EQ(env.prompter.messages,
              QStringList{QStringLiteral("An Addon 'X' already exists with that name in the Disabled Folder.")});
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("X\\enabled.lua"))));
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("X\\disabled.lua"))));
    EXPECT_TRUE(trashed().isEmpty());

    clickCell(QStringLiteral("X"), 5);
    EXPECT_FALSE(exists(inAddOns(QStringLiteral("X"))));
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("X\\enabled.lua"))));
    // Exactly one entry, so the enabled copy was moved and not also put in the trash. Its name
    // begins X0. since the replaced copy goes there under a drawn name, not as plain X.
    ASSERT_EQ(trashed().size(), 1);
    EXPECT_TRUE(trashed().first().startsWith(QStringLiteral("X0.")));
    EXPECT_EQ(cell(QStringLiteral("X"), 0), QStringLiteral("X"));
    EXPECT_EQ(cell(QStringLiteral("X"), 5), QStringLiteral("Yes"));
}

TEST_F(AddonManagerActionsTest, EnablingRefusesANameTakenInTheAddOnFolder) {
    addAddOn(disabled, QStringLiteral("Z"), "## Title: Z\n");
    // A plain file is enough to block the name, and it does so although its case differs from that
    // of the addon. It is no addon itself, which the single row Z below confirms.
    writeFile(inAddOns(QStringLiteral("z")), "a file, not an addon");
    open();
    ASSERT_EQ(rowTexts(), QStringList{QStringLiteral("Z")});
    const QString refusal = QStringLiteral("An Addon 'Z' already exists with that name in the AddOn Folder.");

    check(QStringLiteral("Z"));
    manager->enableaddon_Action();
    // For an addon that is disabled, the click on this cell means enabling, so it is the second of
    // the three ways tried. The button, the cell and "enable all" must each give one message and
    // leave the file alone.
    clickCell(QStringLiteral("Z"), 5);
    manager->enableall_Action();
    EXPECT_EQ(env.prompter.messages, (QStringList{refusal, refusal, refusal}));
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("Z\\Z.toc"))));
    EXPECT_EQ(readFile(inAddOns(QStringLiteral("z"))), QByteArray("a file, not an addon"));
}

TEST_F(AddonManagerActionsTest, EnableAllAndDisableAllMoveEveryAddon) {
    addAddOn(addOns, QStringLiteral("Lum"));
    // Marks Lum as belonging to the compilation. Moving all addons makes no exception for it, nor
    // for Blizzard_Maps, whereas "protect all" does pass over the compilation's addons.
    makeCompilationAddOn(QStringLiteral("Lum"));
    addAddOn(addOns, QStringLiteral("Blizzard_Maps"), "## Title: Maps\n");
    addAddOn(addOns, QStringLiteral("User"), "## Dependencies: Lum\n");
    addAddOn(disabled, QStringLiteral("Old"));
    addAddOn(addOns, QStringLiteral("Twice"));
    // The case differs from the Twice in the other folder. That is why neither can join the other:
    // each keeps its folder throughout this test, whichever way all the others are moved.
    addAddOn(disabled, QStringLiteral("twice"));
    open();
    manager->disableall_Action();
    // No dependency question; the addon in both folders is refused by its folder's own name.
    EXPECT_TRUE(env.prompter.dialogs.isEmpty());
    // User requires Lum, yet both are moved without a question. The single message concerns Twice,
    // whose name is taken in the disabled folder by twice.
    EXPECT_EQ(env.prompter.messages,
              QStringList{QStringLiteral("An Addon 'Twice' already exists with that name in the Disabled Folder.")});
    for (const char* name : {"Lum", "Blizzard_Maps", "User", "Old"})
        EXPECT_TRUE(exists(inDisabled(QString::fromLatin1(name)))) << name;

    manager->enableall_Action();
    // Twice is in this list because it was refused earlier and so never left the folder. The
    // lower-case twice has to stay disabled, as the check that follows says, since enabling it
    // would meet Twice.
    for (const char* name : {"Lum", "Blizzard_Maps", "User", "Old", "Twice"})
        EXPECT_TRUE(exists(inAddOns(QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("twice"))));
    expectMirrored();
}

// ---- Protection ----------------------------------------------------------------------------------------

class ProtectionTest : public AddonManagerActionsTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter chooses the form in which protections are kept: true for one list file, false
    // for a marker file beside each protected entry. The same steps run in both, and recorded()
    // hides the difference.
    bool unified() const { return GetParam(); }
    /// Where each form keeps a protection: a key of the list, or a marker file.
    bool recorded(const QString& key, const QString& marker) const {
        // Each key in the list is followed by a semicolon and a line break, so "X;\nY;\n" splits
        // into X, Y and an empty rest, which is skipped. Whole keys are compared: "Alpha" is not
        // found by way of "Interface\\AddOns\\Alpha\\Media".
        if (unified()) {
            const QStringList keys = QString::fromUtf8(readFile(inAddOns(QStringLiteral("NoPatch.nopatch"))))
                                         .split(QStringLiteral(";\n"), Qt::SkipEmptyParts);
            return keys.contains(key);
        }
        return exists(marker);
    }
};

TEST_P(ProtectionTest, ProtectsAndUnprotectsAddonsFoldersAndFiles) {
    // The form is set before open(), so that the window reads its protections in the form under
    // test from the beginning.
    useUnifiedProtection(unified());
    addAddOn(addOns, QStringLiteral("Alpha"), "## Title: Alpha\n",
             {QStringLiteral("Alpha.lua"), QStringLiteral("Media/one.ogg")});
    addAddOn(disabled, QStringLiteral("Beta"));
    addAddOn(addOns, QStringLiteral("Lum"));
    makeCompilationAddOn(QStringLiteral("Lum"));
    addAddOn(addOns, QStringLiteral("Blizzard_Maps"));
    open();

    // A folder by its cell, a file by the button: each under its relative name.
    expand(QStringLiteral("Alpha"));
    clickCell(QStringLiteral("Media"), 4);
    check(QStringLiteral("Alpha.lua"));
    manager->protection_Action();
    // The marker lies beside the entry and not inside it: the folder Media has Media.nopatch next
    // to it. In the list the same protection is the path relative to the game folder.
    EXPECT_TRUE(recorded(inAddOns(QStringLiteral("Alpha\\Media")), inAddOns(QStringLiteral("Alpha\\Media.nopatch"))));
    EXPECT_TRUE(
        recorded(inAddOns(QStringLiteral("Alpha\\Alpha.lua")), inAddOns(QStringLiteral("Alpha\\Alpha.lua.nopatch"))));
    EXPECT_EQ(cell(QStringLiteral("Media"), 4), QStringLiteral("Yes"));
    EXPECT_EQ(cell(QStringLiteral("Alpha.lua"), 4), QStringLiteral("Yes"));
    // Protection works downwards, not upwards: two protected entries inside Alpha do not make
    // Alpha itself protected, while the file inside Media is covered by its folder.
    EXPECT_EQ(cell(QStringLiteral("Alpha"), 4), QStringLiteral("No"));
    expand(QStringLiteral("Media"));
    EXPECT_EQ(cell(QStringLiteral("one.ogg"), 4), QStringLiteral("Yes")); // inside a protected folder

    clickCell(QStringLiteral("Media"), 4);
    EXPECT_FALSE(recorded(inAddOns(QStringLiteral("Alpha\\Media")), inAddOns(QStringLiteral("Alpha\\Media.nopatch"))));
    EXPECT_EQ(cell(QStringLiteral("Media"), 4), QStringLiteral("No"));
    EXPECT_EQ(cell(QStringLiteral("one.ogg"), 4), QStringLiteral("No")); // kept entries are asked again

    // Addons under their names; a disabled addon's marker lies in Interface\AddOns.
    manager->uncheckall_Action();
    check(QStringLiteral("Alpha"));
    check(QStringLiteral("Beta"));
    manager->protection_Action();
    // A whole addon is recorded under its bare name, while the folders and files inside it go by
    // their relative paths. Beta's marker is expected in the addon folder although Beta itself is
    // in the disabled one.
    EXPECT_TRUE(recorded(QStringLiteral("Alpha"), inAddOns(QStringLiteral("Alpha.nopatch"))));
    EXPECT_TRUE(recorded(QStringLiteral("Beta"), inAddOns(QStringLiteral("Beta.nopatch"))));
    EXPECT_EQ(cell(QStringLiteral("Beta"), 4), QStringLiteral("Yes"));
    manager->unprotect_Action();
    EXPECT_FALSE(recorded(QStringLiteral("Alpha"), inAddOns(QStringLiteral("Alpha.nopatch"))));
    EXPECT_FALSE(recorded(QStringLiteral("Beta"), inAddOns(QStringLiteral("Beta.nopatch"))));
    EXPECT_EQ(cell(QStringLiteral("Alpha.lua"), 4), QStringLiteral("Yes")); // its own protection stays

    // The "all" buttons leave the compilation's addons alone, but not the game maker's.
    manager->Protectall_Action();
    for (const char* name : {"Alpha", "Beta", "Blizzard_Maps"})
        EXPECT_EQ(cell(QString::fromLatin1(name), 4), QStringLiteral("Yes")) << name;
    EXPECT_EQ(cell(QStringLiteral("Lum"), 4), QStringLiteral("No"));
    // The button goes off when nothing is left for it to do. Lum still reads "No" at this point,
    // so the compilation's addons are not counted as work remaining.
    EXPECT_FALSE(view.isEnabled(C::Protectall));
    manager->UnprotectAll_Action();
    // Lum is included because it must still read "No": the round trip through both buttons may not
    // have changed it.
    for (const char* name : {"Alpha", "Beta", "Blizzard_Maps", "Lum"})
        EXPECT_EQ(cell(QString::fromLatin1(name), 4), QStringLiteral("No")) << name;
    EXPECT_FALSE(view.isEnabled(C::UnprotectAll));
    expectMirrored();
}

// Bool() yields false and then true, so both forms are run. The function turns the parameter into
// the last part of the test's name, which has to be unique and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(BothForms, ProtectionTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& form) {
    return std::string(form.param ? "Unified" : "Markers");
});

// ---- Uninstall -----------------------------------------------------------------------------------------

TEST_F(AddonManagerActionsTest, UninstallingAnAddonOthersRequireAsksAndStopsAtDontRemove) {
    addAddOn(addOns, QStringLiteral("Aaa"));
    addAddOn(addOns, QStringLiteral("Base"), "## Title: Base\n");
    addAddOn(addOns, QStringLiteral("User"), "## Dependencies: Base\n");
    addAddOn(addOns, QStringLiteral("Zed"));
    // An older Base already lies in the trash. The Base uninstalled at the end needs that name, so
    // this sets up the collision whose outcome is checked below.
    QDir().mkpath(trash->filesPath() + QStringLiteral("/Base"));
    open();
    for (const char* name : {"Aaa", "Base", "Zed"})
        check(QString::fromLatin1(name));
    EXPECT_TRUE(view.isEnabled(C::Remove));

    // Defaults answer both questions: the first lets the uninstall begin, the second stops it at
    // Base. Rows are handled in order, so Aaa is already gone by then, while Zed, which comes
    // after Base, is not reached.
    manager->Remove_Action(); // "Don't Remove" is the default
    ASSERT_EQ(env.prompter.dialogs.size(), 2);
    EXPECT_EQ(
        env.prompter.dialogs.at(0).message,
        QStringLiteral("Do you wish to uninstall these 3 items: Aaa, Base, Zed?\nThey will be moved to the trash."));
    env.prompter.dialogs.removeFirst();
    EXPECT_EQ(env.prompter.dialogs.at(0).message,
              QStringLiteral("The AddOn Base has other AddOns that depend on it being Installed: User.\n"
                             "Do you still wish to remove the AddOn?"));
    // The Base listed here is the older one put there by the test, as the next check shows the
    // installed one still in place.
    EXPECT_EQ(trashed(), (QStringList{QStringLiteral("Aaa"), QStringLiteral("Base")}));
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("Base"))));
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("Zed"))));
    EXPECT_TRUE(row(QStringLiteral("Zed")).checked);

    // Queued although it is the default, because answers are used in order: without it the Cancel
    // meant for the question about Base would be given to the first question. Base and Zed are
    // still checked from the first round.
    env.prompter.setNextAnswer(DialogButton::Action); // "Uninstall"
    env.prompter.setNextAnswer(DialogButton::Cancel); // "Remove"
    manager->Remove_Action();
    EXPECT_FALSE(exists(inAddOns(QStringLiteral("Base"))));
    EXPECT_FALSE(exists(inAddOns(QStringLiteral("Zed"))));
    // The older Base in the trash made way under a number.
    EXPECT_EQ(trashed(), (QStringList{QStringLiteral("Aaa"), QStringLiteral("Base"), QStringLiteral("Base (1)"),
                                      QStringLiteral("Zed")}));
    // The plain name now belongs to the addon just removed, and the trash knows where it came
    // from. The older one was renamed to "Base (1)", so the newest removal is the one found under
    // the original name.
    EXPECT_EQ(trash->originalPath(QStringLiteral("Base")), game + QStringLiteral("/Interface/AddOns/Base"));
    EXPECT_EQ(rowTexts(), QStringList{QStringLiteral("User")});
    EXPECT_EQ(manager->CountSel, 0);
}

TEST_F(AddonManagerActionsTest, UninstallingAnAddonInBothFoldersRemovesTheCopyChosen) {
    // One row for each button of the question that chooses between the copies. The file names say
    // which copy ends up in the trash and which stays; the flag says whether Y, the row after X,
    // is still handled.
    struct Case {
        DialogButton answer;
        const char* gone;
        const char* kept;
        bool laterRowsRemoved;
    };
    const Case cases[] = {
        {DialogButton::Action, "disabled.lua", "enabled.lua", false}, // "Remove DisabledAddOn" ends the action
        {DialogButton::Cancel, "enabled.lua", "disabled.lua", true},  // "Remove AddOn"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gone);
        // Each pass begins with a new game folder and an empty trash. What the first pass moved
        // would otherwise still be there and spoil the counts of the second.
        QDir(game).removeRecursively();
        QDir(trash->filesPath()).removeRecursively();
        QDir().mkpath(trash->filesPath());
        env.makeGameFolder();
        addAddOn(addOns, QStringLiteral("X"), QByteArray(), {QStringLiteral("enabled.lua")});
        addAddOn(disabled, QStringLiteral("X"), QByteArray(), {QStringLiteral("disabled.lua")});
        addAddOn(addOns, QStringLiteral("Y"));
        open();
        check(QStringLiteral("X"));
        check(QStringLiteral("Y"));
        env.prompter.dialogs.clear();
        // The question whether to uninstall at all comes first and has to be agreed to, or the
        // answer under test would be used up by it.
        env.prompter.setNextAnswer(DialogButton::Action); // "Uninstall"
        env.prompter.setNextAnswer(c.answer);
        manager->Remove_Action();
        ASSERT_EQ(env.prompter.dialogs.size(), 2);
        env.prompter.dialogs.removeFirst();
        EXPECT_EQ(env.prompter.dialogs.at(0).actionCaption, QStringLiteral("Remove DisabledAddOn"));
        EXPECT_EQ(env.prompter.dialogs.at(0).cancelCaption, QStringLiteral("Remove AddOn"));
        // An uninstalled addon goes to the trash under its plain name when that is free, unlike a
        // copy that makes way for another, which gets a drawn one.
        EXPECT_TRUE(QFileInfo::exists(trash->filesPath() + QStringLiteral("/X/") + QLatin1String(c.gone)));
        EXPECT_EQ(allNames().filter(QLatin1String(c.kept)).size(), 1);
        // Choosing the disabled copy ends the whole action, so Y stays although it was checked.
        // Choosing the enabled copy goes on to Y.
        EXPECT_EQ(exists(inAddOns(QStringLiteral("Y"))), !c.laterRowsRemoved);
        EXPECT_EQ(cell(QStringLiteral("X"), 0), QStringLiteral("X"));
    }
}

TEST_F(AddonManagerActionsTest, UninstallDropsTheProtectionOnlyWhenSoSet) {
    useUnifiedProtection(true);
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop);
        LumoraContext::current().removeFileProtection = drop;
        // The second pass needs X again, since the first moved it to the trash. Y was not touched
        // and is written once more with the same contents.
        addAddOn(addOns, QStringLiteral("X"), QByteArray(), {QStringLiteral("Media/a.ogg")});
        addAddOn(addOns, QStringLiteral("Y"));
        // The list holds X by its name, a file inside X by its path, and Y. With the setting on,
        // both entries of X have to go and that of Y has to remain; with it off the file must stay
        // the same byte for byte.
        writeFile(inAddOns(QStringLiteral("NoPatch.nopatch")), "X;\nInterface\\AddOns\\X\\Media\\a.ogg;\nY;\n");
        open();
        check(QStringLiteral("X"));
        manager->Remove_Action();
        EXPECT_FALSE(exists(inAddOns(QStringLiteral("X"))));
        EXPECT_EQ(readFile(inAddOns(QStringLiteral("NoPatch.nopatch"))),
                  drop ? QByteArray("Y;\n") : QByteArray("X;\nInterface\\AddOns\\X\\Media\\a.ogg;\nY;\n"));
        // The trash is emptied so that the X removed in the next pass does not meet the one from
        // this pass.
        QDir(trash->filesPath()).removeRecursively();
        QDir().mkpath(trash->filesPath());
    }
}

TEST_F(AddonManagerActionsTest, AnEntryInsideAnAddonIsRemovedAlone) {
    addAddOn(addOns, QStringLiteral("X"), QByteArray(), {QStringLiteral("a.lua"), QStringLiteral("Sub/b.lua")});
    addAddOn(addOns, QStringLiteral("Y"), QByteArray(), {QStringLiteral("c.lua")});
    open();
    expand(QStringLiteral("X"));
    expand(QStringLiteral("Y"));
    check(QStringLiteral("a.lua"));
    check(QStringLiteral("Y"));
    check(QStringLiteral("c.lua")); // goes with Y, which is walked first
    // This selection reaches inside addons, and the button is off for it. The action is called
    // directly, so what it does with such rows is checked all the same.
    EXPECT_FALSE(view.isEnabled(C::Remove));
    manager->Remove_Action();
    EXPECT_TRUE(env.prompter.messages.isEmpty());
    // The trash has no entry for c.lua: it was moved as a part of Y, and its own checked row,
    // whose file is gone by then, gives neither a message nor a second entry.
    EXPECT_EQ(trashed(), (QStringList{QStringLiteral("Y"), QStringLiteral("a.lua")}));
    EXPECT_TRUE(exists(inAddOns(QStringLiteral("X\\Sub\\b.lua"))));
    // The removed file loses its row while X keeps its own and stays expanded, so the list is not
    // folded up by removing something inside an addon.
    EXPECT_EQ(rowOf(QStringLiteral("a.lua")), -1);
    EXPECT_TRUE(row(QStringLiteral("X")).open);
}

// ---- Install ---------------------------------------------------------------------------------------------

TEST_F(AddonManagerActionsTest, AProtectedAddonThatIsNotThereIsListedAndCanBeUnprotected) {
    for (const bool unified : {true, false}) {
        SCOPED_TRACE(unified ? "list file" : "markers");
        QDir(game).removeRecursively();
        env.makeGameFolder();
        env.prompter.messages.clear();
        useUnifiedProtection(unified);
        addAddOn(addOns, QStringLiteral("Here"), "## Title: Here\n");
        // Gone by its relative name and a file inside it, Lost by the addon manager's bare name; in the
        // marker form Lost's marker lies in the disabled folder.
        if (unified) {
            // Gone has two entries, one for its folder and one for a file inside, and must still
            // give just one row. Lost is there by its bare name, so both kinds of key are covered.
            writeFile(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"),
                      "Interface\\AddOns\\Gone;\nInterface\\AddOns\\Gone\\Gone.lua;\nLost;\n");
        } else {
            writeFile(QStringLiteral("Interface\\AddOns\\Gone.nopatch"));
            writeFile(QStringLiteral("Interface\\DisabledAddOns\\Lost.nopatch"));
        }
        open();
        // Missing addons come after those that are installed, and the suffix belongs to the text
        // shown only: the lookups below use the bare names Gone and Lost.
        EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("Here"), QStringLiteral("Gone (missing)"),
                                           QStringLiteral("Lost (missing)")}));
        for (const char* name : {"Gone", "Lost"}) {
            EXPECT_EQ(cell(QString::fromLatin1(name), AddonManagerWin::ProtectedColumn), QStringLiteral("Yes"));
            EXPECT_EQ(cell(QString::fromLatin1(name), AddonManagerWin::DisabledColumn), QStringLiteral("No"));
            // There is nothing on the disk to look into, so these rows must not offer themselves
            // for expanding.
            EXPECT_FALSE(row(QString::fromLatin1(name)).folder);
        }
        manager->addonlist_MouseMove(rowOf(QStringLiteral("Gone")));
        EXPECT_TRUE(view.helpTag.contains(QStringLiteral("protected from updates but is in neither addon folder")));
        EXPECT_FALSE(manager->addonlist_CellBackgroundPaint(rowOf(QStringLiteral("Gone")), AddonManagerWin::InfoColumn)
                         .drawInfo);
        // Nothing is moved for them, and nothing is said.
        manager->disableall_Action();
        // The real addon Here is moved by "disable all", which shows that the action ran. For Gone
        // both the action and the cell do nothing: no folder appears in the disabled folder and no
        // message is given.
        clickCell(QStringLiteral("Gone"), AddonManagerWin::DisabledColumn);
        EXPECT_FALSE(exists(QStringLiteral("Interface\\DisabledAddOns\\Gone")));
        EXPECT_TRUE(exists(QStringLiteral("Interface\\DisabledAddOns\\Here")));
        EXPECT_TRUE(env.prompter.messages.isEmpty());

        // Unprotected by its cell and by the button, each loses every entry and leaves the list.
        clickCell(QStringLiteral("Gone"), AddonManagerWin::ProtectedColumn);
        EXPECT_EQ(rowOf(QStringLiteral("Gone")), -1);
        check(QStringLiteral("Lost"));
        manager->unprotect_Action();
        // Here is disabled by now but stays listed. The missing rows exist because of their
        // protection alone, so they go with it.
        EXPECT_EQ(rowTexts(), QStringList{QStringLiteral("Here")});
        if (unified) {
            EXPECT_EQ(readFile(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch")), QByteArray());
        } else {
            EXPECT_FALSE(exists(QStringLiteral("Interface\\AddOns\\Gone.nopatch")));
            EXPECT_FALSE(exists(QStringLiteral("Interface\\DisabledAddOns\\Lost.nopatch")));
        }
        EXPECT_TRUE(env.prompter.messages.isEmpty());
        expectMirrored();
    }
}

TEST_F(AddonManagerActionsTest, AFolderWithoutATocIsCopiedWholeWithoutAQuestion) {
    const QString source = makeSource(QStringLiteral("New Addon"), {{QStringLiteral("core.lua"), "core"},
                                                                    {QStringLiteral(".hidden"), "hidden"},
                                                                    {QStringLiteral("Deep/deeper/x.lua"), "x"}});
    // makeSource() makes folders only where a file needs them, so the empty one is added by hand.
    // A copy that went by files alone would lose it.
    QDir().mkpath(source + QStringLiteral("/Empty"));
    // Lies beside the source and not inside it. Its file is reachable only through the links, so
    // its contents among the installed files would mean that a link had been followed.
    const QString outside = makeSource(QStringLiteral("Outside"), {{QStringLiteral("secret.txt"), "secret"}});
    ASSERT_TRUE(QFile::link(outside, source + QStringLiteral("/LinkedFolder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"), source + QStringLiteral("/linked.txt")));
    open();
    install(source);
    EXPECT_EQ(env.prompter.folderPrompts,
              QStringList{QStringLiteral("Please Select The Addon's Folder you wish to Install")});
    // Without a toc there are no requirements to be missing, and no addon of that name is
    // installed, so neither of the install questions has a reason to appear.
    EXPECT_TRUE(env.prompter.dialogs.isEmpty());
    EXPECT_TRUE(env.prompter.messages.isEmpty());
    const QString installed = inAddOns(QStringLiteral("New Addon\\"));
    EXPECT_EQ(readFile(installed + QStringLiteral("core.lua")), QByteArray("core"));
    EXPECT_EQ(readFile(installed + QStringLiteral(".hidden")), QByteArray("hidden"));
    EXPECT_EQ(readFile(installed + QStringLiteral("Deep\\deeper\\x.lua")), QByteArray("x"));
    EXPECT_TRUE(QFileInfo(game + QStringLiteral("/Interface/AddOns/New Addon/Empty")).isDir());
    // Links come as links, with their own targets, and nothing behind them is copied.
    const QFileInfo linkedFolder(game + QStringLiteral("/Interface/AddOns/New Addon/LinkedFolder"));
    EXPECT_TRUE(linkedFolder.isSymLink());
    // The link has to point to the original folder outside, with its target as it was, and not to
    // some place within the installed copy.
    EXPECT_EQ(linkedFolder.symLinkTarget(), outside);
    EXPECT_TRUE(QFileInfo(game + QStringLiteral("/Interface/AddOns/New Addon/linked.txt")).isSymLink());
    EXPECT_EQ(allContents().filter(QStringLiteral("secret")), QStringList{});
    // Nothing of the copy's making is left behind, and the list shows the new addon.
    EXPECT_EQ(QDir(game + QStringLiteral("/Interface/AddOns"))
                  .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("New Addon")});
    EXPECT_EQ(rowTexts(), QStringList{QStringLiteral("New Addon")});
    // Installing copies: the chosen folder still has its files afterwards.
    EXPECT_TRUE(QFileInfo::exists(source + QStringLiteral("/core.lua")));
}

TEST_F(AddonManagerActionsTest, MissingRequirementsAskWhereToInstall) {
    addAddOn(disabled, QStringLiteral("Sleeping"), "## Title: Sleeping\n");
    // Four entries give two missing names: Gone and Lost are nowhere, Sleeping is in the disabled
    // folder and counts as installed, and the blank between two commas is skipped.
    const QString source =
        makeSource(QStringLiteral("New"), {{QStringLiteral("New.toc"), "## Dependencies: Gone, Sleeping, , Lost\n"}});
    struct Case {
        DialogButton answer;
        const char* installedAt; // empty: nowhere
    };
    const Case cases[] = {
        {DialogButton::Action, "Interface\\AddOns\\New\\New.toc"},
        {DialogButton::Alternate, "Interface\\DisabledAddOns\\New\\New.toc"},
        {DialogButton::Cancel, ""},
        // Escape or the close box.
        {DialogButton::Closed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installedAt);
        // Takes away what an earlier pass installed, in both folders. With a New still there, the
        // question about replacing would come as well and the single dialog expected below would
        // be two.
        QDir(game + QStringLiteral("/Interface/AddOns/New")).removeRecursively();
        QDir(game + QStringLiteral("/Interface/DisabledAddOns/New")).removeRecursively();
        open();
        env.prompter.dialogs.clear();
        env.prompter.setNextAnswer(c.answer);
        install(source);
        ASSERT_EQ(env.prompter.dialogs.size(), 1);
        const MessageDialogRequest& question = env.prompter.dialogs.at(0);
        // A required addon that is installed but disabled is not missing; empty names are not names.
        EXPECT_EQ(question.message,
                  QStringLiteral("The addon being install requires addons that are not currently installed.\n"
                                 "These are the missing addons: Gone, Lost.\n"
                                 "You can continue with the install or choose to install it to the disabled folder "
                                 "for the the time being."));
        EXPECT_EQ(question.actionCaption, QStringLiteral("Install"));
        EXPECT_EQ(question.cancelCaption, QStringLiteral("Cancel"));
        EXPECT_EQ(question.alternateCaption, QStringLiteral("Install in Disabled"));
        const QString at = QString::fromLatin1(c.installedAt);
        // lastInstalled() is null exactly in the passes where nothing was installed, so a
        // cancelled question must not leave it naming a folder.
        EXPECT_EQ(manager->lastInstalled().isNull(), at.isEmpty());
        if (!at.isEmpty()) {
            EXPECT_EQ(readFile(at), QByteArray("## Dependencies: Gone, Sleeping, , Lost\n"));
        }
        // Counts the toc over all names, so an install into one folder that also left a copy in
        // the other would give 2 and fail.
        EXPECT_EQ(allNames().filter(QStringLiteral("New.toc")).size(), at.isEmpty() ? 0 : 1);
    }
}

TEST_F(AddonManagerActionsTest, ASameNamedAddonIsReplacedOnlyWhenTheUserSaysSo) {
    const QString source = makeSource(QStringLiteral("New"), {{QStringLiteral("New.toc"), "## Dependencies: Gone\n"},
                                                              {QStringLiteral("new.lua"), "new"}});
    struct Case {
        const char* description;
        bool oldInDisabled;
        // The answers in the order the questions are asked. For the addon folder that is replacing
        // first and the missing requirement second; for the disabled folder the replacing can be
        // asked only after that destination was chosen.
        QList<DialogButton> answers;
        const char* newAt;
        int oldInTrash;
    };
    // Agreeing to replace takes effect at once: in "Replace, then Cancel the install" the old
    // addon goes to the trash although the new one is then not installed, which leaves newAt empty
    // and oldInTrash at 1. Refusing to replace leaves both untouched.
    const Case cases[] = {
        {"Replace, then Install", false, {DialogButton::Action, DialogButton::Action}, "Interface\\AddOns", 1},
        {"Cancel the replacing", false, {DialogButton::Cancel}, "", 0},
        {"Replace, then Cancel the install", false, {DialogButton::Action, DialogButton::Cancel}, "", 1},
        {"Replace, then close the install question", false, {DialogButton::Action, DialogButton::Closed}, "", 1},
        {"Replace, then Install in Disabled",
         false,
         {DialogButton::Action, DialogButton::Alternate},
         "Interface\\DisabledAddOns",
         1},
        {"Install in Disabled, replacing there",
         true,
         {DialogButton::Alternate, DialogButton::Action},
         "Interface\\DisabledAddOns",
         1},
        {"Install in Disabled, keeping the one there", true, {DialogButton::Alternate, DialogButton::Cancel}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        QDir(game).removeRecursively();
        QDir(trash->filesPath()).removeRecursively();
        QDir().mkpath(trash->filesPath());
        env.makeGameFolder();
        addAddOn(c.oldInDisabled ? disabled : addOns, QStringLiteral("New"), QByteArray(), {QStringLiteral("old.lua")});
        open();
        env.prompter.dialogs.clear();
        for (const DialogButton answer : c.answers)
            env.prompter.setNextAnswer(answer);
        install(source);
        // As many dialogs as answers: no question came that the row did not foresee, and no queued
        // answer is left over to be taken by a later pass.
        ASSERT_EQ(env.prompter.dialogs.size(), c.answers.size());
        // With the old addon in the disabled folder, the first dialog is the one about the missing
        // requirement, so the question about replacing is at 1. Otherwise it is the first, at 0.
        const MessageDialogRequest& replace = env.prompter.dialogs.at(c.oldInDisabled ? 1 : 0);
        EXPECT_EQ(replace.message, c.oldInDisabled
                                       ? QStringLiteral("An Addon with the same name as the one you are installing "
                                                        "already Exists in the Disabled folder.\nDo You wish to "
                                                        "replace the currently installed one with the new one?")
                                       : QStringLiteral("An Addon with the same name as the one you are installing "
                                                        "already Exists.\nDo You wish to replace the currently "
                                                        "installed one with the new one?"));
        EXPECT_EQ(replace.actionCaption, QStringLiteral("Replace"));
        EXPECT_TRUE(replace.alternateCaption.isEmpty());
        EXPECT_EQ(replace.explanation, QStringLiteral("If you replace the old one it will be moved to the trash. "));
        const QString newAt = QString::fromLatin1(c.newAt);
        if (!newAt.isEmpty()) {
            EXPECT_EQ(readFile(newAt + QStringLiteral("\\New\\new.lua")), QByteArray("new"));
        }
        EXPECT_EQ(allNames().filter(QStringLiteral("new.lua")).size(), newAt.isEmpty() ? 0 : 1);
        EXPECT_EQ(trashed().size(), c.oldInTrash);
        for (const QString& name : trashed())
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^New0\\.\\d+$")).match(name).hasMatch())
                << name.toStdString();
        // Nothing of the old one is lost.
        EXPECT_EQ(allNames().filter(QStringLiteral("old.lua")).size(), 1);
        expectMirrored();
    }
}

TEST_F(AddonManagerActionsTest, ProtectionMarkersInTheChosenFolderAreRegistered) {
    useUnifiedProtection(true);
    // A file called just "nopatch" at the top of the chosen folder protects the whole addon. The
    // second marker, deeper inside, adds no entry of its own to the list.
    const QString whole = makeSource(QStringLiteral("Whole"),
                                     {{QStringLiteral("nopatch"), ""}, {QStringLiteral("Sub/x.lua.nopatch"), ""}});
    // Here nothing covers the addon as a whole. A marker named after a file protects that file,
    // "nopatch" inside Media protects Media, and the list file that comes along is not merged: its
    // entry "Other" must not appear in the game's list.
    const QString parts = makeSource(QStringLiteral("Parts"), {{QStringLiteral("Sub/x.lua"), "x"},
                                                               {QStringLiteral("Sub/x.lua.nopatch"), ""},
                                                               {QStringLiteral("Media/nopatch"), ""},
                                                               {QStringLiteral("NoPatch.nopatch"), "Other;\n"}});
    open();
    install(whole);
    install(parts);
    // Whole is recorded by name and the two parts by their paths, in the game's form with
    // backslashes. The first install's entry has to survive the second one.
    EXPECT_EQ(readFile(inAddOns(QStringLiteral("NoPatch.nopatch"))),
              QByteArray("Whole;\nInterface\\AddOns\\Parts\\Media;\nInterface\\AddOns\\Parts\\Sub\\x.lua;\n"));
    EXPECT_EQ(cell(QStringLiteral("Whole"), 4), QStringLiteral("Yes"));
    EXPECT_EQ(cell(QStringLiteral("Parts"), 4), QStringLiteral("No"));
}

TEST_F(AddonManagerActionsTest, AFolderInsideTheGamesAddonFoldersIsNotInstalled) {
    addAddOn(addOns, QStringLiteral("Here"), "## Title: Here\n");
    open();
    const QStringList before = allNames();
    // The choices cover both directions: an installed addon and an addon folder itself, and two
    // folders that contain the addon folders, Interface and the root. Copying a folder into itself
    // would have no end, so all are refused.
    for (const QString& chosen : {game + QStringLiteral("/Interface/AddOns/Here"), game + QStringLiteral("/Interface"),
                                  game + QStringLiteral("/Interface/DisabledAddOns"), QStringLiteral("/")}) {
        SCOPED_TRACE(chosen.toStdString());
        env.prompter.messages.clear();
        install(chosen);
        ASSERT_EQ(env.prompter.messages.size(), 1);
        EXPECT_TRUE(env.prompter.messages.first().startsWith(QStringLiteral("Could not install ") + chosen))
            << env.prompter.messages.first().toStdString();
        // The refusal comes before any question, and the names on the disk are the same as before,
        // so not even a part of a copy was made.
        EXPECT_TRUE(env.prompter.dialogs.isEmpty());
        EXPECT_EQ(allNames(), before);
    }
    // A cancelled chooser does nothing at all.
    env.prompter.messages.clear();
    // Called directly and without a folder set, unlike install(), which is what makes the chooser
    // come back empty.
    manager->Install_Action();
    EXPECT_TRUE(env.prompter.messages.isEmpty());
    EXPECT_EQ(allNames(), before);
}

// ---- Moves that fail -------------------------------------------------------------------------------------

TEST_F(AddonManagerActionsTest, ACopyIntoAFullDiskLeavesTheGameFolderAsItWas) {
    SmallFileSystem disk(env.root() + QStringLiteral("/disk"));
    // Mounting a small file system is not possible everywhere. The test is then skipped with the
    // reason and not failed.
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    // The trash is placed on the same small disk as the game, so moving an addon there stays a
    // rename within one file system and takes no room for a second copy.
    useGameFolder(disk.path() + QStringLiteral("/World of Warcraft"), disk.path() + QStringLiteral("/trash"));
    addAddOn(addOns, QStringLiteral("Big"), QByteArray(), {QStringLiteral("old.lua")});
    // The large file has 2 << 20 bytes, which is 2,097,152, and is more than the small disk takes.
    // The source itself lies outside that disk, so it can be written in full. The small files
    // around it show whether a partial copy is cleared away.
    const QString source = makeSource(QStringLiteral("Big"), {{QStringLiteral("a.lua"), "a"},
                                                              {QStringLiteral("large.blp"), QByteArray(2 << 20, 'x')},
                                                              {QStringLiteral("z.lua"), "z"}});
    open();
    const QStringList before = allNames();
    install(source); // "Replace" is the default
    ASSERT_EQ(env.prompter.messages.size(), 1);
    const QString message = env.prompter.messages.first();
    // The message gives the target in the game's form and the failing file by its full path, so
    // the user can see which file did not fit.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Could not install Big into Interface\\AddOns: Could not copy ") +
                                   source + QStringLiteral("/large.blp")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))) << message.toStdString();
    // Replacing was agreed to, yet the old addon must still be in its place and the trash
    // unchanged: a copy that fails may not cost the user the addon that was there.
    EXPECT_EQ(allNames(), before);
    EXPECT_EQ(readFile(inAddOns(QStringLiteral("Big\\old.lua"))), QByteArray("-- old.lua"));
    EXPECT_TRUE(manager->lastInstalled().isNull());
}

TEST_F(AddonManagerActionsTest, AMoveOnAReadOnlyDiskIsToldAndChangesNothing) {
    SmallFileSystem disk(env.root() + QStringLiteral("/disk"));
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    useGameFolder(disk.path() + QStringLiteral("/World of Warcraft"), disk.path() + QStringLiteral("/trash"));
    addAddOn(addOns, QStringLiteral("Stuck"), "## Title: Stuck\n");
    addAddOn(disabled, QStringLiteral("Asleep"));
    // Everything is laid out before this step, as nothing can be written to the disk afterwards.
    // The window is opened after it and has to manage with reading alone.
    ASSERT_TRUE(disk.remountReadOnly());
    open();
    const QStringList before = allNames();
    check(QStringLiteral("Stuck"));
    manager->disableaddon_Action();
    check(QStringLiteral("Asleep"));
    // Stuck is still checked from the failed disabling, so this call handles two rows. A failure
    // at the first must not keep the second from being tried.
    manager->Remove_Action();
    EXPECT_EQ(allNames(), before);
    // One message for the failed disabling and one for each of the two addons that could not go to
    // the trash. The first ends with the system's own reason, the others with the one given by the
    // trash.
    ASSERT_EQ(env.prompter.messages.size(), 3);
    EXPECT_EQ(env.prompter.messages.at(0), QStringLiteral("Could not move Interface\\AddOns\\Stuck into "
                                                          "Interface\\DisabledAddOns: Read-only file system."));
    EXPECT_EQ(env.prompter.messages.at(1),
              QStringLiteral("Could not move Interface\\AddOns\\Stuck to the trash: the rename into the test trash "
                             "failed."));
    EXPECT_EQ(env.prompter.messages.at(2),
              QStringLiteral("Could not move Interface\\DisabledAddOns\\Asleep to the trash: the rename into the "
                             "test trash failed."));
    EXPECT_EQ(cell(QStringLiteral("Stuck"), 5), QStringLiteral("No"));
}

TEST_F(AddonManagerActionsTest, WhenTheTrashRefusesEverythingKeepsItsName) {
    addAddOn(addOns, QStringLiteral("Keep"), QByteArray(), {QStringLiteral("k.lua")});
    const QString source =
        makeSource(QStringLiteral("Keep"), {{QStringLiteral("Keep.toc"), "## Dependencies: Gone\n"}});
    // Makes every move into the trash fail, which lets the test reach the same state by two ways:
    // by uninstalling and by replacing.
    trash->failMoves = true;
    open();
    const QStringList before = allNames();
    check(QStringLiteral("Keep"));
    manager->Remove_Action();
    // Replace, then Cancel: the old one should go to the trash, which refuses it: it keeps its name.
    env.prompter.setNextAnswer(DialogButton::Action);
    env.prompter.setNextAnswer(DialogButton::Cancel);
    install(source);
    // Compared after both attempts: an addon renamed in preparation for the trash and not renamed
    // back would show here.
    EXPECT_EQ(allNames(), before);
    const QString refused =
        QStringLiteral("Could not move Interface\\AddOns\\Keep to the trash: the test trash refuses every move.");
    // The same text twice, once from uninstalling and once from replacing, and under the addon's
    // real name, not a drawn one.
    EXPECT_EQ(env.prompter.messages, (QStringList{refused, refused}));
}

// ---- Names of any shape ----------------------------------------------------------------------------------

TEST_F(AddonManagerActionsTest, FolderNamesOfAnyShapeStayInsideTheInterfaceFolderOrGoToTheTrash) {
    useUnifiedProtection(true);
    const QStringList names = {
        QStringLiteral("with space"),  QStringLiteral("Ünïcödé 名前"), QStringLiteral("Foo"),   QStringLiteral("foo"),
        QStringLiteral("back\\slash"), QStringLiteral("semi;colon"),   QStringLiteral("-dash"), QStringLiteral("Both")};
    for (const QString& name : names) {
        // Written by hand: a backslash is a part of a name here, not a separator.
        const QString folder = game + QStringLiteral("/Interface/AddOns/") + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& file : {name + QStringLiteral(".toc"), QStringLiteral("f.lua")}) {
            QFile out(folder + u'/' + file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
    }
    addAddOn(disabled, QStringLiteral("Both"), QByteArray(), {QStringLiteral("g.lua")});
    // A plain file takes the name that "with space" would need in the disabled folder, so the
    // moves below also meet a target that cannot be replaced like an addon.
    writeFile(inDisabled(QStringLiteral("with space")), "a file where a folder is");
    // Every file's contents are its own path, so the check below sees anything lost or copied twice.
    QDirIterator it(game + QStringLiteral("/Interface"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(file.fileName().toUtf8());
    }
    const QStringList contents = allContents();
    const QStringList outsideBefore = QDir(env.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    open();
    // Eight names give eight rows: Both lies in two folders but shares one row, and the plain file
    // in the disabled folder adds none.
    ASSERT_EQ(manager->rows().rowCount(), names.size()); // "Foo" and "foo" are two addons

    // The row count is read anew in each turn, so rows that appear through expanding are visited
    // and expanded as well, down to the deepest folder.
    const auto everything = [this] {
        manager->checkall_Action();
        for (qint32 r = 0; r < manager->rows().rowCount(); ++r)
            manager->addonlist_ExpandRow(r);
    };
    everything();
    manager->disableaddon_Action();
    manager->enableall_Action();
    manager->disableall_Action();
    everything();
    manager->protection_Action();
    manager->unprotect_Action();
    for (qint32 r = 0; r < manager->rows().rowCount(); ++r)
        manager->addonlist_CellClick(r, 5);
    everything();
    env.prompter.setNextAnswer(DialogButton::Cancel); // "Remove AddOn" for the one in both folders
    manager->Remove_Action();
    // The snapshot covers both addon folders and the trash, so an addon may end up in any of them.
    // A file that was lost, doubled or overwritten by another changes the list, since each one
    // holds its own path.
    EXPECT_EQ(allContents(), contents);
    EXPECT_EQ(QDir(env.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outsideBefore);
    // Names with a backslash or a leading dash must not be taken for paths or options: anything
    // that escaped would lie beside Interface here, or beside the game folder in the check before.
    EXPECT_EQ(QDir(game).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Interface")});
    expectMirrored();
}

// ---- The main window -------------------------------------------------------------------------------------

TEST_F(AddonManagerActionsTest, WhileAnotherInstanceHoldsTheGameFolderNoActionChangesIt) {
    useUnifiedProtection(true);
    addAddOn(addOns, QStringLiteral("A"), "## Title: A\n", {QStringLiteral("a.lua")});
    // An addon in both folders is the case where disabling by the cell would also move something
    // to the trash, so it belongs among the rows that have to stay put.
    addAddOn(addOns, QStringLiteral("Twice"));
    addAddOn(disabled, QStringLiteral("Twice"));
    addAddOn(disabled, QStringLiteral("B"));
    const QString source = makeSource(QStringLiteral("New"), {{QStringLiteral("New.toc"), "## Title: New\n"}});
    open();
    const QStringList names = allNames();
    const QStringList contents = allContents();
    const QByteArray protection = readFile(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"));
    // Every button with every row checked, then the two cells and Install.
    using Action = void (AddonManagerWin::*)();
    // The steps are kept as functions and run later, after the lock is held. They share the type
    // of the plain actions, so the nine buttons can be walked in one loop through member pointers.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"buttons",
         [&] {
             for (const Action action : {&AddonManagerWin::disableaddon_Action, &AddonManagerWin::enableaddon_Action,
                                         &AddonManagerWin::protection_Action, &AddonManagerWin::unprotect_Action,
                                         &AddonManagerWin::Remove_Action, &AddonManagerWin::enableall_Action,
                                         &AddonManagerWin::disableall_Action, &AddonManagerWin::Protectall_Action,
                                         &AddonManagerWin::UnprotectAll_Action}) {
                 // All rows are checked before each action, so that one that works on the
                 // selection has something to refuse, whatever the action before it did to the
                 // checks.
                 manager->checkall_Action();
                 (manager.get()->*action)();
             }
         }},
        {"Disabled cell",
         [&] {
             clickCell(QStringLiteral("A"), 5);
         }},
        {"Protected cell",
         [&] {
             clickCell(QStringLiteral("A"), 4);
         }},
        {"Install AddOn",
         [&] {
             install(source);
         }},
    };
    // A second lock object stands in for the other instance. The window was opened before it is
    // taken, so it is the actions that have to notice the lock, not the opening.
    GameFolderLock other(LumoraContext::current().platform);
    ASSERT_EQ(other.tryLock(FileItem::fromPath(game), QStringLiteral("updating")), GameFolderLock::Result::Locked);
    for (const auto& [what, run] : cases) {
        SCOPED_TRACE(what);
        env.prompter.dialogs.clear();
        run();
        // Only stop messages naming the holder, and no question: the actions do nothing at all.
        ASSERT_FALSE(env.prompter.dialogs.isEmpty());
        // Every dialog is looked at, not just the first, because the run over the buttons gives
        // several. A question among them would mean that an action had gone on before it asked for
        // the lock.
        for (const MessageDialogRequest& dialog : env.prompter.dialogs) {
            EXPECT_EQ(dialog.icon, DialogIcon::Stop);
            // "updating" is the word given to tryLock() above, so the message repeats what the
            // holder said it was doing.
            EXPECT_TRUE(dialog.message.contains(QStringLiteral("updating since "))) << dialog.message.toStdString();
            EXPECT_TRUE(dialog.message.endsWith(QStringLiteral("Nothing was changed.")));
        }
        EXPECT_EQ(allNames(), names);
        EXPECT_EQ(allContents(), contents);
        EXPECT_EQ(readFile(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch")), protection);
        EXPECT_TRUE(trashed().isEmpty());
    }

    // Once the other instance has let go, the same action goes ahead.
    other.unlock();
    env.prompter.dialogs.clear();
    // The same click that was refused in the loop now moves A, which shows that it was the lock
    // that held it back and that a refusal leaves the window usable.
    clickCell(QStringLiteral("A"), 5);
    EXPECT_TRUE(exists(inDisabled(QStringLiteral("A\\a.lua"))));
}

TEST_F(AddonManagerActionsTest, ManageAddOnsOpensTheWindowAndComesBackToIdle) {
    addAddOn(addOns, QStringLiteral("Alpha"));
    FakeLumoraMainView mainView;
    WindowContext context;
    // The preferences are loaded by a function that does nothing, so the main window in this test
    // does not depend on any that are stored.
    context.loadPreferences = [](LumoraPreferences&) {
    };
    LumoraMain main(mainView, views, context);
    main.MainState = 1;
    ScriptedAddonManagerView* shown = nullptr;
    // Starts with a value that no check below expects. If the window were never shown, the
    // function that records the states would not run and the comparison with 11 would fail.
    qint32 stateWhileShown = -1;
    qint32 programStateWhileShown = -1;
    QStringList rowsWhileShown;
    views.addonManager = [&] {
        auto created = std::make_unique<ScriptedAddonManagerView>();
        shown = created.get();
        // The states have to be recorded from within, while the window is up: by the time
        // addonmanager_Action() returns they are back to 1 and 0. The rows are read here too, from
        // what the view has been given.
        created->whileShown = [&] {
            stateWhileShown = main.MainState;
            programStateWhileShown = LumoraContext::current().programState;
            for (const AddonManagerList::Row& r : shown->mirror)
                rowsWhileShown.append(r.cells.at(0));
        };
        return created;
    };
    main.addonmanager_Action();
    // Shows that the factory was used. The view belongs to whoever received it from the factory
    // and may be gone by now, so the pointer is compared and not followed.
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(stateWhileShown, 11);
    EXPECT_EQ(programStateWhileShown, 4);
    EXPECT_EQ(rowsWhileShown, QStringList{QStringLiteral("Alpha")});
    EXPECT_EQ(main.MainState, 1);
    EXPECT_EQ(LumoraContext::current().programState, 0);
}

} // namespace
