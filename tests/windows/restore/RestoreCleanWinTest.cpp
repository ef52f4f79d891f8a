// The restore of cleaned addons through scripted views: the tree of "Cleaned Addons", the rules of its
// three check-box columns, the restore with each answer of the replace prompt into both addon folders,
// the protection of restored items, and restores that cannot move an item.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQueue>

#include "addons/Cleaning.h"
#include "addons/UnifiedNoPatch.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "platform/GameFolderLock.h"
#include "support/FolderTrash.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/UpdateFlowSupport.h"
#include "windows/FakeViews.h"
#include "windows/ProgramWindows.h"
#include "windows/restore/RestoreCleanWin.h"
#include "windows/restore/RestoreReplaceWin.h"

using UpdateFlowSupport::filesBelow;

namespace {

const QString kCompleted = QStringLiteral("Restore has been completed");
const QString kCanceled = QStringLiteral("Restore has been canceled");

// How the user leaves the replace prompt.
enum class Answer { Replace, Skip, Cancel, ReplaceAll, Closed };

// Holds a game folder, a trash of its own and one restore window at a time. Replace prompts are
// answered from a queue filled before the restore, and what they showed is recorded for the checks
// afterwards.
class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.makeGameFolder();
        // Called for a prompt's view; each one gets the same hook, which runs inside runModal()
        // while the restore is waiting for the answer.
        views.restoreReplace = [this] {
            auto prompt = std::make_unique<FakeRestoreReplaceView>();
            prompt->duringModal = [this](FakeRestoreReplaceView& p) {
                prompts.append(p.message);
                statesInPrompt.append(LumoraContext::current().programState);
                // With the queue empty the prompt is closed unanswered. A prompt nobody expected
                // thus cancels the restore instead of blocking the test, and shows up in the
                // recorded messages.
                const Answer answer = answers.isEmpty() ? Answer::Closed : answers.dequeue();
                switch (answer) {
                case Answer::Replace:
                    p.logic->replace_Action();
                    break;
                case Answer::Skip:
                    p.logic->skip_Action();
                    break;
                case Answer::Cancel:
                    p.logic->cancel_Action();
                    break;
                // Two steps, as for the user: the box is ticked first, then Replace is pressed for
                // the item in question.
                case Answer::ReplaceAll:
                    p.logic->replaceall_Action(true);
                    p.logic->replace_Action();
                    break;
                // Nothing is called here, so the view is still open when the hook returns and
                // runModal() closes it.
                case Answer::Closed:
                    break; // Escape or the close box
                }
            };
            return prompt;
        };
    }

    QString cleanedPath() const { return env.gamePath() + QStringLiteral("/Interface/Cleaned Addons"); }
    void clean(const QString& name, const QByteArray& contents) {
        env.writeGameFile(QStringLiteral("Interface\\Cleaned Addons\\") + name, contents);
    }
    void install(const QString& name, const QByteArray& contents) {
        env.writeGameFile(QStringLiteral("Interface\\") + name, contents);
    }
    // A file that is not there reads as empty, which the tests use to show that an item was not
    // restored.
    QByteArray game(const QString& name) const { return env.readGameFile(QStringLiteral("Interface\\") + name); }
    bool inGame(const QString& name) const { return env.gameFileExists(QStringLiteral("Interface\\") + name); }

    // Drops the old window before its view, since the window works on a reference to it. Calls
    // Open() and not ShowModal(), so a test can act on the rows step by step between the calls.
    bool open() {
        window.reset();
        view = std::make_unique<FakeRestoreCleanView>();
        window = std::make_unique<RestoreCleanWin>(*view, views);
        return window->Open();
    }
    // The view mirrors the logic row for row.
    void expectMirrored() const { EXPECT_EQ(view->rows, window->rows()); }
    // Rows below an opened or closed folder shift, so tests look a row up again for each action
    // instead of keeping its number. A missing text fails the test.
    qint32 row(const char* text, qint32 from = 0) const {
        const qint32 found = view->rowOf(QString::fromLatin1(text), from);
        EXPECT_GE(found, 0) << text;
        return found;
    }
    QStringList texts() const {
        QStringList result;
        for (const RestoreRow& r : view->rows)
            result.append(r.text);
        return result;
    }
    QString lastMessage() const { return env.prompter.messages.isEmpty() ? QString() : env.prompter.messages.last(); }

    TestEnvironment env;
    // Initialized from env, so it has to be declared after it.
    FolderTrash trash{env.root() + QStringLiteral("/trash")};
    FakeViewFactory views;
    std::unique_ptr<FakeRestoreCleanView> view;
    // Declared after the view and the factory it refers to, so it is destroyed before them.
    std::unique_ptr<RestoreCleanWin> window;
    QQueue<Answer> answers;
    QStringList prompts;
    QList<qint32> statesInPrompt;
};

// ---- The tree --------------------------------------------------------------------------------------------

