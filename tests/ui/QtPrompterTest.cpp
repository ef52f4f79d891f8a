// The windowed program's message dialogs, offscreen: a pressed button is told apart from a dialog left
// without one, and each dependency question maps the latter to the answer that changes nothing.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "addons/DependencyRules.h"
#include "addons/TOCManager.h"
#include "core/LumoraContext.h"
#include "platform/Platform.h"
#include "support/TestEnvironment.h"
#include "ui/QtPrompter.h"
#include "windows/FakeViews.h"
#include "windows/installer/InstallerFixture.h"

namespace {

using Leave = std::function<void(QMessageBox&)>;

void pressEscape(QMessageBox& box) {
    // Where the keyboard focus is, as the user's key press arrives.
    QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_Escape);
}

void closeBox(QMessageBox& box) {
    box.close();
}

Leave pressButton(const QString& caption) {
    return [caption](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == caption)
                QTest::mouseClick(button, Qt::LeftButton);
        }
    };
}

/// Runs the question while a user leaves the dialog as given once it is shown; answers whether the dialog
/// was shown and left that way.
bool answered(const Leave& leave, const std::function<void()>& ask) {
    bool acted = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || acted)
            return;
        acted = true;
        leave(*box);
    });
    // A dialog nobody could leave still ends the test.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->hide();
    });
    user.start(10);
    guard.start(10000);
    ask();
    return acted && guard.isActive();
}

class QtPrompterTest : public ::testing::Test {
protected:
    void SetUp() override {
        LumoraContext::current().platform.setPrompter(&prompter);
        LumoraContext::current().addOnTocs = &tocs;
        // B is required by A, so every question about B is asked.
        for (const auto& [name, toc] : {std::pair{"B", ""}, std::pair{"A", "## Dependencies: B\n"}}) {
            auto node = std::make_shared<AddOnItem>();
            node->name = QString::fromLatin1(name);
            AddOnTOCPtr record = tocs.ParseTOC(QByteArray(toc));
            record->addonRoot = node;
            tocs.SetTOC(node->name, record);
            nodes.insert(node->name, node);
        }
        tocs.FillInUtilizes();
    }
    void TearDown() override { LumoraContext::current().addOnTocs = nullptr; }
    AddOnItemPtr node(const char* name) const { return nodes.value(QString::fromLatin1(name)); }

    TestEnvironment env;
    QtPrompter prompter;
    TOCManager tocs;
    QHash<QString, AddOnItemPtr> nodes;
};

TEST_F(QtPrompterTest, TellsAPressedButtonFromADialogLeftWithoutOne) {
    MessageDialogRequest request;
    request.message = QStringLiteral("Question");
    request.actionCaption = QStringLiteral("Yes");
    request.cancelCaption = QStringLiteral("No");
    request.alternateCaption = QStringLiteral("Maybe");
    struct Case {
        const char* name;
        Leave leave;
        DialogButton answer;
    };
    const Case cases[] = {
        {"action", pressButton(QStringLiteral("Yes")), DialogButton::Action},
        {"cancel", pressButton(QStringLiteral("No")), DialogButton::Cancel},
        {"third", pressButton(QStringLiteral("Maybe")), DialogButton::Alternate},
        {"Escape", pressEscape, DialogButton::Closed},
        {"close box", closeBox, DialogButton::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogButton answer = DialogButton::Action;
        EXPECT_TRUE(answered(c.leave, [&] { answer = prompter.showMessageDialog(request); }));
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(QtPrompterTest, EscapeOrClosingADependencyQuestionChangesNothing) {
    ScriptedInstallerView installerView;
    FakeViewFactory views;
    Installer installer(installerView, views);
    struct Question {
        const char* name;
        std::function<bool()> ask;
        bool unchanged; // the answer that leaves everything as it is
    };
    const Question questions[] = {
        {"disable although others need it",
         [&] { return Addons::HandleDependencyDisabled(LumoraContext::current(), node("B")); }, false},
        {"disable the dependants too",
         [&] { return Addons::HandleDependatsDisable(LumoraContext::current(), node("B")); }, false},
        {"not install although others need it", [&] { return installer.HandleDependencyInstall(node("B")); }, true},
    };
    for (const Question& q : questions) {
        for (const auto& [how, leave] :
             {std::pair{"Escape", Leave(pressEscape)}, std::pair{"close box", Leave(closeBox)}}) {
            SCOPED_TRACE(testing::Message() << q.name << ", " << how);
            bool answer = !q.unchanged;
            EXPECT_TRUE(answered(leave, [&] { answer = q.ask(); }));
            EXPECT_EQ(answer, q.unchanged);
            EXPECT_FALSE(node("A")->disabled);
        }
    }
}

} // namespace
