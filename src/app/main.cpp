// The windowed program: the application object with its handler of unhandled errors, the menu bar and
// the main window.
#include <cstdio>
#include <memory>

#include <QStringList>
#include <QTimer>

#include "cli/AddonsCommand.h"
#include "cli/ProfilesCommand.h"
#include "cli/RollbackCommand.h"
#include "cli/ScheduleCommand.h"
#include "cli/SnapshotsCommand.h"
#include "cli/UninstallCommand.h"
#include "core/LumoraContext.h"
#include "install/InstallationFinder.h"
#include "install/ProfileStore.h"
#include "net/ServerAddress.h"
#include "platform/KeychainCredentialStore.h"
#include "platform/MemoryTuning.h"
#include "platform/Platform.h"
#include "platform/SystemTrash.h"
#include "ui/QtApplication.h"
#include "ui/QtPrompter.h"
#include "ui/QtViewFactory.h"
#include "ui/main/LumraMenu.h"
#include "ui/main/QtLumoraMainView.h"
#include "windows/WindowContext.h"
#include "windows/app/HeadlessApplication.h"
#include "windows/app/HeadlessRun.h"
#include "windows/app/ProfileOption.h"
#include "windows/app/StartOptions.h"
#include "windows/app/UpdateCheck.h"
#include "windows/main/InstallationChoice.h"
#include "windows/main/LumoraMain.h"

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The subcommands: a first argument that names one hands the rest of the command line to it.
struct Subcommand {
    const char* name;
    int (*run)(const QStringList& arguments);
};
// One line each (the formatter would pack them).
// clang-format off
const Subcommand kSubcommands[] = {
    {"uninstall", &UninstallCommand::run},
    {"addons", &AddonsCommand::run},
    {"rollback", &RollbackCommand::run},
    {"snapshots", &SnapshotsCommand::run},
    {"schedule", &ScheduleCommand::run},
    {"profiles", &ProfilesCommand::run},
};
// clang-format on