TEST_F(RestoreTest, TheTreeListsBothFoldersSideBySideSortedAndWithoutHiddenItems) {
    clean(QStringLiteral("AddOns\\Zed\\Zed.toc"), "z");
    clean(QStringLiteral("AddOns\\alpha\\alpha.toc"), "a");
    // Names with a leading dot are to be left out at each depth: a folder inside an addon, a file
    // among the addons and a folder beside the two addon folders.
    clean(QStringLiteral("AddOns\\alpha\\.svn\\entries"), "hidden");
    clean(QStringLiteral("AddOns\\.DS_Store"), "hidden");
    clean(QStringLiteral("DisabledAddOns\\Mid\\Mid.toc"), "m");
    clean(QStringLiteral("DisabledAddOns\\Zed\\Zed.toc"), "z2");
    clean(QStringLiteral(".Trashes\\Old\\Old.toc"), "hidden");
    ASSERT_TRUE(open());
    // The window claims the program state while it is open and gives it back as 0 when it closes.
    EXPECT_EQ(LumoraContext::current().programState, 3);
    EXPECT_TRUE(ProgramWindows::isOpen(RestoreCleanWin::kProgramState));
    expectMirrored();
    // Both folders are merged into one list sorted without regard to case; by character code
    // "alpha" would come last. The two Zed stay separate rows, the one from AddOns first.
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("alpha"), QStringLiteral("Mid"), QStringLiteral("Zed"),
                                    QStringLiteral("Zed")}));
    // Item numbers locate the records whatever the sort did; RD starts ticked for what was disabled.
    const std::tuple<const char*, const char*, bool> expected[] = {
        {"alpha", "0", false}, {"Mid", "2", true}, {"Zed", "1", false}, {"Zed", "3", true}};
    for (qint32 i = 0; i < 4; ++i) {
        const auto& [text, number, disabled] = expected[i];
        const RestoreRow& r = view->rows.at(i);
        EXPECT_EQ(r.text, QString::fromLatin1(text));
        EXPECT_EQ(r.itemNumber, QString::fromLatin1(number));
        EXPECT_TRUE(r.hasBox1);
        EXPECT_EQ(r.check1, disabled);
        EXPECT_EQ(r.depth, 0);
        EXPECT_EQ(r.parentOffset, 0);
        EXPECT_TRUE(r.folder);
        EXPECT_EQ(window->GetAddOnFile(r.itemNumber)->name, QString::fromLatin1(text));
    }
    // Adds a single row, since the .svn folder of alpha is not listed: four addons and alpha.toc
    // make five.
    view->expand(0);
    expectMirrored();
    ASSERT_EQ(view->rows.size(), 5);
    const RestoreRow& toc = view->rows.at(1);
    EXPECT_EQ(toc.text, QStringLiteral("alpha.toc"));
    EXPECT_EQ(toc.itemNumber, QStringLiteral("0,0"));
    EXPECT_EQ(toc.depth, 1);
    // Counts the rows up to the parent: alpha.toc lies directly below alpha, hence 1. A row at the
    // top has 0.
    EXPECT_EQ(toc.parentOffset, 1);
    // The RD box exists on addon rows alone; what lies inside follows its addon.
    EXPECT_FALSE(toc.hasBox1);
    EXPECT_FALSE(toc.folder);
    // Lookup must answer null for a number that is empty, past the end, negative or no number at
    // all, for a child that alpha does not have ("0,5") and for something below a file ("0,0,0").
    for (const char* bad : {"", "9", "-1", "0,5", "0,0,0", "x"})
        EXPECT_EQ(window->GetAddOnFile(QString::fromLatin1(bad)), nullptr) << bad;

    window->cancel_Action();
    EXPECT_EQ(view->closes, 1);
    EXPECT_EQ(LumoraContext::current().programState, 0);
    EXPECT_TRUE(QFile::exists(cleanedPath() + QStringLiteral("/AddOns/Zed/Zed.toc")));
}

TEST_F(RestoreTest, WithoutACleanedFolderTheWindowIsNotShown) {
    // A state other than 0 is set beforehand to show that a window which finds nothing to restore
    // leaves it as it was.
    LumoraContext::current().programState = 2;
    window.reset();
    view = std::make_unique<FakeRestoreCleanView>();
    window = std::make_unique<RestoreCleanWin>(*view, views);
    // ShowModal() is called here instead of the open() helper, because the point is whether the
    // view gets shown.
    window->ShowModal();
    EXPECT_EQ(view->shows, 0);
    EXPECT_EQ(LumoraContext::current().programState, 2);
}

