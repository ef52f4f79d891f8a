// The update report and the about box, the web links, the command line and the handler of unhandled
// errors, driven without widgets.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "platform/Platform.h"
#include "support/TestEnvironment.h"
#include "windows/FakeViews.h"
#include "windows/ProgramWindows.h"
#include "windows/WebLinks.h"
#include "windows/about/AboutWindow.h"
#include "windows/app/App.h"
#include "windows/app/StartOptions.h"
#include "windows/changelog/ChangeLogWin.h"

using C = LumoraMainView::Control;

namespace {

// ---- The update report and the about box ---------------------------------------------------------------

TEST(ChangeLogWin, ShowsTheReportWhileTheProgramStateNamesItAndResetsItWhenClosed) {
    TestEnvironment env;
    FakeChangeLogView view;
    ChangeLogWin window(view);
    // Neither the open nor the closed state is -1, so a script that did not run would make the
    // check for 6 fail.
    qint32 stateWhileOpen = -1;
    bool registered = false;
    // Runs within ShowModal and presses the window's button. The values are noted here because
    // both the program state and the registration are gone by the time ShowModal returns.
    view.duringModal = [&](FakeChangeLogView& shown) {
        stateWhileOpen = LumoraContext::current().programState;
        registered = ProgramWindows::isOpen(ChangeLogWin::kProgramState);
        shown.logic->PushButton1_Action();
    };
    window.ShowModal(QStringLiteral("the report"));
    EXPECT_EQ(view.text, QStringLiteral("the report"));
    EXPECT_EQ(stateWhileOpen, 6);
    EXPECT_TRUE(registered);
    // The button has to close the window through the view, since the count rises in the view's
    // closeWindow and not in the logic's Close.
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(LumoraContext::current().programState, 0);
    EXPECT_FALSE(ProgramWindows::isOpen(ChangeLogWin::kProgramState));

    // Closed by the error handler's registry instead of its button.
    view.duringModal = [](FakeChangeLogView&) {
        ProgramWindows::close(ChangeLogWin::kProgramState);
    };
    // The same window and view are shown a second time, so the count goes from 1 to 2. It also
    // shows that closing leaves the window fit for another run.
    window.ShowModal(QStringLiteral("again"));
    EXPECT_EQ(view.closes, 2);
    EXPECT_EQ(LumoraContext::current().programState, 0);
}

TEST(AboutWindow, ShowsTheVersionAndCreditsAndAClickOnTheBackgroundClosesIt) {
    TestEnvironment env;
    // Three different numbers are used so that swapped parts would show: major 1, minor 2 and
    // patch 3 give v1.2(3).
    EXPECT_EQ(AboutWindow::AppNameText(1, 2, 3), QStringLiteral("Lumora\n v1.2(3)"));
    FakeAboutView view;
    AboutWindow window(view);
    qint32 stateWhileOpen = -1;
    view.duringModal = [&](FakeAboutView& shown) {
        stateWhileOpen = LumoraContext::current().programState;
        // A click on the background goes through the logic, which closes the view; the count of 1
        // below proves that path.
        shown.logic->MouseDown();
    };
    window.ShowModal();
    EXPECT_EQ(stateWhileOpen, 7);
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(LumoraContext::current().programState, 0);
    // Compared with the text built from the program's own version numbers, so a new version needs
    // no change here.
    EXPECT_EQ(view.controlText(AboutWindowView::Control::appname),
              AboutWindow::AppNameText(LUMORA_VERSION_MAJOR, LUMORA_VERSION_MINOR, LUMORA_VERSION_PATCH));
    EXPECT_EQ(view.controlText(AboutWindowView::Control::StaticText3),
              WebLinks::defaultAddress(WebLinks::Link::IconDesigner));
    // These texts just have to be present; their wording is left free to change.
    for (const auto control : {AboutWindowView::Control::StaticText1, AboutWindowView::Control::StaticText2,
                               AboutWindowView::Control::StaticText4})
        EXPECT_FALSE(view.controlText(control).isEmpty());
}

// ---- Web links -----------------------------------------------------------------------------------------

TEST(WebLinks, StoredAddressesOverrideTheDefaultsWhenTheyAreWebAddresses) {
    TestEnvironment env;
    QList<QUrl> opened;
    // The opener records addresses instead of starting a browser. It refers to the local list and
    // stays set globally, so it must be taken out before the test ends.
    WebLinks::setOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // Pairs of the stored value and the address expected to open. A null pointer means that
    // nothing is stored, which is a different case from a stored empty text, though both lead to
    // the default. Spaces around an address are dropped, and schemes other than http and https
    // fall back to the default.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "https://lumora.example.org/"},
        {"https://mirror.example.net/lumora", "https://mirror.example.net/lumora"},
        {"  http://mirror.example.net/  ", "http://mirror.example.net/"},
        {"javascript:alert(1)", "https://lumora.example.org/"},
        {"file:///etc/passwd", "https://lumora.example.org/"},
        {"not an address", "https://lumora.example.org/"},
        {"", "https://lumora.example.org/"},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored ? stored : "(missing)");
        // Removed for every case, so that the case without a stored value does not find the one
        // before it.
        env.prefs->RemovePref(QStringLiteral("HomeURL"));
        if (stored)
            env.prefs->SetPref(QStringLiteral("HomeURL"), QString::fromLatin1(stored));
        WebLinks::open(WebLinks::Link::Home);
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.last(), QUrl(QString::fromLatin1(expected)));
    }
    QStringList keys;
    for (const auto link :
         {WebLinks::Link::Home, WebLinks::Link::UsersGuide, WebLinks::Link::Lorekeep, WebLinks::Link::IconDesigner}) {
        keys.append(WebLinks::preferenceKey(link));
        EXPECT_TRUE(QUrl(WebLinks::defaultAddress(link)).isValid());
    }
    // The keys are written out because stored addresses are looked up by them: after a rename, an
    // address already stored would no longer be found.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("HomeURL"), QStringLiteral("UsersGuideURL"),
                                 QStringLiteral("LorekeepURL"), QStringLiteral("IconDesignerURL")}));
    WebLinks::setOpener({});
}

