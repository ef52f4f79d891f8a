// The windowed program: the application object with its handler of unhandled errors, the menu bar and
// the main window.
#include <cstdio>

#include <QStringList>

#include "cli/AddonsCommand.h"
#include "cli/ProfilesCommand.h"
#include "cli/RollbackCommand.h"
#include "cli/ScheduleCommand.h"
#include "cli/SnapshotsCommand.h"
#include "cli/UninstallCommand.h"
#include "core/LumoraContext.h"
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
#include "windows/app/StartOptions.h"
#include "windows/app/UpdateCheck.h"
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
    // The platform's services, shared by both kinds of run; the main window's logic installs them.
    KeychainCredentialStore credentials;
    SystemTrash trash;
    WindowContext context;
    context.credentials = &credentials;
    context.trash = &trash;
    if (!early.server.isEmpty())
        ServerAddress::setOverride(early.server);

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
    LumoraMain main(view, views, context);
    main.setStartSwitches(options.cancelAutorun, options.cancelAutopatch);
    main.setGameFolderOverride(options.wowFolder);
    if (options.patchAtStart)
        main.setStartupCheck(options.completeCheck ? LumoraMain::StartupCheck::Complete
                                                   : LumoraMain::StartupCheck::Quick);

    app.logic().setMainWindow(&main);
    QObject::connect(menu, &LumraMenu::quitRequested, &view, [&main] { main.quitButton_Action(); });
    QObject::connect(menu, &LumraMenu::aboutRequested, &view, [&app] { app.logic().AppleAboutLumora(); });
    QObject::connect(menu, &LumraMenu::rollBackRequested, &view, [&app, &main] {
        app.logic().guard([&main] {
            main.RollBackLastUpdate();
            return true;
        });
    });

    app.logic().guard([&main] {
        main.Open();
        return true;
    });
    if (LumoraContext::current().quitting)
        return 0;
    // An error during opening was reported and the window returned to idle; it must still appear, or the
    // program would run on with no window to leave it by.
    if (!view.isVisible())
        view.showWindow();
    const int result = QtApplication::exec();

    app.logic().setMainWindow(nullptr);
    return result;
}