TEST_F(RestoreTest, TheBoxesOfARowCarryOverItsOwnSubtreeAndUntickingClearsItsAncestors) {
    for (const char* name : {"X\\X.toc", "X\\Sub\\a.lua", "X\\Sub\\b.lua", "Y\\Y.toc"})
        clean(QStringLiteral("AddOns\\") + QString::fromLatin1(name), "x");
    ASSERT_TRUE(open());
    view->expand(row("X"));
    view->expand(row("Sub"));
    expectMirrored();
    // Folders come before files, so Sub and its contents stand above X.toc. The mark strings below
    // follow this order: X, Sub, a.lua, b.lua, X.toc, Y.
    ASSERT_EQ(texts(), (QStringList{QStringLiteral("X"), QStringLiteral("Sub"), QStringLiteral("a.lua"),
                                    QStringLiteral("b.lua"), QStringLiteral("X.toc"), QStringLiteral("Y")}));
    EXPECT_EQ(view->rows.at(row("a.lua")).parentOffset, 1);
    // X.toc is row 4 and its parent X row 0. The opened contents of Sub lie between them and count
    // as well, so opening or closing Sub changes this offset.
    EXPECT_EQ(view->rows.at(row("X.toc")).parentOffset, 4);

    // One character for each visible row, from column 0 or otherwise from the NU column. RD is not
    // covered, since only addon rows have that box.
    const auto checks = [this](qint32 column) {
        QString marks;
        for (const RestoreRow& r : view->rows)
            marks += (column == 0 ? r.check0 : r.check2) ? u'x' : u'.';
        return marks;
    };
    for (const qint32 column : {RestoreCleanWin::columnAddOn, RestoreCleanWin::columnNU}) {
        SCOPED_TRACE(column);
        // A sub-folder's box takes its own contents along, not the rest of its addon.
        view->tick(row("Sub"), column, true);
        EXPECT_EQ(checks(column), QStringLiteral(".xxx.."));
        // Unticking a.lua also unticks Sub, which no longer stands for all of its contents, while
        // b.lua keeps its tick: ".xxx.." becomes "...x..".
        view->tick(row("a.lua"), column, false);
        EXPECT_EQ(checks(column), QStringLiteral("...x.."));
        // Takes the whole subtree of X, rows 0 to 4, through both levels; Y is another addon and
        // stays as it is.
        view->tick(row("X"), column, true);
        EXPECT_EQ(checks(column), QStringLiteral("xxxxx."));
        view->tick(row("X"), column, false);
        EXPECT_EQ(checks(column), QStringLiteral("......"));
        // Ticking does not travel upwards: b.lua ends up ticked in both columns while X and Sub
        // stay clear. The record checks after the loop build on this.
        view->tick(row("b.lua"), column, true);
        expectMirrored();
    }
    // The records follow the boxes.
    const RestoreFilePtr b = window->GetAddOnFile(view->rows.at(row("b.lua")).itemNumber);
    EXPECT_TRUE(b->Install);
    EXPECT_TRUE(b->nopatch);
    EXPECT_FALSE(window->GetAddOnFile(QStringLiteral("0"))->Install);

    // Check All leaves the rows whose NU box is ticked.
    view->tick(row("b.lua"), RestoreCleanWin::columnAddOn, false);
    // At this point b.lua is the one row with NU ticked, so it alone is passed over, although X
    // and Sub above it are ticked.
    window->PushButton3_Action();
    EXPECT_EQ(checks(0), QStringLiteral("xxx.xx"));
    expectMirrored();

    // Closed and opened again, a row shows what its record holds; what a ticked row shows below it holds.
    view->collapse(row("X"));
    // Closing X takes away the rows of the opened Sub too, so just the two addons are left.
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    // X is closed, so there are no child rows to tick. The new state has to reach the records
    // below it, from which the rows are built when X is opened again.
    view->tick(row("X"), RestoreCleanWin::columnNU, true);
    view->expand(row("X"));
    expectMirrored();
    // Four marks and not six, because Sub comes back closed: X, Sub, X.toc, Y.
    EXPECT_EQ(checks(0), QStringLiteral("xxxx"));
    EXPECT_EQ(checks(2), QStringLiteral("xxx."));
    EXPECT_TRUE(window->GetAddOnFile(view->rows.at(row("X.toc")).itemNumber)->nopatch);
}

// ---- Restoring -------------------------------------------------------------------------------------------

