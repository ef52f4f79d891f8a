/*
 * Checks the rules for disabling an addon that others need, and the information text built from an
 * addon's .toc record. Each test describes its addons as short .toc texts, and build() parses and
 * registers them and derives who uses whom. The functions under test read those records through
 * the context, ask their questions through a prompter that gives a prepared answer and keeps each
 * dialog, and mark addons as disabled. Those marks show up in the fixture's items because records
 * and items share the same objects.
 */
#include <gtest/gtest.h>

#include "addons/DependencyRules.h"
#include "addons/TOCManager.h"
#include "core/LumoraContext.h"
#include "support/TestEnvironment.h"

namespace {

// Owns the table of records and the items, and keeps the items apart from the table so that a test
// can drop a record and still see whether its addon was marked.
class DependencyRulesTest : public ::testing::Test {
protected:
    void SetUp() override { LumoraContext::current().addOnTocs = &manager; }

    /// Registers the addons (name and .toc text) in order, then derives the users.
    void build(std::initializer_list<std::pair<const char*, const char*>> addons) {
        for (const auto& [name, toc] : addons) {
            auto item = std::make_shared<AddOnItem>();
            item->name = QString::fromLatin1(name);
            AddOnTOCPtr record = manager.ParseTOC(QByteArray(toc));
            // The record and the items dictionary point to the same object, so a mark set through
            // the record is seen by disabledNames(), and one set through item() is seen by the
            // rules.
            record->addonRoot = item;
            manager.SetTOC(item->name, record);
            items.insert(item->name, item);
        }
        // Has to wait until the whole list is registered, because an addon may name one that comes
        // later, as in the cycle cases where B requires A before A exists.
        manager.FillInUtilizes();
    }
    AddOnItemPtr item(const char* name) const { return items.value(QString::fromLatin1(name)); }
    // Follows the order of the dictionary, which is the order of registration and not the order in
    // which the cascade reached the addons. Expected lists have to be written that way.
    QStringList disabledNames() const {
        QStringList names;
        for (const auto& e : items.entries()) {
            if (e.value->disabled)
                names.append(e.key);
        }
        return names;
    }

