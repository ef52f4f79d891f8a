/*
 * Checks the window that shows an addon's TOC details, both opened directly and through
 * LumraFunctions::ShowTocWindow. A scripted view stores the title and text it is handed and, once
 * shown, presses the button on its logic at once, so no test waits for a user. Views from the
 * factory are gone when ShowTocWindow returns, so a recording view copies their contents into the
 * fixture's Seen. The fixture makes its own TOCManager the context's current one, and
 * ShowTocWindow is expected to find its records there.
 */
#include <gtest/gtest.h>

#include "addons/TOCManager.h"
#include "core/LumoraContext.h"
#include "support/TestEnvironment.h"
#include "windows/FakeViews.h"
#include "windows/dependents/Dependents.h"

namespace {

/// A view that records what it was given and presses "Close" when shown.
class ScriptedDependentsView : public DependentsView {
public:
    void attach(Dependents* attached) override { logic = attached; }
    void setTitle(const QString& t) override { title = t; }
    void setDependText(const QString& t) override { text = t; }
    void showModal() override {
        ++shown;
        open = true;
        if (logic)
            logic->PushButton1_Action();
    }
    void closeWindow() override { open = false; }

    Dependents* logic = nullptr;
    QString title;
    QString text;
    int shown = 0;
    bool open = false;
};

/// What the views made by the factory were given; they live only while ShowTocWindow runs.
struct Seen {
    QStringList titles;
    QStringList texts;
};

class RecordingView : public ScriptedDependentsView {
public:
    explicit RecordingView(Seen& seen)
        : m_seen(seen) {}
    void showModal() override {
        m_seen.titles.append(title);
        m_seen.texts.append(text);
        ScriptedDependentsView::showModal();
    }

private:
    Seen& m_seen;
};

class DependentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ShowTocWindow is not given a manager, so a test that needs a record must put it into
        // this one.
        LumoraContext::current().addOnTocs = &manager;
        views.dependents = [this] {
            return std::make_unique<RecordingView>(seen);
        };
    }

    TestEnvironment env;
    FakeViewFactory views;
    TOCManager manager;
    Seen seen;
};

TEST_F(DependentsTest, ShowsTitleAndTextAndClosesOnTheButton) {
    auto item = std::make_shared<AddOnItem>();
    item->name = QStringLiteral("Main");
    AddOnTOCPtr record = manager.ParseTOC(QByteArray("## Interface: 11200\n## Author: X\n"));
    record->addonRoot = item;
    manager.SetTOC(QStringLiteral("Main"), record);

    ScriptedDependentsView view;
    {
        Dependents window(view);
        window.Open(QStringLiteral("Main"), *record);
        window.ShowModal();
        EXPECT_EQ(view.title, QStringLiteral("Main AddOn Information"));
        // 11200 reads as 1, 12 and 00, hence 1.12.0. The record has no Notes line, so the
        // description stays empty but keeps its label.
        EXPECT_EQ(view.text, QStringLiteral("Interface version: 1.12.0\nAuthor: X\nDescription: \n"));
        EXPECT_EQ(view.shown, 1);
        EXPECT_FALSE(view.open);
    }
    // The inner block ends the window's life before the view's, and by then the view must no
    // longer point to it.
    EXPECT_EQ(view.logic, nullptr);
}

TEST_F(DependentsTest, ShowTocWindowUsesTheFactorysView) {
    manager.SetTOC(QStringLiteral("Lib"), manager.ParseTOC(QByteArray("## Notes: A library\n")));
    LumraFunctions::ShowTocWindow(QStringLiteral("Lib"), views);
    EXPECT_EQ(seen.titles, QStringList{QStringLiteral("Lib AddOn Information")});
    EXPECT_EQ(seen.texts, QStringList{QStringLiteral("Interface version: \nAuthor: \nDescription: A library\n")});
    EXPECT_TRUE(env.prompter.messages.isEmpty());
}

TEST_F(DependentsTest, AnAddonWithoutARecordGetsTheMessage) {
    LumraFunctions::ShowTocWindow(QStringLiteral("NoToc"), views);
    LumoraContext::current().addOnTocs = nullptr;
    LumraFunctions::ShowTocWindow(QStringLiteral("NoToc"), views);
    // One message comes from a manager without the record, the second from having no manager at
    // all.
    EXPECT_EQ(env.prompter.messages, QStringList(2, QStringLiteral("This addon has no toc entry of any kind")));
    EXPECT_TRUE(seen.titles.isEmpty());
}

} // namespace