TEST_F(RestoreTest, EachAnswerOfTheReplacePromptIntoEitherAddonFolder) {
    struct Case {
        // Names the case in the trace; what the prompts are answered with comes from script.
        Answer answer;
        QList<Answer> script;
        int prompts;
        bool replaced; // W and X, which collide with installed ones
        bool yRestored;
        QString message;
    };
    // W and X collide, Y does not. Replace and Skip settle one item each and so need two prompts.
    // Replace All, Cancel and closing settle the matter at the first, and the last two also keep Y
    // from being restored.
    const Case cases[] = {
        {Answer::Replace, {Answer::Replace, Answer::Replace}, 2, true, true, kCompleted},
        {Answer::Skip, {Answer::Skip, Answer::Skip}, 2, false, true, kCompleted},
        {Answer::Cancel, {Answer::Cancel}, 1, false, false, kCanceled},
        {Answer::ReplaceAll, {Answer::ReplaceAll}, 1, true, true, kCompleted},
        {Answer::Closed, {Answer::Closed}, 1, false, false, kCanceled},
    };
    for (const QString& folder : {QStringLiteral("AddOns"), QStringLiteral("DisabledAddOns")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((folder + QStringLiteral(" answer %1").arg(static_cast<int>(c.answer))).toStdString());
            // Ten passes share one game folder and one trash, so what the last one restored or
            // trashed has to go first, or it would count as a collision or a trashed item here.
            QDir(cleanedPath()).removeRecursively();
            QDir(trash.filesPath()).removeRecursively();
            // The removal above took the folder itself along, so it is made again.
            QDir().mkpath(trash.filesPath());
            for (const char* addon : {"W", "X", "Y"}) {
                QDir(env.gamePath() + QStringLiteral("/Interface/") + folder + u'/' + QString::fromLatin1(addon))
                    .removeRecursively();
                clean(folder + QStringLiteral("\\%1\\%1.lua").arg(QString::fromLatin1(addon)), "cleaned");
            }
            install(folder + QStringLiteral("\\W\\W.lua"), "installed");
            install(folder + QStringLiteral("\\X\\X.lua"), "installed");
            // Has no counterpart in the cleaned X. If it is gone after a replace, the folder was
            // exchanged as a whole and not merged file by file.
            install(folder + QStringLiteral("\\X\\Only.lua"), "installed");
            answers.clear();
            for (const Answer answer : c.script)
                answers.enqueue(answer);
            prompts.clear();
            statesInPrompt.clear();
            env.prompter.messages.clear();

            ASSERT_TRUE(open());
            window->PushButton3_Action();
            // Runs the entire restore, prompts included, and closes the window before it returns.
            window->restore_Action();
            EXPECT_EQ(view->closes, 1);
            EXPECT_EQ(LumoraContext::current().programState, 0);
            EXPECT_EQ(lastMessage(), c.message);
            EXPECT_EQ(prompts.size(), c.prompts);
            // Items are taken in the order of the list, so W is asked about before X.
            EXPECT_EQ(prompts.first(), QStringLiteral("Do you wish to restore 'W' over the existing one?"));
            // The prompt has a program state of its own while it is up; after the restore the
            // state is back at 0.
            EXPECT_EQ(statesInPrompt.first(), 8);

            const QByteArray installedNow = c.replaced ? "cleaned" : "installed";
            EXPECT_EQ(game(folder + QStringLiteral("\\W\\W.lua")), installedNow);
            EXPECT_EQ(game(folder + QStringLiteral("\\X\\X.lua")), installedNow);
            // A replaced item is in the trash, whole and with its place recorded, never deleted.
            EXPECT_EQ(inGame(folder + QStringLiteral("\\X\\Only.lua")), !c.replaced);
            EXPECT_EQ(trash.trashedNames(),
                      c.replaced ? (QStringList{QStringLiteral("W"), QStringLiteral("X")}) : QStringList());
            if (c.replaced) {
                EXPECT_TRUE(QFile::exists(trash.filesPath() + QStringLiteral("/X/Only.lua")));
                // The trash must know where the item came from, so that it can be put back there.
                EXPECT_EQ(trash.originalPath(QStringLiteral("X")),
                          env.gamePath() + QStringLiteral("/Interface/") + folder + QStringLiteral("/X"));
            }
            // A restore moves the item, so the cleaned copy is gone exactly when the installed one
            // was replaced.
            EXPECT_EQ(QFile::exists(cleanedPath() + u'/' + folder + QStringLiteral("/X/X.lua")), !c.replaced);
            EXPECT_EQ(game(folder + QStringLiteral("\\Y\\Y.lua")), c.yRestored ? QByteArray("cleaned") : QByteArray());
            EXPECT_EQ(QFile::exists(cleanedPath() + u'/' + folder + QStringLiteral("/Y")), !c.yRestored);
            // Nothing half-moved is left anywhere.
            for (const QString& name : filesBelow(env.gamePath()).keys())
                EXPECT_FALSE(name.contains(QStringLiteral(".restoring-"))) << name.toStdString();
        }
    }
}

TEST_F(RestoreTest, WhileAnotherInstanceHoldsTheGameFolderNothingIsRestoredAndTheWindowStaysOpen) {
    clean(QStringLiteral("AddOns\\Y\\Y.lua"), "cleaned");
    ASSERT_TRUE(open());
    window->PushButton3_Action();
    {
        // Stands for the other instance until the end of this block, where the lock is released.
        GameFolderLock other(LumoraContext::current().platform);
        ASSERT_EQ(other.tryLock(env.game(), QStringLiteral("updating")), GameFolderLock::Result::Locked);
        window->restore_Action();
        EXPECT_EQ(view->closes, 0);
        EXPECT_FALSE(inGame(QStringLiteral("AddOns\\Y")));
        EXPECT_TRUE(QFile::exists(cleanedPath() + QStringLiteral("/AddOns/Y/Y.lua")));
        // Neither the message of a completed nor that of a canceled restore may appear; the
        // refusal is told in a dialog instead.
        EXPECT_TRUE(env.prompter.messages.isEmpty()) << env.prompter.messages.join(u'|').toStdString();
        ASSERT_EQ(env.prompter.dialogs.size(), 1);
        const QString told = env.prompter.dialogs.first().message;
        // The lock is held by the test's own process, so its process number is the one expected.
        // The text goes on with a changing time, which is why just its start and its end are
        // compared.
        EXPECT_TRUE(told.startsWith(
            QStringLiteral("The game folder \"%1\" is in use by another Lumora Patcher (process %2, updating since ")
                .arg(env.gamePath())
                .arg(QCoreApplication::applicationPid())))
            << told.toStdString();
        EXPECT_TRUE(told.endsWith(QStringLiteral("Nothing was restored."))) << told.toStdString();
    }
    // Started again once the folder is free, it restores.
    window->restore_Action();
    EXPECT_EQ(view->closes, 1);
    EXPECT_EQ(lastMessage(), kCompleted);
    EXPECT_EQ(game(QStringLiteral("AddOns\\Y\\Y.lua")), QByteArray("cleaned"));
}