    TestEnvironment env;
    TOCManager manager;
    CaseInsensitiveDictionary<AddOnItemPtr> items;
};

TEST_F(DependencyRulesTest, HasDependencyOnlyWhenAnEnabledAddonRequiresIt) {
    build({{"Lib", ""},
           {"User", "## OptionalDeps: Lib\n"},
           {"Alone", ""},
           {"Core", ""},
           {"Plugin", "## OptionalDependencies: Core\n"},
           {"Needs", "## Dependencies: Core\n"}});
    // Optional users never make a dependency.
    EXPECT_FALSE(Addons::HasDependency(LumoraContext::current().addOnTocs, QStringLiteral("lib")));
    // Core has an optional user and a requiring one, so it separates the two kinds: Alone has
    // neither and answers false, Core answers true because of Needs, and Plugin is left out of the
    // list.
    EXPECT_FALSE(Addons::HasDependency(LumoraContext::current().addOnTocs, QStringLiteral("Alone")));
    EXPECT_TRUE(Addons::HasDependency(LumoraContext::current().addOnTocs, QStringLiteral("Core")));
    EXPECT_EQ(Addons::RequiringUsers(LumoraContext::current().addOnTocs, QStringLiteral("core")),
              QStringList{QStringLiteral("Needs")});
    // A disabled user does not load, so it loses nothing.
    item("Needs")->disabled = true;
    EXPECT_FALSE(Addons::HasDependency(LumoraContext::current().addOnTocs, QStringLiteral("Core")));
    // The prepared answer would confirm the question, so the false result and the empty dialog
    // list together prove that nothing was asked.
    env.prompter.setNextAnswer(DialogButton::Action);
    EXPECT_FALSE(Addons::HandleDependatsDisable(LumoraContext::current(), item("Core")));
    EXPECT_TRUE(env.prompter.dialogs.isEmpty());
    EXPECT_FALSE(Addons::HasDependency(LumoraContext::current().addOnTocs, QStringLiteral("Unknown")));
    // With no table at all the answer is plain false, and the null pointer is not followed. SetUp
    // installs the table again for the next test.
    LumoraContext::current().addOnTocs = nullptr;
    EXPECT_FALSE(Addons::HasDependency(LumoraContext::current().addOnTocs, QStringLiteral("Lib")));
}

TEST_F(DependencyRulesTest, FirstQuestionWordingAndAnswers) {
    build({{"B", ""}, {"A", "## Dependencies: B\n"}});
    struct Case {
        DialogButton pressed;
        bool answer;
    };
    // Only "Disable" disables; a question left without a button keeps the addon enabled.
    for (const Case& c :
         {Case{DialogButton::Action, false}, Case{DialogButton::Cancel, true}, Case{DialogButton::Closed, false}}) {
        // Dialogs pile up in the prompter, so they are cleared to let each pass expect exactly
        // one.
        env.prompter.dialogs.clear();
        env.prompter.setNextAnswer(c.pressed);
        EXPECT_EQ(Addons::HandleDependencyDisabled(LumoraContext::current(), item("B")), c.answer);
        // An ASSERT and not an EXPECT, because first() on an empty list is not allowed and the
        // test has to stop before it.
        ASSERT_EQ(env.prompter.dialogs.size(), 1);
        const MessageDialogRequest& d = env.prompter.dialogs.first();
        EXPECT_EQ(d.icon, DialogIcon::Caution);
        EXPECT_EQ(d.message, QStringLiteral("The AddOn B has other AddOns that depend on it being Enabled: A.\n"
                                            "Do you still wish to disable the AddOn?"));
        EXPECT_EQ(d.explanation, QStringLiteral("If you disable the AddOn other AddOns may not work. "));
        EXPECT_EQ(d.actionCaption, QStringLiteral("Don't Disable"));
        EXPECT_EQ(d.cancelCaption, QStringLiteral("Disable"));
        EXPECT_TRUE(d.alternateCaption.isEmpty());
        // The question only returns the decision; marking the addon is left to the caller, even
        // after the answer "Disable".
        EXPECT_TRUE(disabledNames().isEmpty());
    }
}

// Here Action carries "Disable", the opposite of the first question, so the two answers cannot be
// handled by shared code that looks at the button alone.
TEST_F(DependencyRulesTest, SecondQuestionWordingAndAnswers) {
    build({{"B", ""}, {"A", "## Dependencies: B\n"}});
    // "Disable" is the default button here, so closing the question must not count as it.
    for (const DialogButton answer : {DialogButton::Cancel, DialogButton::Closed}) {
        env.prompter.setNextAnswer(answer);
        EXPECT_FALSE(Addons::HandleDependatsDisable(LumoraContext::current(), item("B")));
        EXPECT_TRUE(disabledNames().isEmpty());
    }
    env.prompter.setNextAnswer(DialogButton::Action);
    EXPECT_TRUE(Addons::HandleDependatsDisable(LumoraContext::current(), item("B")));
    // B is not in the list: the step marks its dependants and leaves B itself to the caller.
    EXPECT_EQ(disabledNames(), QStringList{QStringLiteral("A")});
    // The dialogs were not cleared between the answers, so there is one each for Cancel, Closed
    // and Action.
    ASSERT_EQ(env.prompter.dialogs.size(), 3);
    const MessageDialogRequest& d = env.prompter.dialogs.last();
    EXPECT_EQ(d.icon, DialogIcon::Caution);
    EXPECT_EQ(d.message, QStringLiteral("It is recommended that you disable any AddOn that required B and any AddOns "
                                        "that may require the dependants: A.\n"
                                        "Do you wish to disable all AddOns that require B and their dependants?"));
    EXPECT_EQ(d.explanation, QStringLiteral("If you don't disable the other AddOns they may not work. "));
    EXPECT_EQ(d.actionCaption, QStringLiteral("Disable"));
    EXPECT_EQ(d.cancelCaption, QStringLiteral("Don't Disable"));
}

TEST_F(DependencyRulesTest, SecondQuestionIsNotAskedWithoutUsers) {
    build({{"Alone", ""}});
    // This addon never gets a .toc record, so the lookup by name finds nothing. That must count as
    // having no users, not as an error.
    auto unknown = std::make_shared<AddOnItem>();
    unknown->name = QStringLiteral("NoToc");
    EXPECT_FALSE(Addons::HandleDependatsDisable(LumoraContext::current(), item("Alone")));
    EXPECT_FALSE(Addons::HandleDependatsDisable(LumoraContext::current(), unknown));
    EXPECT_TRUE(env.prompter.dialogs.isEmpty());
}

TEST_F(DependencyRulesTest, DontDisableInTheFirstQuestionEndsTheWholeStep) {
    build({{"B", ""}, {"A", "## Dependencies: B\n"}});
    // The order every window follows when the user disables an addon.
    env.prompter.setNextAnswer(DialogButton::Action); // "Don't Disable"
    const AddOnItemPtr b = item("B");
    // A precondition of the scenario: without a requiring addon the first question would have no
    // reason to be asked.
    ASSERT_TRUE(Addons::HasDependency(LumoraContext::current().addOnTocs, b->name));
    // False means the user backed out, so both the mark and the second question have to stay
    // inside this branch. A second dialog would raise the count checked below to 2.
    if (Addons::HandleDependencyDisabled(LumoraContext::current(), b)) {
        b->disabled = true;
        Addons::HandleDependatsDisable(LumoraContext::current(), b);
    }
    EXPECT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_TRUE(disabledNames().isEmpty());
}

// Starts from B in each case and follows requiring users from record to record, checking which
// addons end up marked. B itself is marked only when a cycle leads back to it.
TEST_F(DependencyRulesTest, CascadeMarksRequiringAddonsOnly) {
    struct Case {
        const char* what;
        // Holds a pointer to an array, not a copy. Brace initialisation of the plain struct keeps
        // that array alive as long as cases; a constructor taking the list would end that, leaving
        // build() to read a dead array.
        std::initializer_list<std::pair<const char*, const char*>> addons;
        QStringList disabled;
    };
    const Case cases[] = {
        {"optional users stay enabled",
         {{"B", ""}, {"A", "## Dependencies: B\n"}, {"C", "## OptionalDeps: B\n"}},
         {QStringLiteral("A")}},
        {"through others",
         {{"B", ""}, {"A", "## Dependencies: B\n"}, {"D", "## RequiredDeps: A\n"}},
         {QStringLiteral("A"), QStringLiteral("D")}},
        {"an optional user's own users are not reached",
         {{"B", ""}, {"C", "## OptionalDeps: B\n"}, {"E", "## Dependencies: C\n"}},
         {}},
        {"a user that both requires and lists as optional is disabled",
         {{"B", ""}, {"A", "## Dependencies: B\n## OptionalDeps: B\n"}},
         {QStringLiteral("A")}},
        {"a cycle ends",
         {{"B", "## Dependencies: A\n"}, {"A", "## Dependencies: B\n"}},
         {QStringLiteral("B"), QStringLiteral("A")}},
        {"a longer cycle with a tail ends",
         {{"B", "## Dependencies: D\n"},
          {"A", "## Dependencies: B\n"},
          {"D", "## Dependencies: A\n"},
          {"T", "## Dependencies: D\n"}},
         {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("T")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases reuse names such as A and B, so both the table and the items are emptied, or
        // records and marks from the case before would leak into the next.
        manager.ClearTOCs();
        items.clear();
        build(c.addons);
        Addons::DisableDependants(LumoraContext::current().addOnTocs, *manager.GetToc(QStringLiteral("B")));
        EXPECT_EQ(disabledNames(), c.disabled);
    }
}

TEST_F(DependencyRulesTest, CascadeSkipsUsersWhoseRecordsHaveGone) {
    build({{"B", ""}, {"A", "## Dependencies: B\n"}, {"Gone", "## Dependencies: B\n"}});
    // Done after build(), so B still lists Gone as a user while its record no longer exists. The
    // item stays in the dictionary and would show up below if it were marked.
    manager.tocs.remove(QStringLiteral("Gone"));
    // Adds a user entry with an empty name and a null pointer, which the cascade has to pass over
    // and still reach A.
    manager.GetToc(QStringLiteral("B"))->SetUses(QString(), nullptr);
    Addons::DisableDependants(LumoraContext::current().addOnTocs, *manager.GetToc(QStringLiteral("B")));
    EXPECT_EQ(disabledNames(), QStringList{QStringLiteral("A")});
}

TEST_F(DependencyRulesTest, InformationTextLineByLine) {
    build({{"Main", "## Interface: 11200\n## Author: X\n## Dependencies: Y\n"},
           {"P", "## Dependencies: Main\n"},
           {"Q", "## OptionalDeps: Main\n"}});
    const QString text = Addons::TocInformationText(LumoraContext::current().addOnTocs, QStringLiteral("Main"),
                                                    *manager.GetToc(QStringLiteral("Main")));
    // The number 11200 is read as 1 * 10000 + 12 * 100 + 0, giving 1.12.0. Description keeps its
    // line although the file has none, while a missing title gives no line. The count of 2 takes
    // in both P, which requires Main, and Q, which merely lists it as optional.
    EXPECT_EQ(text, QStringLiteral("Interface version: 1.12.0\n"
                                   "Author: X\n"
                                   "Description: \n"
                                   "Required Addons:\n"
                                   "     Y (missing)\n"
                                   "\n"
                                   "Addons 2 Utilize Main\n"
                                   "     P\n"
                                   "     Q\n"
                                   "\n"));
}

TEST_F(DependencyRulesTest, InformationTextWithOptionalNamesAndNoVersion) {
    build({{"Opt", "## Notes: Helps  \n## OptionalDeps: A, B\n"}});
    // The last argument replaces the line end throughout the text. The two spaces after "Helps"
    // are kept, and a block without entries, such as the required addons here, is left out with
    // its heading.
    const QString text = Addons::TocInformationText(LumoraContext::current().addOnTocs, QStringLiteral("Opt"),
                                                    *manager.GetToc(QStringLiteral("Opt")), QStringLiteral("\r"));
    EXPECT_EQ(text, QStringLiteral("Interface version: \rAuthor: \rDescription: Helps  \r"
                                   "Optional Addons:\r     A (missing)\r     B (missing)\r\r"));
}

TEST_F(DependencyRulesTest, InformationTextShowsEveryVersionAndNoEscapes) {
    build({{"Bars", "## Interface: 110002, 40401, 11505\r\n"
                    "## Title: |cff1784d1Bars|r\r\n"
                    "## Author: |cffff0000Some|r One\r\n"
                    "## Notes: Action bars.|nMore || less |TInterface\\Icons\\x:0|t\r\n"
                    "## OptionalDependencies: Masque\r\n"},
           {"Odd", "## Interface: 0, 11200, 12345678\n"}});
    const AddOnTOCPtr bars = manager.GetToc(QStringLiteral("Bars"));
    // 110002 splits into 11, 00 and 02 and becomes 11.0.2; 40401 gives 4.4.1 and 11505 gives
    // 1.15.5. Colour codes and the texture disappear, |n turns into a line break and || into a
    // single bar. The space before the texture stays after "less".
    EXPECT_EQ(Addons::TocInformationText(LumoraContext::current().addOnTocs, QStringLiteral("Bars"), *bars),
              QStringLiteral("Title: Bars\n"
                             "Interface version: 11.0.2, 4.4.1, 1.15.5\n"
                             "Author: Some One\n"
                             "Description: Action bars.\nMore | less \n"
                             "Optional Addons:\n"
                             "     Masque (missing)\n"
                             "\n"));
    // The record keeps what the file says.
    EXPECT_EQ(bars->Description, QStringLiteral("Action bars.|nMore || less |TInterface\\Icons\\x:0|t"));
    // The codes are removed only while the text is built, so other users of the record still get
    // the title with its colours.
    EXPECT_EQ(bars->Title, QStringLiteral("|cff1784d1Bars|r"));
    // A line break of the description follows the text's own line end.
    EXPECT_TRUE(Addons::TocInformationText(LumoraContext::current().addOnTocs, QStringLiteral("Bars"), *bars,
                                           QStringLiteral("\r"))
                    .contains(QStringLiteral("Description: Action bars.\rMore | less \r")));
    // Numbers that are no version show nothing and leave no empty place in the list.
    EXPECT_TRUE(Addons::TocInformationText(LumoraContext::current().addOnTocs, QStringLiteral("Odd"),
                                           *manager.GetToc(QStringLiteral("Odd")))
                    .startsWith(QStringLiteral("Interface version: 1.12.0\nAuthor: \n")));
}

TEST_F(DependencyRulesTest, InformationTextMarksAbsentRequirementsAndShowsTheVersion) {
    build({{"Main", "## Title: |cffff0000Main|r Bars\n## Version: 2.1|r\n## Dependencies: Lib, Off, Gone\n"
                    "## OptionalDeps: Lib, Nowhere\n"},
           {"Lib", ""},
           {"Off", ""}});
    // Set after build(), so the text has to read the state at the moment it is made and not at the
    // time of parsing.
    item("Off")->disabled = true;
    // Three states are told apart: Lib is present and gets no note, Off is present but disabled,
    // and Gone has no record. Lib appears in both blocks because the file lists it twice, and the
    // stray |r is removed from the version as well.
    EXPECT_EQ(Addons::TocInformationText(LumoraContext::current().addOnTocs, QStringLiteral("Main"),
                                         *manager.GetToc(QStringLiteral("Main"))),
              QStringLiteral("Title: Main Bars\n"
                             "Version: 2.1\n"
                             "Interface version: \n"
                             "Author: \n"
                             "Description: \n"
                             "Required Addons:\n"
                             "     Lib\n"
                             "     Off (disabled)\n"
                             "     Gone (missing)\n"
                             "\n"
                             "Optional Addons:\n"
                             "     Lib\n"
                             "     Nowhere (missing)\n"
                             "\n"));
}

} // namespace
