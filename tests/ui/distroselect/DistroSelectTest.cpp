// The distribution chooser: its logic through a scripted view, and the Qt window once, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "net/RetrieveDistro.h"
#include "net/ScriptedServer.h"
#include "net/ServerAddress.h"
#include "support/TestEnvironment.h"
#include "ui/QtViewFactory.h"
#include "ui/distroselect/QtLumoraDistroSelectView.h"
#include "windows/FakeViews.h"
#include "windows/distroselect/LumoraDistroSelect.h"
#include "windows/distroselect/LumoraDistroSelectView.h"

namespace {

// Plays the chooser without a window. It records what the logic does to it, and runModal returns
// as soon as whileOpen has run, so that function takes the user's part: it sets selected and calls
// Done_Action through logic. The logic pointer comes from attach and is not owned.
class FakeDistroSelectView : public LumoraDistroSelectView {
public:
    void attach(LumoraDistroSelect* attached) override { logic = attached; }
    void addRow(const QString& text) override { rows.append(text); }
    void selectRow(int row) override { selected = row; }
    int selectedRow() const override { return selected; }
    void runModal() override {
        if (whileOpen)
            whileOpen(*this);
    }
    void closeWindow() override { ++closed; }

    LumoraDistroSelect* logic = nullptr;
    QStringList rows;
    // -1 means that no row is selected, both before the logic chooses one and in the case that
    // tests Done without a choice.
    int selected = -1;
    int closed = 0;
    std::function<void(FakeDistroSelectView&)> whileOpen;
};

// The distributions' numbers differ from their rows on purpose: rows 0, 1 and 2 hold numbers 3, 1
// and 7, so a stored row index could not pass for a stored number. The one stored file is there to
// show whether a choice clears the list.
class DistroSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An index of -1 appends, so the rows keep the order of these calls.
        env.prefs->SetDist(-1, makeLumoraDistribution(3, QStringLiteral("Lite")));
        env.prefs->SetDist(-1, makeLumoraDistribution(1, QStringLiteral("Full Set")));
        env.prefs->SetDist(-1, makeLumoraDistribution(7, QStringLiteral("Raiding")));
        env.prefs->SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\A.toc"), QStringLiteral("m")));
    }

    QString useDistribution() {
        // Starts from a text that is no distribution number, so that an absent preference is not
        // mistaken for a stored one.
        QString value = QStringLiteral("missing");
        env.prefs->GetPref(QStringLiteral("UseDistribution"), value);
        return value;
    }

    TestEnvironment env;
    FakeDistroSelectView view;
};

} // namespace

TEST_F(DistroSelectTest, OpensWithTheFirstDistributionSelected) {
    LumoraDistroSelect logic(view, *env.prefs);
    logic.Open();
    EXPECT_EQ(view.rows, (QStringList{QStringLiteral("Lite"), QStringLiteral("Full Set"), QStringLiteral("Raiding")}));
    // The first distribution is the one with number 1, not the top row: Full Set sits in row 1,
    // behind Lite with its number 3.
    EXPECT_EQ(view.selected, 1);
}