TEST_F(RestoreTest, RDDecidesTheFolderOfAnAddonAndOfEverythingInsideIt) {
    clean(QStringLiteral("DisabledAddOns\\Q\\Q.toc"), "q");
    clean(QStringLiteral("DisabledAddOns\\R\\R.toc"), "r");
    clean(QStringLiteral("DisabledAddOns\\R\\notes.txt"), "notes");
    clean(QStringLiteral("AddOns\\Z\\Z.toc"), "enabled z");
    clean(QStringLiteral("DisabledAddOns\\Z\\Z.toc"), "disabled z");
    ASSERT_TRUE(open());
    // Q back into the enabled folder; only one file of R, whose RD box also says the enabled folder.
    view->tick(row("Q"), RestoreCleanWin::columnRD, false);
    view->tick(row("Q"), RestoreCleanWin::columnAddOn, true);
    // RD is changed on the addon's row, while further down a file inside it is chosen. The file
    // has no RD box and takes its target folder from the addon.
    view->tick(row("R"), RestoreCleanWin::columnRD, false);
    view->expand(row("R"));
    view->tick(row("notes.txt"), RestoreCleanWin::columnAddOn, true);
    // The two Z, one from each folder, each back where it was.
    view->tick(row("Z"), RestoreCleanWin::columnAddOn, true);
    // The search starts one row below the first Z and so finds the second.
    view->tick(row("Z", row("Z") + 1), RestoreCleanWin::columnAddOn, true);
    window->restore_Action();
    // Neither Z meets an installed one, since each goes to a different folder, so there is nothing
    // to ask.
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_EQ(lastMessage(), kCompleted);
    EXPECT_EQ(game(QStringLiteral("AddOns\\Q\\Q.toc")), "q");
    EXPECT_FALSE(inGame(QStringLiteral("DisabledAddOns\\Q")));
    EXPECT_EQ(game(QStringLiteral("AddOns\\R\\notes.txt")), "notes");
    EXPECT_FALSE(inGame(QStringLiteral("AddOns\\R\\R.toc")));
    // R.toc was not ticked and stays in the cleaned folder under the name of the folder it came
    // from, whatever RD says now.
    EXPECT_TRUE(QFile::exists(cleanedPath() + QStringLiteral("/DisabledAddOns/R/R.toc")));
    EXPECT_EQ(game(QStringLiteral("AddOns\\Z\\Z.toc")), "enabled z");
    EXPECT_EQ(game(QStringLiteral("DisabledAddOns\\Z\\Z.toc")), "disabled z");
}

TEST_F(RestoreTest, NUProtectsWhatIsRestoredInEitherFormAndUntickedItLosesItsProtection) {
    // Runs once with the protection kept in one registry ("1") and once with a marker file for
    // each addon ("0").
    for (const char* form : {"1", "0"}) {
        SCOPED_TRACE(form);
        const bool unified = QByteArray(form) == "1";
        env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QString::fromLatin1(form));
        // Clears the addons and markers of the first form, which would otherwise be found again in
        // the second.
        QDir(env.gamePath() + QStringLiteral("/Interface")).removeRecursively();
        env.makeGameFolder();
        clean(QStringLiteral("DisabledAddOns\\X\\X.toc"), "x");
        clean(QStringLiteral("DisabledAddOns\\D\\D.toc"), "d");
        clean(QStringLiteral("AddOns\\P\\P.toc"), "p");
        // P is protected now and is restored without NU.
        if (unified) {
            UnifiedNoPatch registry(LumoraContext::current());
            // The existing entries are read first and the result saved, because an entry that is
            // merely added exists in this object alone.
            registry.OpenFile();
            registry.AddAddOn(QStringLiteral("Interface\\AddOns\\P"), {});
            registry.SaveAddOns();
        } else {
            // The marker is an empty file beside the addon's folder; its name carries the
            // protection.
            install(QStringLiteral("AddOns\\P.nopatch"), "");
        }
        ASSERT_TRUE(open());
        // X goes into the enabled folder, D stays disabled; both never updated.
        view->tick(row("X"), RestoreCleanWin::columnRD, false);
        view->tick(row("X"), RestoreCleanWin::columnNU, true);
        view->tick(row("X"), RestoreCleanWin::columnAddOn, true);
        view->tick(row("D"), RestoreCleanWin::columnNU, true);
        view->tick(row("D"), RestoreCleanWin::columnAddOn, true);
        view->tick(row("P"), RestoreCleanWin::columnAddOn, true);
        window->restore_Action();
        ASSERT_TRUE(inGame(QStringLiteral("AddOns\\X\\X.toc")));
        ASSERT_TRUE(inGame(QStringLiteral("DisabledAddOns\\D\\D.toc")));
        // A fresh registry read after the restore, so the checks see what was stored.
        UnifiedNoPatch registry(LumoraContext::current());
        registry.OpenFile();
        const auto item = [this](const char* name) {
            return FileItem::fromPath(env.gamePath() + QStringLiteral("/Interface/") + QString::fromLatin1(name));
        };
        // Asked for a file inside X, although the addon was ticked as a whole: the protection of
        // an addon covers what lies in it.
        EXPECT_TRUE(registry.IsProtected(QStringLiteral("Interface\\AddOns\\X\\X.toc"), item("AddOns/X/X.toc")));
        EXPECT_FALSE(registry.IsProtected(QStringLiteral("Interface\\AddOns\\P\\P.toc"), item("AddOns/P/P.toc")));
        if (unified) {
            EXPECT_TRUE(registry.IsProtected(QStringLiteral("Interface\\DisabledAddOns\\D\\D.toc"),
                                             item("DisabledAddOns/D/D.toc")));
            // Entries are kept under AddOns even for a disabled addon: D was restored to
            // DisabledAddOns, yet its key is Interface\AddOns\D, and the query above with the
            // other path still matches it. P has lost its entry.
            QStringList keys = registry.files->keys();
            // The order of the keys is not fixed, so they are sorted before the comparison.
            keys.sort();
            EXPECT_EQ(keys,
                      (QStringList{QStringLiteral("Interface\\AddOns\\D"), QStringLiteral("Interface\\AddOns\\X")}));
        } else {
            // A disabled addon's marker lies in the enabled folder.
            EXPECT_TRUE(inGame(QStringLiteral("AddOns\\X.nopatch")));
            EXPECT_TRUE(inGame(QStringLiteral("AddOns\\D.nopatch")));
            EXPECT_FALSE(inGame(QStringLiteral("AddOns\\P.nopatch")));
        }
    }
}

