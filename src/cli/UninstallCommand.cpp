/*
 * Uninstalls the installed compilation from a terminal by driving the same UninstallWindow class
 * through a view without a display. Control runs one way: parse the options, select the profile,
 * load the preferences, settle on the game folder, ask, uninstall, then turn the window's result
 * into messages and an exit status. The shared LumoraContext ties the steps together, so its
 * preferences, protection setting and game folder are filled in before the window is created. Each
 * refusal before that point returns with nothing uninstalled.
 */
#include "cli/UninstallCommand.h"

#include <cstdio>

#include <QDateTime>
#include <QDir>

#include "cli/AskingCommandOptions.h"
#include "cli/CommandServices.h"
#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "layout/LumraFunctions.h"
#include "platform/Base64.h"
#include "platform/Platform.h"
#include "windows/app/CommandLine.h"
#include "windows/app/HeadlessApplication.h"
#include "windows/app/ProfileOption.h"
#include "windows/uninstall/HeadlessUninstallView.h"
#include "windows/uninstall/UninstallWindow.h"

namespace {

const char kName[] = "lumora-patcher uninstall";

QString items(qsizetype count) {
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}

// Exit status 1 covers both "nothing was done" and "something stayed", so the message has to say
// which it was.
int failure(const QString& error) {
    CommandLine::printError(error);
    return UninstallCommand::NotWhollyUninstalled;
}

// The trash folder's name comes from UninstallWindow, as in the closing message of run(), so both
// name the same place.
QString question(const FileItem& game, qint32 recordedFiles) {
    return QStringLiteral("Uninstall Lumora from %1? Its addons and files (%2 recorded as installed) go to the trash "
                          "under '%3'. [y/N] ")
        .arg(game.absolutePath())
        .arg(recordedFiles)
        .arg(UninstallWindow::collectingFolderName());
}

} // namespace

QString UninstallCommand::usage() {
    return QStringLiteral("Usage: lumora-patcher uninstall [--yes] [--profile NAME] [--wow-folder DIR]\n") +
           CommandLine::wrap(QStringLiteral(
               "Uninstalls Lumora as the main window's \"Uninstall Lumora\" button does, without any window: every "
               "addon and file of the installed compilation is moved into \"Interface/Uninstalled Addons\", which "
               "then goes to the trash. Foreign addons stay, and so do addons and files protected from updates "
               "(unless the preference RemoveFileProtection is 1: then they go too and lose their protection). "
               "What cannot be moved stays installed and recorded.")) +
           QStringLiteral("\nOptions:\n") +
           CommandLine::table(
               CommandLine::standardRows() + ProfileOption::rows() +
               CommandLine::Rows{
                   {QStringLiteral("--yes"),
                    QStringLiteral("uninstall without asking (needed when standard input is not a terminal)")},
                   {QStringLiteral("--wow-folder DIR"),
                    QStringLiteral("uninstall from DIR instead of the World of Warcraft folder of the preferences")},
               }) +
           QStringLiteral("\n") +
           CommandLine::wrap(QStringLiteral(
               "Exit status: 0 when everything not protected was moved to the trash, 1 when something else stayed "
               "(each item and why on standard error) or nothing could be done (another Lumora Patcher using the "
               "game folder included), 2 on bad usage."));
}