TEST(WebLinks, WhenNothingOpensTheAddressTheUserIsToldItToCopy) {
    TestEnvironment env;
    LoggingClass log;
    log.OpenLog(QStringLiteral("Lumora Run Log.txt"), false);
    // The context keeps a plain pointer to this local log, so it has to be set back to null before
    // the log goes out of scope.
    LumoraContext::current().log = &log;
    // An opener that reports failure and an empty function have to lead to the same message.
    const std::pair<const char*, std::function<bool(const QUrl&)>> openers[] = {
        {"no browser starts",
         [](const QUrl&) {
             return false;
         }},
        {"no opener at all", nullptr},
    };
    for (const auto& [what, opener] : openers) {
        SCOPED_TRACE(what);
        WebLinks::setOpener(opener);
        // Cleared for each opener, so the count of 4 below means exactly one dialog for each of
        // the four links.
        env.prompter.dialogs.clear();
        for (const auto link : {WebLinks::Link::Home, WebLinks::Link::UsersGuide, WebLinks::Link::Lorekeep,
                                WebLinks::Link::IconDesigner}) {
            EXPECT_FALSE(WebLinks::open(link));
            // Stops the test when no dialog came up, since last() must not be called on an empty
            // list.
            ASSERT_FALSE(env.prompter.dialogs.isEmpty());
            const QString message = env.prompter.dialogs.last().message;
            // The user has to copy the address by hand, so the message must contain it in full
            // along with the name of the page.
            EXPECT_TRUE(message.contains(WebLinks::address(link).toString())) << message.toStdString();
            EXPECT_TRUE(message.contains(WebLinks::pageName(link))) << message.toStdString();
        }
        EXPECT_EQ(env.prompter.dialogs.size(), 4);
    }
    QFile logFile(env.appPath() + QStringLiteral("/Lumora Run Log.txt"));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    // The log has to name the failure as well, so it can be traced after the dialog is gone.
    EXPECT_TRUE(logFile.readAll().contains("No web browser could be started for https://"));

    // The opposite case: an opener that succeeds must leave the user undisturbed.
    WebLinks::setOpener([](const QUrl&) { return true; });
    env.prompter.dialogs.clear();
    EXPECT_TRUE(WebLinks::open(WebLinks::Link::Home));
    EXPECT_TRUE(env.prompter.dialogs.isEmpty());
    WebLinks::setOpener({});
    LumoraContext::current().log = nullptr;
}