TEST_F(RestoreTest, WithKeepCleanOnTheRestoreSaysWhatTheNextUpdateWouldCleanAgainAndOffersToProtectIt) {
    const QString kMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    struct Case {
        const char* why;
        const char* keepClean;
        std::optional<DialogButton> answer; // none: no question is asked
        bool onlyAFileOfF;                  // F's row open and only its .toc ticked
        bool restored;
        bool protectedAfter;
    };
    // Action protects and restores, Alternate restores without protecting, and Cancel and closing
    // both leave all as it was. With KeepClean at "0" the next update takes nothing out, so no
    // question is asked.
    const Case cases[] = {
        {"protect", "1", DialogButton::Action, false, true, true},
        {"protect an addon of which one file comes back", "1", DialogButton::Action, true, true, true},
        {"restore unprotected", "1", DialogButton::Alternate, false, true, false},
        {"cancel", "1", DialogButton::Cancel, false, false, false},
        {"Escape or the close box", "1", DialogButton::Closed, false, false, false},
        {"not kept clean", "0", std::nullopt, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QDir(env.gamePath() + QStringLiteral("/Interface")).removeRecursively();
        env.makeGameFolder();
        env.prompter.dialogs.clear();
        env.prompter.messages.clear();
        // The file list decides what belongs to the compilation, so each case starts with an empty
        // one and adds C.toc alone.
        env.prefs->ClearFiles();
        env.prefs->SetPref(QStringLiteral("KeepClean"), QString::fromLatin1(c.keepClean));
        env.prefs->SetPref(QStringLiteral("DeleteCleaned"), QStringLiteral("1"));
        // C is the compilation's; F and N are not, and N is restored with NU.
        env.prefs->SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\C\\C.toc"), kMd5));
        install(QStringLiteral("AddOns\\C\\C.toc"), "c");
        clean(QStringLiteral("AddOns\\C\\notes.txt"), "notes");
        clean(QStringLiteral("AddOns\\F\\F.toc"), "f");
        clean(QStringLiteral("AddOns\\F\\F.lua"), "f");
        clean(QStringLiteral("AddOns\\N\\N.toc"), "n");
        ASSERT_TRUE(open());
        view->expand(row("C"));
        view->tick(row("notes.txt"), RestoreCleanWin::columnAddOn, true);
        // Ticking one file of F must lead to the same question and the same protection as ticking
        // all of F, because the addon as a whole is foreign to the compilation.
        if (c.onlyAFileOfF) {
            view->expand(row("F"));
            view->tick(row("F.toc"), RestoreCleanWin::columnAddOn, true);
        } else {
            view->tick(row("F"), RestoreCleanWin::columnAddOn, true);
        }
        // Already ticked to be protected, so N must not turn up in the question.
        view->tick(row("N"), RestoreCleanWin::columnNU, true);
        view->tick(row("N"), RestoreCleanWin::columnAddOn, true);
        // The question comes up inside restore_Action(), so its answer has to be ready before the
        // call.
        if (c.answer)
            env.prompter.setNextAnswer(*c.answer);
        window->restore_Action();

        if (c.answer) {
            ASSERT_EQ(env.prompter.dialogs.size(), 1);
            const MessageDialogRequest& question = env.prompter.dialogs.first();
            // C belongs to the compilation, so only its foreign file is listed, with its full
            // path. F does not, so it is listed once as an addon, even where a single file of it
            // was chosen.
            EXPECT_EQ(question.message, QStringLiteral("The interface folder is kept clean, so the next update moves "
                                                       "these back into 'Cleaned Addons' unless they are protected "
                                                       "from updates:\nInterface\\AddOns\\C\\notes.txt\n"
                                                       "Interface\\AddOns\\F"));
            EXPECT_EQ(question.actionCaption, QStringLiteral("Protect and Restore"));
            EXPECT_EQ(question.alternateCaption, QStringLiteral("Restore Unprotected"));
            EXPECT_EQ(question.cancelCaption, QStringLiteral("Cancel"));
        } else {
            EXPECT_TRUE(env.prompter.dialogs.isEmpty());
        }
        EXPECT_EQ(inGame(QStringLiteral("AddOns\\F\\F.toc")), c.restored);
        EXPECT_EQ(inGame(QStringLiteral("AddOns\\C\\notes.txt")), c.restored);
        // Left for now, the window stays open with everything in the cleaned folder.
        EXPECT_EQ(view->closes, c.restored ? 1 : 0);
        EXPECT_EQ(env.prompter.messages.contains(kCompleted), c.restored);
        // Nothing came back, so there is nothing for a cleaning to take out.
        if (!c.restored)
            continue;
        UnifiedNoPatch registry(LumoraContext::current());
        registry.OpenFile();
        EXPECT_EQ(registry.IsProtected(QStringLiteral("F"),
                                       FileItem::fromPath(env.gamePath() + QStringLiteral("/Interface/AddOns/F"))),
                  c.protectedAfter);
        // The next update's cleaning takes out exactly what was not protected.
        QString report;
        // Runs the cleaning itself instead of trusting the question, so the warning and what an
        // update really does cannot drift apart.
        Addons::PerformCleaning(LumoraContext::current(), report);
        // Both conditions are needed: "restore unprotected" has "1" and no protection, so its
        // items are moved out again, while "not kept clean" has no protection either but keeps its
        // items.
        const bool cleanedAgain = c.keepClean == QByteArray("1") && !c.protectedAfter;
        EXPECT_EQ(inGame(QStringLiteral("AddOns\\F\\F.toc")), !cleanedAgain) << report.toStdString();
        EXPECT_EQ(inGame(QStringLiteral("AddOns\\C\\notes.txt")), !cleanedAgain) << report.toStdString();
        EXPECT_TRUE(inGame(QStringLiteral("AddOns\\N\\N.toc"))) << report.toStdString();
    }
}

TEST_F(RestoreTest, ATrashThatRefusesTheInstalledItemLeavesBothWhereTheyWere) {
    clean(QStringLiteral("AddOns\\X\\X.lua"), "cleaned");
    install(QStringLiteral("AddOns\\X\\X.lua"), "installed");
    // With the registry form a protection wrongly given to X would show as a key, which the end of
    // the test looks for.
    env.prefs->SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
    // The replacement was agreed to, and the step that then fails is moving the installed X away.
    trash.failMoves = true;
    answers.enqueue(Answer::Replace);
    ASSERT_TRUE(open());
    view->tick(row("X"), RestoreCleanWin::columnAddOn, true);
    view->tick(row("X"), RestoreCleanWin::columnNU, true);
    window->restore_Action();
    EXPECT_EQ(game(QStringLiteral("AddOns\\X\\X.lua")), "installed");
    // Hidden entries are listed too, so a half-moved copy under another name would be noticed. The
    // registry's own file may exist, but it must be empty of entries.
    EXPECT_EQ(QDir(env.gamePath() + QStringLiteral("/Interface/AddOns"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("NoPatch.nopatch"), QStringLiteral("X")}));
    EXPECT_TRUE(QFile::exists(cleanedPath() + QStringLiteral("/AddOns/X/X.lua")));
    ASSERT_EQ(window->failures().size(), 1);
    EXPECT_TRUE(window->failures().first().contains(QStringLiteral("could not be moved to the trash")));
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    // The restore ran to its end, so it counts as completed; the items that failed are counted in
    // the same sentence, in a dialog and not as a plain message.
    EXPECT_EQ(env.prompter.dialogs.first().message,
              QStringLiteral("Restore has been completed, but one item could not be restored."));
    // What stayed is not protected on its behalf.
    UnifiedNoPatch registry(LumoraContext::current());
    registry.OpenFile();
    EXPECT_TRUE(registry.files->keys().isEmpty());
}

// ---- A game folder that refuses the move -----------------------------------------------------------------

// Interface\AddOns on a small file system of its own: a real full disk, or one mounted read-only.
class RefusingDiskTest : public RestoreTest {
protected:
    // Must come before anything is installed into AddOns, as a mount hides what the folder held
    // until then. m_mounted is set on success alone, so TearDown() undoes no mount that was never
    // made.
    void mount(const QString& options) {
        m_point = env.gamePath() + QStringLiteral("/Interface/AddOns");
        QDir().mkpath(m_point);
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                               QStringLiteral("tmpfs"), m_point}) != 0)
            GTEST_SKIP() << "cannot mount a small file system here";
        m_mounted = true;
    }
    // A separate step, because files a test needs in the folder have to be written while it still
    // accepts them. Needs the folder set by mount().
    void remountReadOnly() {
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_point}),
            0);
    }
    // The members, env among them, are destroyed after this, so the folder is no longer a mount
    // point by then.
    void TearDown() override {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_point});
    }

    QString m_point;
    bool m_mounted = false;
};