int failWithUsage(const QString& error) {
    std::fprintf(stderr, "lumora-patcher: %s\nTry 'lumora-patcher --help'.\n", qPrintable(error));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    MemoryTuning::returnLargeBuffersWhenFreed();
    const QStringList arguments = argumentsOf(argc, argv);
    for (const Subcommand& command : kSubcommands) {
        if (!arguments.isEmpty() && arguments.first() == QLatin1String(command.name))
            return command.run(arguments.mid(1));
    }
    // Answered before the application object exists, so that they need no display.
    const StartOptions early = StartOptions::parse(arguments, false);
    if (!early.error.isEmpty())
        return failWithUsage(early.error);
    if (early.showHelp) {
        std::fputs(qPrintable(StartOptions::usage()), stdout);
        return 0;
    }
    if (early.showVersion) {
        std::fputs(qPrintable(StartOptions::versionText()), stdout);
        return 0;
    }

    LumoraContext::current().resetToDefaults();
    // A window can still ask for the folder of a profile that has none; a run without one cannot.
    if (const std::optional<int> refused = ProfileOption::select(
            early.profile, QString(),
            early.headless || early.check ? ProfileOption::Needs::GameFolder : ProfileOption::Needs::Nothing,
            LumoraContext::current().installation))
        return *refused;
    // The platform's services, shared by both kinds of run; the main window's logic installs them.
    KeychainCredentialStore credentials;
    SystemTrash trash;
    WindowContext context;
    context.credentials = &credentials;
    context.trash = &trash;
    if (!early.server.isEmpty())
        ServerAddress::setOverride(LumoraContext::current(), early.server);

    if (early.check) {
        HeadlessApplication app(argc, argv);
        return UpdateCheck::run(app, early);
    }
    if (early.headless) {
        HeadlessApplication app(argc, argv);
        return HeadlessRun::run(app, early, context);
    }

    if (!Platform::mayHaveDisplay(arguments)) {
        std::fputs("lumora-patcher: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY "
                   "is set); start it in a desktop session, or update without windows with --headless.\n",
                   stderr);
        return 1;
    }
    QtApplication app(argc, argv);
    // The toolkit has taken its own options out; anything else left over is not ours either.
    const StartOptions options = StartOptions::parse(argumentsOf(argc, argv), true);
    if (!options.error.isEmpty())
        return failWithUsage(options.error);
    QtApplication::setApplicationName(QStringLiteral("Lumora Patcher"));
    QtApplication::setApplicationVersion(QStringLiteral(LUMORA_VERSION_STRING));

    QtPrompter prompter;
    context.prompter = &prompter;

    auto* menu = new LumraMenu;
    QtLumoraMainView view;
    view.setLumraMenu(menu);
    QtViewFactory views(&view);
    InstallationChoice installations(ProfileStore(LumoraContext::current()), options.profile);
    std::unique_ptr<LumoraMain> main;
    bool switching = false;

    QObject::connect(menu, &LumraMenu::quitRequested, &view, [&main] { main->quitButton_Action(); });
    QObject::connect(menu, &LumraMenu::aboutRequested, &view, [&app] { app.logic().AppleAboutLumora(); });
    QObject::connect(menu, &LumraMenu::rollBackRequested, &view, [&app, &main] {
        app.logic().guard([&main] {
            main->RollBackLastUpdate();
            return true;
        });
    });
    // Another installation: the window's logic is closed (saving its preferences) and opened again on it.
    QObject::connect(menu, &LumraMenu::installationChosen, &view, [&](const QString& name) {
        QString why;
        if (name != installations.current() &&
            installations.choose(name, main->MainState == LumoraMain::State::Idle, &why)) {
            switching = true;
            QtApplication::exit(0);
            return;
        }
        if (!why.isEmpty())
            prompter.showMessage(why);
        menu->setInstallations(installations.items(), installations.addable());
    });
    QObject::connect(menu, &LumraMenu::installationAddChosen, &view, [&](int index) {
        QString added;
        QString why;
        if (installations.addFound(index, &added, &why))
            prompter.showMessage(
                QStringLiteral("The installation %1 was added; choose it in the Installation menu.").arg(added));
        else
            prompter.showMessage(why);
        menu->setInstallations(installations.items(), installations.addable());
    });

    int result = 0;
    for (bool first = true;; first = false) {
        main = std::make_unique<LumoraMain>(view, views, context);
        if (first) {
            main->setStartSwitches(options.cancelAutorun, options.cancelAutopatch);
            main->setGameFolderOverride(options.wowFolder);
            if (options.patchAtStart)
                main->setStartupCheck(options.completeCheck ? LumoraMain::StartupCheck::Complete
                                                            : LumoraMain::StartupCheck::Quick);
        }
        installations.reload();
        menu->setInstallations(installations.items(), installations.addable());
        view.setWindowTitle(installations.windowTitle());
        app.logic().setMainWindow(main.get());
        app.logic().guard([&main] {
            main->Open();
            return true;
        });
        if (LumoraContext::current().quitting) {
            app.logic().setMainWindow(nullptr);
            return 0;
        }
        // An error during opening was reported and the window returned to idle; it must still appear, or the
        // program would run on with no window to leave it by.
        if (!view.isVisible())
            view.showWindow();
        // Looked for once the window is up: the menu then offers what is found and not kept yet.
        if (first)
            QTimer::singleShot(0, &view, [&] {
                installations.setFound(InstallationFinder(InstallationFinder::defaultPlaces()).find());
                menu->setInstallations(installations.items(), installations.addable());
            });
        switching = false;
        result = QtApplication::exec();
        if (!switching)
            break;
        app.logic().guard([&main] {
            main->Close();
            return true;
        });
        app.logic().setMainWindow(nullptr);
        main.reset();
        InstallationChoice::enter(*installations.currentProfile(), LumoraContext::current());
    }

    app.logic().setMainWindow(nullptr);
    return result;
}