// ---- The command line ----------------------------------------------------------------------------------

TEST(StartOptions, ParsesTheProgramsSwitchesAndRejectsTheRest) {
    QTemporaryDir dir;
    // The folder name contains spaces, so the case that uses it also covers a path that must be
    // taken whole.
    const QString folder = dir.path() + QStringLiteral("/World of Warcraft");
    QDir().mkpath(folder);
    // An ordinary file that exists, used to show that the folder switch wants a folder and not
    // just any existing path.
    QFile file(dir.path() + QStringLiteral("/plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // One command line and its outcome. With strict set, the toolkit's own options are no longer
    // expected among the arguments; without it they may still be there. ok says whether the error
    // text should be empty, and check looks at the parsed values, or is null when the error alone
    // matters.
    struct Case {
        QStringList arguments;
        bool strict;
        bool ok;
        std::function<bool(const StartOptions&)> check;
    };
    // The server cases lie on both sides of each limit. A host may come with or without a port,
    // and an IPv6 address with a port stands in brackets. Port 0 and port 65536 fall just outside
    // the range of valid ports and are refused, as are an empty port, an empty host and a second
    // colon.
    const Case cases[] = {
        {{},
         true,
         true,
         [](const StartOptions& o) {
             return !o.showHelp && !o.cancelAutorun && o.server.isEmpty();
         }},
        {{QStringLiteral("--help")},
         true,
         true,
         [](const StartOptions& o) {
             return o.showHelp;
         }},
        {{QStringLiteral("--version")},
         true,
         true,
         [](const StartOptions& o) {
             return o.showVersion;
         }},
        {{QStringLiteral("--cancel-autorun"), QStringLiteral("--cancel-autopatch")},
         true,
         true,
         [](const StartOptions& o) {
             return o.cancelAutorun && o.cancelAutopatch;
         }},
        {{QStringLiteral("--server"), QStringLiteral("patch.example.org:9000")},
         true,
         true,
         [](const StartOptions& o) {
             return o.server == QStringLiteral("patch.example.org:9000");
         }},
        {{QStringLiteral("--server=patch.example.org")},
         true,
         true,
         [](const StartOptions& o) {
             // The form with an equals sign must give the same result as a separate argument.
             // Without a port the text is kept as typed, with no default added.
             return o.server == QStringLiteral("patch.example.org");
         }},
        {{QStringLiteral("--server"), QStringLiteral("[::1]:8087")}, true, true, nullptr},
        {{QStringLiteral("--server"), QStringLiteral("127.0.0.1")}, true, true, nullptr},
        {{QStringLiteral("--server"), QStringLiteral("bad host")}, true, false, nullptr},
        {{QStringLiteral("--server"), QStringLiteral("host:0")}, true, false, nullptr},
        {{QStringLiteral("--server"), QStringLiteral("host:65536")}, true, false, nullptr},
        {{QStringLiteral("--server"), QStringLiteral("host:")}, true, false, nullptr},
        {{QStringLiteral("--server"), QStringLiteral(":8087")}, true, false, nullptr},
        {{QStringLiteral("--server"), QStringLiteral("host:80:81")}, true, false, nullptr},
        {{QStringLiteral("--server")}, true, false, nullptr},
        {{QStringLiteral("--wow-folder"), folder + QStringLiteral("/")},
         true,
         true,
         [folder](const StartOptions& o) {
             // The argument ended in a slash and the expected folder does not, so the parser has
             // to normalise the path. The folder is captured by value, which keeps the check
             // independent of the local variable.
             return o.wowFolder == folder;
         }},
        {{QStringLiteral("--wow-folder"), dir.path() + QStringLiteral("/missing")}, true, false, nullptr},
        {{QStringLiteral("--wow-folder"), file.fileName()}, true, false, nullptr},
        {{QStringLiteral("--bogus")}, true, false, nullptr},
        {{QStringLiteral("--help=yes")}, true, false, nullptr},
        {{QStringLiteral("-")}, true, false, nullptr},
        // Before the toolkit has taken its options out, one-dash options and their values are its own.
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--cancel-autorun")},
         false,
         true,
         [](const StartOptions& o) {
             // Here offscreen is accepted as the value of -platform and not taken for a stray
             // argument, and the program's own switch after it is still recognised. The next case
             // gives the same pair with strict set and is refused.
             return o.cancelAutorun;
         }},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, true, false, nullptr},
        {{QStringLiteral("stray")}, true, false, nullptr},
        {{QStringLiteral("--bogus")}, false, false, nullptr},
        // Judged before the toolkit has seen them: only its own options pass.
        {{QStringLiteral("stray")}, false, false, nullptr},
        {{QStringLiteral("-bogus")}, false, false, nullptr},
        {{QStringLiteral("-platform")}, false, false, nullptr},
        {{QStringLiteral("-style=fusion"), QStringLiteral("-reverse")}, false, true, nullptr},
        {{QStringLiteral("-h")},
         false,
         true,
         [](const StartOptions& o) {
             // The short form passes without strict too, although one-dash options are otherwise
             // left to the toolkit at that point.
             return o.showHelp;
         }},
        {{QStringLiteral("-V")},
         true,
         true,
         [](const StartOptions& o) {
             return o.showVersion;
         }},
        // The unattended run's output switches mean nothing to a windowed run.
        {{QStringLiteral("--json")}, false, false, nullptr},
        {{QStringLiteral("--quiet")}, true, false, nullptr},
        {{QStringLiteral("--verbose")}, false, false, nullptr},
        {{QStringLiteral("--headless"), QStringLiteral("--json")},
         false,
         true,
         [](const StartOptions& o) {
             // The same switch was refused above when it stood alone: it needs --headless beside
             // it.
             return o.json;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const StartOptions options = StartOptions::parse(c.arguments, c.strict);
        // An empty error text is the sign of success, so the comparison covers accepted and
        // refused lines alike and prints the error when they differ.
        EXPECT_EQ(options.error.isEmpty(), c.ok) << options.error.toStdString();
        if (c.check) {
            EXPECT_TRUE(c.check(options));
        }
    }
    EXPECT_TRUE(StartOptions::versionText().contains(QStringLiteral(LUMORA_VERSION_STRING)));
    // Each switch named here has to appear in the usage text, so help cannot fall behind the
    // parser for these six.
    for (const char* option :
         {"--help", "--version", "--cancel-autorun", "--cancel-autopatch", "--server", "--wow-folder"})
        EXPECT_TRUE(StartOptions::usage().contains(QString::fromLatin1(option))) << option;
}

// ---- The handler of unhandled errors -------------------------------------------------------------------

class UnhandledErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.makeGameFolder();
        QDir().mkpath(env.gamePath() + QStringLiteral("/WoWTest"));
        LumoraContext::current().lumoraInstalled = true;
        main = std::make_unique<LumoraMain>(view, views);
        // The handler gets a plain pointer; the window remains the property of the fixture.
        app.setMainWindow(main.get());
        log.OpenLog(QStringLiteral("Lumora Run Log.txt"), false);
        // The log is a member and so lives through the whole test. Tests that want no log set this
        // pointer to null themselves.
        LumoraContext::current().log = &log;
    }
    void TearDown() override {
        // The registry is global and its entries call back into this fixture. They must be gone
        // before the fixture is, including those of a test that failed before its window closed.
        for (qint32 state = 1; state <= 8; ++state)
            ProgramWindows::remove(state, &windows[state]);
    }

    // Reads the file while the log is still open, so it shows what has been written out so far. A
    // file that cannot be opened gives an empty text.
    QString logText() const {
        QFile file(env.appPath() + QStringLiteral("/Lumora Run Log.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Stand-ins for the windows of the program states 1 to 8: each records that it was closed and what
    // the main window's state was at that moment.
    void openStandIn(qint32 state) {
        // Puts the program in the state it has with that window in front, then registers the way
        // to close it. The callback does what a real window does on closing: it leaves the
        // registry and sets the program state back to 0. It notes MainState first, so a test can
        // tell whether the main window was reset before or after the close.
        LumoraContext::current().programState = state;
        ProgramWindows::add(state, &windows[state], [this, state] {
            closedStates.append(state);
            mainStateAtClose = main->MainState;
            ProgramWindows::remove(state, &windows[state]);
            LumoraContext::current().programState = 0;
        });
    }

    TestEnvironment env;
    FakeLumoraMainView view;
    FakeViewFactory views;
    std::unique_ptr<LumoraMain> main;
    App app;
    LoggingClass log;
    // The addresses serve as identities in the registry; the values are not read. Nine entries let
    // the states 1 to 8 be used as indexes directly, with entry 0 left over.
    int windows[9] = {};
    QList<qint32> closedStates;
    qint32 mainStateAtClose = -1;
};

TEST_F(UnhandledErrorTest, ReportsTheErrorInTheLogWithAnEmptyLineAfterEachText) {
    // The main window is already idle, so this test looks at the report alone.
    main->MainState = 1;
    EXPECT_TRUE(app.UnhandledException(
        UnhandledError{42, QStringLiteral("boom"), {QStringLiteral("frame a"), QStringLiteral("frame b")}}));
    // The checks below read the first dialog, so the test must stop here if there is none.
    ASSERT_EQ(env.prompter.dialogs.size(), 1);
    EXPECT_EQ(env.prompter.dialogs.first().message, QStringLiteral("There was an unhandled exception."));
    // The fixed message is never all the user reads: what failed, where and why follow it.
    EXPECT_EQ(env.prompter.dialogs.first().explanation, QStringLiteral("boom"));
    // Compared as a whole, so an extra or missing line fails as well. Six texts are logged, the
    // two frames included, and each is followed by two line breaks: one ends the text and one
    // makes the empty line.
    EXPECT_EQ(logText(), QStringLiteral("An excpetion occured.\n\nErrNum: 42\n\nMessage: boom\n\nStack trace:\n\n"
                                        "frame a\n\nframe b\n\n"));
}

TEST_F(UnhandledErrorTest, TheReportOfARaisedErrorCarriesItsNumberMessageAndCallStack) {
    try {
        // Thrown for real rather than built by hand, so the call stack comes from an actual throw.
        throw LumoraError(1234, QStringLiteral("Nil object"));
    } catch (const LumoraError& error) {
        app.UnhandledException(UnhandledError::from(error));
    }
    const QString text = logText();
    EXPECT_TRUE(text.contains(QStringLiteral("ErrNum: 1234\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Message: Nil object\n")));
    // Takes what follows the heading; without the heading this is empty and the check below fails.
    // The frames themselves differ between builds, so they are not compared.
    const QString stack = text.section(QStringLiteral("Stack trace:\n\n"), 1);
    EXPECT_FALSE(stack.trimmed().isEmpty());
}

TEST_F(UnhandledErrorTest, ClosesTheWindowInFrontAndReturnsTheMainWindowToIdle) {
    // State 0 stands for no window in front, and 1 to 8 for each window in turn. All nine passes
    // share one fixture, so the records are reset at the start of each.
    for (qint32 state = 0; state <= 8; ++state) {
        SCOPED_TRACE(state);
        closedStates.clear();
        mainStateAtClose = -1;
        for (qint32 open = 1; open <= 8; ++open)
            ProgramWindows::remove(open, &windows[open]);
        main->MainState = 9;
        // Brings the controls in line with the busy state, so that Configure being enabled
        // afterwards is the work of the handler.
        main->SetButtonStates();
        // A marker set after the buttons were updated: whether it survives shows if the handler
        // wrote a status of its own.
        view.controls[C::status].text = QStringLiteral("Downloading");
        if (state == 0)
            LumoraContext::current().programState = 0;
        else
            openStandIn(state);
        EXPECT_TRUE(app.UnhandledException(UnhandledError{1, QStringLiteral("x"), {}}));
        // Exactly the window in front is closed, and once; a second call would put its state in
        // the list twice.
        EXPECT_EQ(closedStates, state == 0 ? QList<qint32>{} : QList<qint32>{state});
        EXPECT_EQ(LumoraContext::current().programState, 0);
        EXPECT_EQ(main->MainState, 1);
        EXPECT_TRUE(view.controls[C::Configure].enabled);
        // The status turns to Error with no window open or with the installer in front, states 0
        // and 1. For state 2, as for the rest up to 8, the marker Downloading stays.
        EXPECT_EQ(view.controls[C::status].text, state <= 1 ? QStringLiteral("Error") : QStringLiteral("Downloading"));
    }
}

TEST_F(UnhandledErrorTest, WithTheInstallerInFrontTheActivityIsCancelledBeforeTheInstallerCloses) {
    main->MainState = 7;
    main->SetButtonStates();
    openStandIn(1);
    app.UnhandledException(UnhandledError{5, QStringLiteral("x"), {}});
    EXPECT_EQ(closedStates, QList<qint32>{1});
    EXPECT_EQ(mainStateAtClose, 1);
    EXPECT_EQ(view.controls[C::status].text, QStringLiteral("Error"));
}

TEST_F(UnhandledErrorTest, AnErrorWhileTheHandlersDialogIsUpIsLoggedWithoutASecondDialog) {
    // Raises a second error from within the dialog of the first, as an event handled while the
    // dialog is up might do. The request is passed to the base class, which records it, after the
    // second error has been dealt with.
    class ReentrantPrompter : public ScriptedPrompter {
    public:
        DialogButton showMessageDialog(const MessageDialogRequest& request) override {
            if (app && !raised) {
                // Set before the nested call, so that a dialog shown for the second error would be
                // recorded instead of raising another error without end.
                raised = true;
                app->UnhandledException(UnhandledError{2, QStringLiteral("second"), {}});
            }
            return ScriptedPrompter::showMessageDialog(request);
        }
        App* app = nullptr;
        bool raised = false;
    } prompter;
    prompter.app = &app;
    LumoraContext::current().platform.setPrompter(&prompter);
    app.UnhandledException(UnhandledError{1, QStringLiteral("first"), {}});
    // One dialog is on record, that of the first error, yet both errors are counted and both reach
    // the log.
    EXPECT_EQ(prompter.dialogs.size(), 1);
    EXPECT_EQ(app.unhandledCount(), 2);
    EXPECT_TRUE(logText().contains(QStringLiteral("Message: first\n")));
    EXPECT_TRUE(logText().contains(QStringLiteral("Message: second\n")));
    EXPECT_EQ(main->MainState, 1);
    // The prompter above is local to this test, so the environment's own has to be put back before
    // it disappears.
    LumoraContext::current().platform.setPrompter(&env.prompter);
}

TEST_F(UnhandledErrorTest, TheGuardCatchesEveryKindOfError) {
    // A caught error makes guard return true, even though the function it was given never returned
    // a value.
    EXPECT_TRUE(app.guard([]() -> bool { throw LumoraError(7, QStringLiteral("ours")); }));
    EXPECT_TRUE(app.guard([]() -> bool { throw std::out_of_range("index 5 out of range"); }));
    // An int has no message to take over, so the report falls back on a fixed text. For the
    // standard exception above, the text of what() is used with number 0.
    EXPECT_TRUE(app.guard([]() -> bool { throw 42; }));
    // Without an error the function's own result comes through and nothing is counted, so the
    // total below is 3 and not 4.
    EXPECT_FALSE(app.guard([] { return false; }));
    EXPECT_EQ(app.unhandledCount(), 3);
    const QString text = logText();
    EXPECT_TRUE(text.contains(QStringLiteral("ErrNum: 7\n\nMessage: ours\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("ErrNum: 0\n\nMessage: index 5 out of range\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Message: An exception of unknown type.\n")));
}

TEST_F(UnhandledErrorTest, WithoutALogFileTheReportGoesToTheSystemLogAndTheProgramGoesOn) {
    // The handler must cope with a null log pointer. Going from state 4 to 1 shows that the rest
    // of its work, returning the main window to idle, is still done.
    LumoraContext::current().log = nullptr;
    main->MainState = 4;
    EXPECT_TRUE(app.UnhandledException(UnhandledError{3, QStringLiteral("no log"), {}}));
    EXPECT_EQ(main->MainState, 1);
}

TEST_F(UnhandledErrorTest, TheAboutItemShowsTheAboutBox) {
    bool shown = false;
    // The factory calls this when the main window asks for an about view, which lets the test
    // attach a script to a view it does not hold itself.
    views.about = [&shown] {
        auto about = std::make_unique<FakeAboutView>();
        about->duringModal = [&shown](FakeAboutView&) {
            // Becomes true only if the script runs and the program state names the about box at
            // that moment, so one flag covers both.
            shown = LumoraContext::current().programState == AboutWindow::kProgramState;
        };
        return about;
    };
    // The script has finished by the time this call returns, so the flag can be checked at once,
    // and the program state must already be back at 0.
    app.AppleAboutLumora();
    EXPECT_TRUE(shown);
    EXPECT_EQ(LumoraContext::current().programState, 0);
}

} // namespace