TEST_F(RefusingDiskTest, AFullDiskNamesTheItemAndTheReasonAndKeepsBothSidesAsTheyWere) {
    // 64 KiB are far less than the 200,000 bytes of either song.ogg, so Big and Keep cannot fit,
    // while the few bytes of Small can.
    mount(QStringLiteral("size=64k"));
    const QByteArray big = UpdateFlowSupport::noise(200'000, 3);
    clean(QStringLiteral("AddOns\\Big\\Big.toc"), "toc");
    clean(QStringLiteral("AddOns\\Big\\Media\\song.ogg"), big);
    clean(QStringLiteral("AddOns\\Small\\Small.toc"), "small");
    install(QStringLiteral("AddOns\\Keep\\Keep.toc"), "kept");
    // A second big one collides with an installed one: the replace must fail before anything is trashed.
    clean(QStringLiteral("AddOns\\Keep\\Keep.toc"), "cleaned keep");
    clean(QStringLiteral("AddOns\\Keep\\Media\\song.ogg"), big);
    // One answer is enough, since Keep is the one item that meets an installed one.
    answers.enqueue(Answer::Replace);
    // Taken before the window opens, to compare the cleaned folder with afterwards.
    const auto cleanedBefore = filesBelow(cleanedPath());

    ASSERT_TRUE(open());
    window->PushButton3_Action();
    window->restore_Action();

    // Small comes after Big and Keep in the list, so a failed item must not end the run, and what
    // was copied of it has to be removed again, or there would be no room left for Small.
    ASSERT_EQ(window->failures().size(), 2) << window->failures().join(u'\n').toStdString();
    for (const QString& failure : window->failures()) {
        // The reason is the system's own text for a full disk, so the user learns the cause and
        // not merely that the move failed.
        EXPECT_TRUE(failure.contains(QStringLiteral("No space left on device"))) << failure.toStdString();
        EXPECT_TRUE(failure.contains(QStringLiteral("Interface\\AddOns\\"))) << failure.toStdString();
    }
    EXPECT_TRUE(
        window->failures().at(0).startsWith(QStringLiteral("Big could not be restored to Interface\\AddOns\\Big")));
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    // Both failures are told in one dialog, one to a line, in the order in which they happened.
    EXPECT_EQ(env.prompter.dialogs.first().explanation, window->failures().join(u'\n'));
    // Small fitted; Big and the replacing Keep stayed whole in the cleaned folder; Keep stayed installed.
    EXPECT_EQ(game(QStringLiteral("AddOns\\Small\\Small.toc")), "small");
    EXPECT_EQ(game(QStringLiteral("AddOns\\Keep\\Keep.toc")), "kept");
    EXPECT_FALSE(inGame(QStringLiteral("AddOns\\Big")));
    auto cleanedAfter = filesBelow(cleanedPath());
    // Small was moved out, so it is added back to the second listing. With that, an empty
    // difference shows that nothing else in the cleaned folder changed.
    cleanedAfter.insert(QStringLiteral("AddOns\\Small\\Small.toc"), "small");
    EXPECT_EQ(UpdateFlowSupport::treeDifference(cleanedBefore, cleanedAfter), QString());
    EXPECT_EQ(QDir(m_point).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Keep"), QStringLiteral("Small")}));
    // The installed Keep must stay out of the trash until its replacement has been brought over in
    // full, which never happened here.
    EXPECT_TRUE(trash.trashedNames().isEmpty());
}

TEST_F(RefusingDiskTest, AReadOnlyFolderNamesTheItemAndTheReason) {
    // Large enough for the few bytes restored here, so lack of space cannot be the reason for the
    // failures.
    mount(QStringLiteral("size=1m"));
    // Written while the folder still takes files, and the one entry that may be there at the end.
    install(QStringLiteral("AddOns\\NoPatch.nopatch"), "");
    remountReadOnly();
    // Still possible after the remount, because the cleaned addons lie beside AddOns and not on
    // the mounted file system.
    clean(QStringLiteral("AddOns\\Ro\\Ro.toc"), "ro");
    clean(QStringLiteral("AddOns\\Ro\\Sub\\a.lua"), "a");
    // A single file whose addon folder must first be made.
    clean(QStringLiteral("AddOns\\One\\One.toc"), "one");
    ASSERT_TRUE(open());
    view->tick(row("Ro"), RestoreCleanWin::columnAddOn, true);
    view->expand(row("One"));
    view->tick(row("One.toc"), RestoreCleanWin::columnAddOn, true);
    window->restore_Action();
    ASSERT_EQ(window->failures().size(), 2);
    // One is listed before Ro, so its failure comes first. It is named by the chosen file and that
    // file's full target, although making the folder One is already impossible.
    EXPECT_TRUE(window->failures().at(0).startsWith(QStringLiteral("One.toc could not be restored to "
                                                                   "Interface\\AddOns\\One\\One.toc")))
        << window->failures().at(0).toStdString();
    for (const QString& failure : window->failures())
        EXPECT_TRUE(failure.contains(QStringLiteral("Read-only file system"))) << failure.toStdString();
    // The sources are whole, down to the file in the sub-folder: nothing may be taken from the
    // cleaned folder before it has arrived.
    EXPECT_TRUE(QFile::exists(cleanedPath() + QStringLiteral("/AddOns/Ro/Sub/a.lua")));
    EXPECT_TRUE(QFile::exists(cleanedPath() + QStringLiteral("/AddOns/One/One.toc")));
    // Neither an empty folder for One nor a temporary one for Ro may be left, hidden or not.
    EXPECT_EQ(QDir(m_point).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("NoPatch.nopatch")});
}

} // namespace