int UninstallCommand::run(const QStringList& arguments) {
    AskingCommandOptions options;
    // A value means that the run is over, with that value as its exit status; an empty optional
    // means that options is filled in and the work can start.
    if (const std::optional<int> ended =
            AskingCommandOptions::parse(arguments, QStringLiteral("uninstall"), usage(), QStringLiteral("uninstalling"),
                                        QStringLiteral("uninstall"), &options))
        return *ended;

    int argc = 1;
    char program[] = "lumora-patcher";
    char* argv[] = {program, nullptr};
    HeadlessApplication app(argc, argv);
    // Reset before the profile is selected, since select() is handed this installation and the
    // code below reads preferencesFile from it; a later reset would discard that choice.
    LumoraContext::current().resetToDefaults();
    // With --wow-folder given, the profile need not supply a game folder, so less is demanded of
    // it.
    if (const std::optional<int> refused = ProfileOption::select(
            options.profile, QStringLiteral("uninstall"),
            options.wowFolder.isEmpty() ? ProfileOption::Needs::GameFolder : ProfileOption::Needs::Nothing,
            LumoraContext::current().installation))
        return *refused;
    CommandServices services(CommandServices::Credentials::Keychain);

    // The preferences file of the selected profile goes first; without one, the platform's default
    // file is used.
    const FileItem prefsFile = LumoraContext::current().installation.preferencesFile
                                   ? LumoraContext::current().installation.preferencesFile
                                   : LumoraPreferences::defaultFile(LumoraContext::current().platform);
    // The record of what is installed lives in the preferences, so without the file there is
    // nothing to go by, even when --wow-folder names a folder.
    if (!prefsFile.exists())
        return failure(QStringLiteral("there are no preferences at %1, so nothing is recorded as installed; "
                                      "nothing was uninstalled")
                           .arg(prefsFile.absolutePath()));
    LumoraPreferences prefs(LumoraContext::current());
    LumoraContext::current().installation.preferences = &prefs;
    // Set before LoadPrefs, so that the profile's file is already known when loading starts. It is
    // empty when no profile supplied a file.
    prefs.profileFile = LumoraContext::current().installation.preferencesFile;
    prefs.LoadPrefs();
    // Any value other than "0" turns this on, and it has to be in the context before the uninstall
    // runs.
    LumoraContext::current().removeFileProtection =
        PreferenceKeys::RemoveFileProtection.read(&prefs) != QStringLiteral("0");

    // A folder given for this run only: the preferences keep the one the program knows.
    const FileItem game =
        options.wowFolder.isEmpty()
            ? FileItem::fromPath(QString::fromUtf8(Base64::decode(PreferenceKeys::WoWPath.read(&prefs).toLatin1())))
            : Layout::ClimbOutOfInterface(FileItem::fromPath(QDir(options.wowFolder).absolutePath()));
    // An empty item and a folder that is not there fail alike but get different messages: the
    // first was never known, the second is named so that it can be corrected.
    if (!game || !game.isFolder())
        return failure(
            game ? QStringLiteral("the World of Warcraft folder %1 is not there; nothing was uninstalled (give the "
                                  "folder with --wow-folder DIR)")
                       .arg(game.absolutePath())
                 : QStringLiteral("the World of Warcraft folder is not known; nothing was uninstalled (give it "
                                  "with --wow-folder DIR)"));
    LumoraContext::current().installation.wowPath = game.absolutePath();

    // --yes skips only the question, not the checks above, and the folder is still printed.
    // Declining gives exit status 1, as nothing was uninstalled.
    if (options.yes) {
        CommandLine::printLine(
            stdout, QStringLiteral("Uninstalling Lumora from %1 without asking (--yes).").arg(game.absolutePath()));
    } else if (!TerminalPrompter::askYesOrNo(question(game, prefs.GetFileCount() + 1))) {
        CommandLine::printLine(stdout, QStringLiteral("Nothing was uninstalled."));
        return NotWhollyUninstalled;
    }
    // Logged only after the confirmation, so a declined run leaves no such line.
    services.log.LogString(QStringLiteral("Uninstalling Lumora from %1 on the command line at %2")
                               .arg(game.absolutePath(), QDateTime::currentDateTime().toString(Qt::ISODate)));

    HeadlessUninstallView view;
    UninstallWindow window(view);
    window.Show();
    // An error leaves through the catch, so the result below is looked at only after Uninstall()
    // has returned normally.
    try {
        window.Uninstall();
    } catch (const LumoraError& error) {
        // The moves are done; only the record of them could not be written.
        return failure(error.message());
    }

    const UninstallWindow::Result& result = window.result();
    // Why was said on standard error already.
    if (!result.refused.isEmpty())
        return NotWhollyUninstalled;
    // Prints the failures from index listedFailures on, each with its reason. If that limit were 3
    // and 5 items had failed, the loop would print those at index 3 and 4; with 3 or fewer it
    // prints nothing.
    for (qsizetype i = UninstallWindow::listedFailures; i < result.failures.size(); ++i)
        CommandLine::printLine(stderr,
                               result.failures.at(i).item + QStringLiteral(": ") + result.failures.at(i).reason);
    // Success rests on complete(), not on an empty failure list. An incomplete result without
    // failures therefore still ends in exit status 1, just without the summary line below.
    if (result.complete()) {
        CommandLine::printLine(stdout, QStringLiteral("Uninstalled: %1 moved to the trash under '%2'.")
                                           .arg(items(result.moved), UninstallWindow::collectingFolderName()));
        return Uninstalled;
    }
    if (!result.failures.isEmpty())
        CommandLine::printLine(stderr,
                               QStringLiteral("Not everything was uninstalled: %1 stayed installed and recorded.")
                                   .arg(items(result.failures.size())));
    return NotWhollyUninstalled;
}