TEST_F(DistroSelectTest, DoneStoresTheChoice) {
    // The file list is cleared only when the choice differs from the stored number. With 3 stored,
    // row 0 is number 3 again and the file stays; with 1 stored, row 2 is number 7, so 7 is stored
    // and the files go.
    struct Case {
        const char* why;
        const char* stored; // nullptr: no preference yet
        int row;
        const char* expected;
        bool filesCleared;
    } cases[] = {
        {"the stored one again", "3", 0, "3", false},
        {"another one", "1", 2, "7", true},
        {"nothing stored yet counts as 0", nullptr, 1, "1", true},
        {"no row selected", "3", -1, "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The case before may have kept or cleared the file. Clearing and adding gives exactly one
        // file either way.
        env.prefs->ClearFiles();
        env.prefs->SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\A.toc"), QStringLiteral("m")));
        if (c.stored)
            env.prefs->SetPref(QStringLiteral("UseDistribution"), QString::fromLatin1(c.stored));
        else
            env.prefs->RemovePref(QStringLiteral("UseDistribution"));
        FakeDistroSelectView v;
        v.whileOpen = [&](FakeDistroSelectView& open) {
            open.selected = c.row;
            open.logic->Done_Action();
        };
        LumoraDistroSelect logic(v, *env.prefs);
        logic.ShowModal();
        EXPECT_EQ(v.closed, 1);
        EXPECT_EQ(useDistribution(),
                  c.row < 0 && !c.stored ? QStringLiteral("missing") : QString::fromLatin1(c.expected));
        // GetFileCount gives the last index, not the number of files: 0 for one file, -1 for none.
        EXPECT_EQ(env.prefs->GetFileCount(), c.filesCleared ? -1 : 0);
    }
}

TEST_F(DistroSelectTest, WithoutDistributionOneNothingIsSelectedAndDoneChangesNothing) {
    env.prefs->ClearDists();
    env.prefs->SetDist(-1, makeLumoraDistribution(4, QStringLiteral("Four")));
    // The stored 1 is not in the list, whose only entry is number 4. Nothing is selected then, and
    // Done must leave both this preference and the file list alone.
    env.prefs->SetPref(QStringLiteral("UseDistribution"), QStringLiteral("1"));
    view.whileOpen = [](FakeDistroSelectView& open) {
        open.logic->Done_Action();
    };
    LumoraDistroSelect logic(view, *env.prefs);
    logic.ShowModal();
    EXPECT_EQ(view.rows, QStringList{QStringLiteral("Four")});
    EXPECT_EQ(view.selected, -1);
    EXPECT_EQ(useDistribution(), QStringLiteral("1"));
    EXPECT_EQ(env.prefs->GetFileCount(), 0);
}

TEST_F(DistroSelectTest, QtWindow) {
    env.prefs->SetPref(QStringLiteral("UseDistribution"), QStringLiteral("1"));
    // Pressing Done, Escape, and Return on the list (Done is the default button), each after a choice.
    enum class Press { Done, Escape, Return };
    // Each choice differs from what the round before stored: 1 becomes 7, then 3, then 7 again. A
    // press that stores nothing therefore cannot pass. Escape is no cancel here, as its choice of
    // row 0 must be stored as 3.
    const std::pair<Press, int> cases[] = {{Press::Done, 2}, {Press::Escape, 0}, {Press::Return, 2}};
    for (const auto& [press, choice] : cases) {
        SCOPED_TRACE(int(press));
        bool checked = false;
        QtLumoraDistroSelectView window;
        // ShowModal blocks, so the checks and the key press are queued first and run inside its
        // event loop.
        QTimer::singleShot(0, &window, [&] {
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Untitled"));
            EXPECT_EQ(window.size(), QSize(382, 118));
            EXPECT_EQ(window.StaticText1->text(),
                      QStringLiteral("Please Select the Lumora Distribution you wish to use"));
            EXPECT_EQ(window.LumoraDists->count(), 3);
            // Full Set comes up in each round, even after 7 or 3 was stored: the selection made on
            // opening goes by number 1, not by the preference.
            EXPECT_EQ(window.LumoraDists->currentText(), QStringLiteral("Full Set"));
            EXPECT_EQ(window.Done->text(), QStringLiteral("Done"));
            EXPECT_TRUE(window.Done->isDefault());
            window.LumoraDists->setCurrentIndex(choice);
            checked = true;
            if (press == Press::Escape)
                QTest::keyClick(&window, Qt::Key_Escape);
            else if (press == Press::Return)
                QTest::keyClick(window.LumoraDists, Qt::Key_Return);
            else
                QTest::mouseClick(window.Done, Qt::LeftButton);
        });
        // A key that does nothing must fail the test, not hang it: the window is then closed without Done.
        QTimer::singleShot(5000, &window, [&window] { window.QDialog::done(QDialog::Rejected); });
        LumoraDistroSelect logic(window, *env.prefs);
        logic.ShowModal();
        // Shows that the queued function ran to its press; without this a window that closed by
        // itself could go unnoticed.
        EXPECT_TRUE(checked);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(useDistribution(), choice == 0 ? QStringLiteral("3") : QStringLiteral("7"));
    }
}

TEST_F(DistroSelectTest, FirstStartFetchShowsTheChooserModally) {
    // The start-up path: the fetch stores the list, then the real chooser opens; the wait ends once the
    // user has chosen.
    ScriptedServer server([](ScriptedServer& s, const QByteArray& sent) {
        // Answers the request with two distributions, each given as its number and its name.
        if (sent == "D\n")
            s.send("1 Full Set\n2 Lite\nD\n9\n");
    });
    ASSERT_TRUE(ServerAddress::setOverride(server.address()));
    // The main window's logic lets the fetch show the chooser from its factory.
    FakeLumoraMainView mainView;
    QtViewFactory views(nullptr);
    LumoraMain main(mainView, views);
    bool sawChooser = false;
    QTimer poll;
    // The chooser opens inside FetchAndWait at a moment the test cannot know, so a timer looks for
    // it every 5 milliseconds. It goes on firing while the modal window is open, which lets it
    // make the choice and click Done.
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* chooser = qobject_cast<QtLumoraDistroSelectView*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        sawChooser = true;
        EXPECT_EQ(chooser->LumoraDists->count(), 2);
        // Row 1 is Lite with number 2, so the stored value can be told from the preselected Full
        // Set.
        chooser->LumoraDists->setCurrentIndex(1);
        chooser->Done->click();
    });
    poll.start(5);
    RetrieveDistro::FetchAndWait();
    poll.stop();
    // The override is global and would send later fetches to this test's server, which ends with
    // the test.
    ServerAddress::clearOverride();
    EXPECT_TRUE(sawChooser);
    // This count is a last index as well: 1 for two distributions.
    EXPECT_EQ(env.prefs->GetDistCount(), 1);
    EXPECT_EQ(useDistribution(), QStringLiteral("2"));
    EXPECT_EQ(env.prefs->GetFileCount(), -1); // another distribution: the stored list is gone
}
