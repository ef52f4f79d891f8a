/*
 * Checks how .toc records are linked into a graph of which addon uses which, and how a .toc file
 * is found and read. The graph tests parse text into records, tie them to addon items, register
 * them with SetTOC and then call FillInUtilizes, which turns declared dependencies round into the
 * UtilizedBy of the addon they name. Records must be registered before that call to be seen by it.
 * They refer to their items weakly, so the tests have to hold the items. The last tests work on
 * real files, with a size limit and odd kinds of file.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "addons/TOCManager.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "support/TestEnvironment.h"

namespace {

AddOnItemPtr makeItem(const QString& name, bool disabled = false) {
    auto item = std::make_shared<AddOnItem>();
    item->name = name;
    item->disabled = disabled;
    return item;
}

/// Registers each (name, .toc text) in order the way the windows do, keeping the items alive.
struct Graph {
    TOCManager manager;
    // Owns the items. Without this list an item would die as soon as the caller dropped the
    // returned pointer, and FillInUtilizes would pass over its record.
    QList<AddOnItemPtr> items;

    // Key and item name are the same here. Tests that need them to differ, or a record without an
    // item, build the record by hand.
    AddOnItemPtr add(const QString& name, const QByteArray& toc, bool disabled = false) {
        AddOnItemPtr item = makeItem(name, disabled);
        AddOnTOCPtr record = manager.ParseTOC(toc);
        record->addonRoot = item;
        manager.SetTOC(name, record);
        items.append(item);
        return item;
    }
};

/// Every record with an addon compared with every other one, in the order of tocs.
void referenceFillInUtilizes(TOCManager& manager) {
    // The slow definition the real method is measured against: a is the addon being used, b a
    // possible user. If Y requires X, the pair a = X, b = Y enters Y under X. A record is also
    // compared with itself, so an addon that names itself counts as its own user.
    for (const auto& a : manager.tocs.entries()) {
        // A null record, an unset item and an expired one all give null here and drop out.
        const AddOnItemPtr aRoot = a.value ? a.value->addonRoot.lock() : nullptr;
        if (!aRoot)
            continue;
        for (const auto& b : manager.tocs.entries()) {
            const AddOnItemPtr bRoot = b.value ? b.value->addonRoot.lock() : nullptr;
            if (!bRoot)
                continue;
            if (b.value->IsRequired(aRoot->name) || b.value->IsOptional(aRoot->name))
                a.value->SetUses(bRoot->name, bRoot);
        }
    }
}

TEST(TocGraph, RequiredAndOptionalUsersAreRecorded) {
    for (const char* declaration : {"## Dependencies: X\n", "## OptionalDeps: X\n", "## RequiredDeps: x\n"}) {
        SCOPED_TRACE(declaration);
        Graph g;
        g.add(QStringLiteral("X"), "## Interface: 11200\n");
        const AddOnItemPtr y = g.add(QStringLiteral("Y"), declaration);
        g.manager.FillInUtilizes();
        const AddOnTOCPtr x = g.manager.GetToc(QStringLiteral("x"));
        ASSERT_TRUE(x);
        EXPECT_EQ(x->UtilizedBy.keys(), QStringList{QStringLiteral("Y")});
        EXPECT_EQ(x->GetUses(QStringLiteral("y")), y);
        EXPECT_TRUE(x->Uses(QStringLiteral("Y")));
        // The link is entered on the used side alone: X lists Y, but Y lists nobody.
        EXPECT_TRUE(g.manager.GetToc(QStringLiteral("Y"))->UtilizedBy.isEmpty());
    }
}

TEST(TocGraph, UsesTheNamesOfTheItemsNotTheRegistrationKeys) {
    Graph g;
    AddOnItemPtr lib = makeItem(QStringLiteral("Lib"));
    AddOnTOCPtr libToc = g.manager.ParseTOC(QByteArray());
    libToc->addonRoot = lib;
    g.manager.SetTOC(QStringLiteral("key-of-lib"), libToc);
    AddOnItemPtr user = makeItem(QStringLiteral("User"));
    // Names the library both by item and by key, yet the outcome is one entry, under the user's
    // item name and not under key-of-user.
    AddOnTOCPtr userToc = g.manager.ParseTOC(QByteArray("## Dependencies: Lib, key-of-lib\n"));
    userToc->addonRoot = user;
    g.manager.SetTOC(QStringLiteral("key-of-user"), userToc);
    g.manager.FillInUtilizes();
    EXPECT_EQ(libToc->UtilizedBy.keys(), QStringList{QStringLiteral("User")});
    EXPECT_EQ(libToc->GetUses(QStringLiteral("User")), user);
}

TEST(TocGraph, RecordsWithoutAnAddonTakeNoPart) {
    Graph g;
    g.add(QStringLiteral("X"), "");
    // Two records that stay registered without taking part: one with text but no item, and a null
    // one that a walk over tocs has to tolerate.
    g.manager.SetTOC(QStringLiteral("Orphan"), g.manager.ParseTOC(QByteArray("## Dependencies: X\n")));
    g.manager.SetTOC(QStringLiteral("Nothing"), nullptr);
    {
        // An item that has gone (its window closed) reads as no item.
        AddOnItemPtr gone = makeItem(QStringLiteral("Gone"));
        AddOnTOCPtr goneToc = g.manager.ParseTOC(QByteArray("## Dependencies: X\n"));
        goneToc->addonRoot = gone;
        // The local pointer is the item's only owner, so at the closing brace the item dies while
        // its record stays registered with an expired reference.
        g.manager.SetTOC(QStringLiteral("Gone"), goneToc);
    }
    const AddOnItemPtr y = g.add(QStringLiteral("Y"), "## Dependencies: X, Orphan, Gone\n");
    g.manager.FillInUtilizes();
    // Three records with text declare X besides the null one, but only Y has a living item. Orphan
    // shows the other side: Y names it, and it still gets no user.
    EXPECT_EQ(g.manager.GetToc(QStringLiteral("X"))->UtilizedBy.keys(), QStringList{QStringLiteral("Y")});
    EXPECT_TRUE(g.manager.GetToc(QStringLiteral("Orphan"))->UtilizedBy.isEmpty());
}

TEST(TocGraph, KeepsExistingUsesAndCountsSelfUse) {
    Graph g;
    const AddOnItemPtr self = g.add(QStringLiteral("Self"), "## OptionalDeps: Self\n");
    AddOnItemPtr earlier = makeItem(QStringLiteral("Earlier"));
    // Entered before the fill, to show that FillInUtilizes adds to UtilizedBy and does not rebuild
    // it: Earlier stays first and Self follows.
    g.manager.GetToc(QStringLiteral("Self"))->SetUses(QStringLiteral("Earlier"), earlier);
    g.manager.FillInUtilizes();
    const AddOnTOCPtr toc = g.manager.GetToc(QStringLiteral("Self"));
    EXPECT_EQ(toc->UtilizedBy.keys(), (QStringList{QStringLiteral("Earlier"), QStringLiteral("Self")}));
    EXPECT_EQ(toc->GetUses(QStringLiteral("Self")), self);
}

TEST(TocGraph, ReverseIndexGivesTheSameUsesAsComparingEveryPair) {
    // The fixed seed builds the same graphs on every run, so a failure can be repeated from the
    // round in the trace.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Graph fast;
        Graph reference;
        const int count = 40;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Addon%1").arg(i);
            QByteArray toc;
            // A name may be drawn twice, under one key or several, so both methods have to treat
            // repeated dependencies alike.
            for (const char* key : {"RequiredDeps", "Dependencies", "OptionalDeps"}) {
                QByteArrayList deps;
                const int n = random.bounded(4);
                for (int k = 0; k < n; ++k) {
                    // Yields 0 to 42 while the addons are Addon0 to Addon39, so 40, 41 and 42 lead
                    // nowhere.
                    const int target = random.bounded(count + 3); // a few names nobody has
                    QByteArray dep = "Addon" + QByteArray::number(target);
                    if (random.bounded(3) == 0)
                        dep = dep.toUpper();
                    deps.append(dep);
                }
                if (n > 0)
                    toc += "## " + QByteArray(key) + ": " + deps.join(", ") + "\n";
            }
            // Some records have no addon, some names are registered in another case.
            const bool withRoot = random.bounded(8) != 0;
            // All random draws for this record are done by now, so both graphs get the same text
            // and the same choice of item. A draw inside this loop would make them differ.
            for (Graph* g : {&fast, &reference}) {
                AddOnTOCPtr record = g->manager.ParseTOC(toc);
                if (withRoot) {
                    AddOnItemPtr item = makeItem(name);
                    record->addonRoot = item;
                    g->items.append(item);
                }
                g->manager.SetTOC(i % 5 == 0 ? name.toLower() : name, record);
            }
        }
        fast.manager.FillInUtilizes();
        referenceFillInUtilizes(reference.manager);
        const auto& a = fast.manager.tocs.entries();
        const auto& b = reference.manager.tocs.entries();
        // Asserted, not just expected, because one index walks both lists and would run past the
        // end of a shorter one.
        ASSERT_EQ(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            // Compared by position, so the users must come in the same order as from the pairwise
            // search, not merely form the same set.
            const auto& got = a.at(i).value->UtilizedBy.entries();
            const auto& want = b.at(i).value->UtilizedBy.entries();
            ASSERT_EQ(got.size(), want.size()) << a.at(i).key.toStdString();
            for (qsizetype k = 0; k < got.size(); ++k) {
                EXPECT_EQ(got.at(k).key, want.at(k).key);
                // The two graphs hold different but equally named items at the same positions.
                EXPECT_EQ(fast.items.indexOf(got.at(k).value), reference.items.indexOf(want.at(k).value));
            }
        }
    }
}

TEST(TocGraph, IsRequiredMissingLooksAtTheDisabledFlagOfRegisteredAddons) {
    Graph g;
    const AddOnItemPtr x = g.add(QStringLiteral("X"), "");
    g.add(QStringLiteral("Y"), "## Dependencies: NotInstalled, X\n");
    g.manager.FillInUtilizes();
    // NotInstalled has no record and does not count as missing here; X is registered and enabled,
    // so nothing is wrong with Y.
    EXPECT_FALSE(g.manager.IsRequiredMissing(QStringLiteral("Y"), false));
    x->disabled = true; // the windows change the items in place
    // FillInUtilizes is not called again: the change of the flag shows up at the next call.
    EXPECT_TRUE(g.manager.IsRequiredMissing(QStringLiteral("y"), false));
    EXPECT_FALSE(g.manager.IsRequiredMissing(QStringLiteral("Y"), true));
    EXPECT_FALSE(g.manager.IsRequiredMissing(QStringLiteral("Unknown"), false));
    EXPECT_FALSE(g.manager.IsRequiredMissing(QStringLiteral("X"), false));

    // The item is still alive and still disabled; only its record is gone. X is now in the same
    // position as NotInstalled, and the answer returns to false.
    g.manager.SetTOC(QStringLiteral("X"), nullptr);
    EXPECT_FALSE(g.manager.IsRequiredMissing(QStringLiteral("Y"), false));
}

TEST(TocGraph, SetReplacesAndClearRemovesEveryRecord) {
    TOCManager manager;
    const AddOnTOCPtr first = manager.ParseTOC(QByteArray("## Author: One"));
    const AddOnTOCPtr second = manager.ParseTOC(QByteArray("## Author: Two"));
    manager.SetTOC(QStringLiteral("A"), first);
    // Keys ignore case, so this replaces the record under "A" and the size stays 1.
    manager.SetTOC(QStringLiteral("a"), second);
    EXPECT_EQ(manager.tocs.size(), 1);
    EXPECT_EQ(manager.GetToc(QStringLiteral("A")), second);
    EXPECT_EQ(manager.GetToc(QStringLiteral("B")), nullptr);
    manager.ClearTOCs();
    EXPECT_EQ(manager.GetToc(QStringLiteral("A")), nullptr);
    EXPECT_TRUE(manager.tocs.isEmpty());
}

TEST(TocGraph, RecordAccessorsAnswerNothingForUnknownNames) {
    AddOnTOC toc;
    EXPECT_TRUE(toc.Requires.isEmpty() && toc.OptionalDeps.isEmpty() && toc.UtilizedBy.isEmpty());
    const AddOnItemPtr item = makeItem(QStringLiteral("I"));
    toc.SetRequired(QStringLiteral("R"), item);
    // A declared dependency may have a null item. GetOptional then answers null just as for an
    // undeclared name, so IsOptional is what tells the two apart.
    toc.SetOptional(QStringLiteral("O"), nullptr);
    EXPECT_EQ(toc.GetRequired(QStringLiteral("r")), item);
    EXPECT_EQ(toc.GetOptional(QStringLiteral("O")), nullptr);
    EXPECT_TRUE(toc.IsOptional(QStringLiteral("o")));
    EXPECT_EQ(toc.GetRequired(QStringLiteral("none")), nullptr);
    EXPECT_FALSE(toc.IsRequired(QStringLiteral("none")));
    EXPECT_FALSE(toc.Uses(QStringLiteral("none")));
}

TEST(AddOnItemTest, DefaultsAndChildrenByPosition) {
    AddOnItem item;
    EXPECT_FALSE(item.install || item.disabled || item.protect || item.changed || item.expanded || item.selected ||
                 item.blizzard || item.lumora || item.InAddon || item.InDisabled);
    EXPECT_EQ(item.depth, 0);
    EXPECT_TRUE(item.name.isEmpty() && item.fullname.isEmpty() && item.children.isEmpty());
    EXPECT_EQ(item.cfile, nullptr);
    EXPECT_TRUE(item.addfolder.isNull());

    const AddOnItemPtr a = makeItem(QStringLiteral("a"));
    const AddOnItemPtr b = makeItem(QStringLiteral("b"));
    item.children.insert(QStringLiteral("a"), a);
    item.children.insert(QStringLiteral("b"), b);
    // A null child still takes a position: index 2 is a real entry, while 3 and -1 lie outside.
    // All three answer null, so a null from GetChild does not mark the end of the children.
    item.children.insert(QStringLiteral("empty"), nullptr);
    EXPECT_EQ(item.GetChild(0), a);
    EXPECT_EQ(item.GetChild(1), b);
    EXPECT_EQ(item.GetChild(2), nullptr);
    EXPECT_EQ(item.GetChild(3), nullptr);
    EXPECT_EQ(item.GetChild(-1), nullptr);
}

class TocFileTest : public ::testing::Test {
protected:
    void SetUp() override { env.makeGameFolder(); }
    FileItem addonFolder(const QString& name) {
        return env.game().child(QStringLiteral("Interface")).child(QStringLiteral("AddOns")).child(name);
    }
    // The size limit is a preference, so a new environment for each test keeps a limit set in one
    // from reaching another.
    TestEnvironment env;
};

TEST_F(TocFileTest, FindsTheTocFileIgnoringCaseAndReadsItWhole) {
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\MyAddon\\myaddon.TOC"), "## Interface: 11200\n");
    const FileItem toc = TOCManager::TocFileIn(LumoraContext::current().installation.preferences,
                                               addonFolder(QStringLiteral("MyAddon")), QStringLiteral("MyAddon"));
    bool ok = false;
    EXPECT_EQ(TOCManager::ReadTocFile(LumoraContext::current().installation.preferences, toc, &ok),
              QByteArray("## Interface: 11200\n"));
    EXPECT_TRUE(ok);
    // A name is only ever a name below the folder.
    EXPECT_TRUE(TOCManager::TocFileIn(LumoraContext::current().installation.preferences,
                                      addonFolder(QStringLiteral("MyAddon")), QStringLiteral("../x"))
                    .isNull());
}

TEST_F(TocFileTest, ReadsNoMoreThanTheLimit) {
    const QByteArray big(3000, 'x');
    env.writeGameFile(QStringLiteral("Interface\\AddOns\\Big\\Big.toc"), "## Author: A\n" + big);
    const FileItem toc = TOCManager::TocFileIn(LumoraContext::current().installation.preferences,
                                               addonFolder(QStringLiteral("Big")), QStringLiteral("Big"));
    struct Case {
        const char* setting;
        qint64 expected;
    };
    // The first line is 13 bytes, which makes the file 3013. A limit of 100 cuts it there, while
    // 0, junk and -5 fall back to a default that is large enough. The unset row has to come first,
    // because a setting made by one row stays for the next.
    const Case cases[] = {{nullptr, 13 + 3000}, {"100", 100}, {"0", 13 + 3000}, {"junk", 13 + 3000}, {"-5", 13 + 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(not set)");
        if (c.setting)
            env.prefs->SetPref(TOCManager::maxTocSizeKey(), QString::fromLatin1(c.setting));
        EXPECT_EQ(TOCManager::ReadTocFile(LumoraContext::current().installation.preferences, toc).size(), c.expected);
    }
    // The setting is still -5 here, so this checks the fallback value itself and not just that the
    // file fitted.
    EXPECT_EQ(TOCManager::MaxTocSize(LumoraContext::current().installation.preferences), TOCManager::defaultMaxTocSize);
}

TEST_F(TocFileTest, AnythingButARegularFileReadsAsNothing) {
    const FileItem folder = addonFolder(QStringLiteral("Odd"));
    folder.createAsFolder();
    folder.child(QStringLiteral("Odd.toc")).createAsFolder();
    const QString fifo = addonFolder(QStringLiteral("Pipe")).absolutePath() + QStringLiteral("/Pipe.toc");
    QDir().mkpath(addonFolder(QStringLiteral("Pipe")).absolutePath());
    // Opening a FIFO for reading normally waits for a writer, and here there is none, so a plain
    // open would hang the test. Asserted because without the FIFO this would be just another
    // missing file. Its folder is made first, since mkfifo creates no parents.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const FileItem& item :
         {TOCManager::TocFileIn(LumoraContext::current().installation.preferences, folder, QStringLiteral("Odd")),
          TOCManager::TocFileIn(LumoraContext::current().installation.preferences, addonFolder(QStringLiteral("Pipe")),
                                QStringLiteral("Pipe")),
          TOCManager::TocFileIn(LumoraContext::current().installation.preferences,
                                addonFolder(QStringLiteral("Missing")), QStringLiteral("Missing")),
          FileItem()}) {
        SCOPED_TRACE(item.absolutePath().toStdString());
        // Starts as true, so the check below proves that ReadTocFile itself clears it.
        bool ok = true;
        EXPECT_TRUE(TOCManager::ReadTocFile(LumoraContext::current().installation.preferences, item, &ok).isEmpty());
        EXPECT_FALSE(ok);
    }
}

} // namespace
