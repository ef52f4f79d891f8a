/*
 * Undoes the last update from the command line and turns the outcome into an exit status. run()
 * reads the options, selects the profile, loads the preferences and works out the game folder, in
 * that order, because later steps use what earlier ones stored in LumoraContext::current(). It
 * then takes the folder's lock and settles an installation that was stopped before it looks for an
 * update to roll back. The question comes last, so the answer is about the state that
 * UpdateRollback::run will find.
 */
#include "cli/RollbackCommand.h"

#include <cstdio>
#include <optional>

#include <QDir>
#include <QFileInfo>

#include "cli/AskingCommandOptions.h"
#include "cli/CommandServices.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "install/InstallJournal.h"
#include "install/UpdateRollback.h"
#include "layout/GameFolderGuard.h"
#include "layout/LumraFunctions.h"
#include "platform/Base64.h"
#include "platform/Platform.h"
#include "windows/StoppedInstallation.h"
#include "windows/app/CommandLine.h"
#include "windows/app/HeadlessApplication.h"
#include "windows/app/ProfileOption.h"

namespace {

const char kName[] = "lumora-patcher rollback";

// Returns the status as well as printing the reason, so that a step can end run() with a single
// return statement.
int failure(const QString& error) {
    CommandLine::printError(error);
    return RollbackCommand::NotRolledBack;
}

} // namespace

QString RollbackCommand::usage() {
    return QStringLiteral("Usage: lumora-patcher rollback [--yes] [--profile NAME] [--wow-folder DIR]\n") +
           CommandLine::wrap(QStringLiteral(
               "Rolls back the last update, as the main window's \"Roll Back Last Update\" menu item does, without "
               "any window: every file it replaced comes back from its \".PreUpdate\" backup (where its addon is "
               "now, enabled or disabled), every file it added goes to the trash, and so does a file changed since "
               "the update; the stored file list follows. Nothing is changed when a replaced file has no backup "
               "(the update ran with the option UsePreUpdate off). A roll-back that is stopped is finished or "
               "undone at the next start.")) +
           QStringLiteral("\nOptions:\n") +
           CommandLine::table(
               CommandLine::standardRows() + ProfileOption::rows() +
               CommandLine::Rows{
                   {QStringLiteral("--yes"),
                    QStringLiteral("roll back without asking (needed when standard input is not a terminal)")},
                   {QStringLiteral("--wow-folder DIR"),
                    QStringLiteral("roll back in DIR instead of the World of Warcraft folder of the preferences")},
               }) +
           QStringLiteral("\n") +
           CommandLine::wrap(QStringLiteral("Exit status: 0 when the update was rolled back, 1 when it could not be "
                                            "(what and why on standard error), 2 on bad usage."));
}

// Answers RolledBack only when UpdateRollback::run reports done, or when settling has just
// finished a roll-back stopped earlier. A question answered with no gives NotRolledBack, so a
// script can tell that nothing was undone.
int RollbackCommand::run(const QStringList& arguments) {
    AskingCommandOptions options;
    // A value is the final exit status and ends the command here, before the application object
    // exists or the context is reset. Without one, the options are filled in and the run goes on.
    if (const std::optional<int> ended =
            AskingCommandOptions::parse(arguments, QStringLiteral("rollback"), usage(), QStringLiteral("rolling back"),
                                        QStringLiteral("roll back"), &options))
        return *ended;

    // Qt's application objects keep referring to argc and argv, so both are locals declared before
    // app and outlive it.
    int argc = 1;
    char program[] = "lumora-patcher";
    char* argv[] = {program, nullptr};
    HeadlessApplication app(argc, argv);
    LumoraContext::current().resetToDefaults();
    // A profile has to bring a game folder only when --wow-folder gives none. The selection comes
    // after resetToDefaults(), which would otherwise clear what it puts into the installation.
    if (const std::optional<int> refused = ProfileOption::select(
            options.profile, QStringLiteral("rollback"),
            options.wowFolder.isEmpty() ? ProfileOption::Needs::GameFolder : ProfileOption::Needs::Nothing,
            LumoraContext::current().installation))
        return *refused;
    CommandServices services;

    const FileItem prefsFile = LumoraContext::current().installation.preferencesFile
                                   ? LumoraContext::current().installation.preferencesFile
                                   : LumoraPreferences::defaultFile(LumoraContext::current().platform);
    // Checked before a LumoraPreferences is made: without a stored file there is no record of an
    // installation, and the user gets the path that was looked at.
    if (!prefsFile.exists())
        return failure(QStringLiteral("there are no preferences at %1, so nothing was installed to roll back")
                           .arg(prefsFile.absolutePath()));
    LumoraPreferences prefs(LumoraContext::current());
    LumoraContext::current().installation.preferences = &prefs;
    // Set before LoadPrefs(), so that the preferences know the selected profile's file when they
    // load.
    prefs.profileFile = LumoraContext::current().installation.preferencesFile;
    // Has to come before the game folder is worked out: without --wow-folder the path is the
    // WoWPath preference, kept as Base64 of its UTF-8 text.
    prefs.LoadPrefs();
    // The game folder's lock, as the window's roll-back takes it: not while another run writes there, and
    // held from settling a stopped installation to the end, so that nothing changes after the question.
    // Only a game folder that is there is locked: looking for a missing one would ask for it.
    // A folder given for this run only: the preferences keep the one the program knows.
    LumoraContext::current().installation.wowPath =
        options.wowFolder.isEmpty()
            ? QString::fromUtf8(Base64::decode(PreferenceKeys::WoWPath.read(&prefs).toLatin1()))
            : Layout::ClimbOutOfInterface(FileItem::fromPath(QDir(options.wowFolder).absolutePath())).absolutePath();
    // Declared outside the if so that the lock lasts until run() returns. It stays empty when the
    // path is empty or is no folder, and the run then goes on without a lock.
    std::optional<GameFolderGuard> guard;
    if (!LumoraContext::current().installation.wowPath.isEmpty() &&
        FileItem::fromPath(LumoraContext::current().installation.wowPath).isFolder()) {
        guard.emplace(LumoraContext::current(), QStringLiteral("rolling back the last update"),
                      QStringLiteral("Nothing was rolled back."));
        if (!guard->mayWrite())
            return NotRolledBack;
    }
    // An update a stopped run left half done is settled first, as at every start: it may be the one to roll
    // back.
    const QString stoppedRollBack = LumoraContext::current().installation.wowPath.isEmpty()
                                        ? QString()
                                        : InstallJournal::rollbackPath(LumoraContext::current().installation.wowPath);
    // Remembered before settling, because settling can remove this journal and afterwards nothing
    // would show that a roll-back had been under way.
    const bool rollBackWasStopped = !stoppedRollBack.isEmpty() && QFileInfo::exists(stoppedRollBack);
    if (!StoppedInstallation::settleBefore(QStringLiteral("Nothing was rolled back.")))
        return NotRolledBack;
    // Asked only after settling, which can change the answer. Example: the journal existed,
    // settling finished that roll-back and the journal is gone, so no update is left and the
    // command still succeeds. With no journal before, or one that is still there, the same answer
    // is a failure.
    if (!UpdateRollback::available()) {
        // Asked again after a roll-back was stopped: finishing that one was the roll-back.
        if (rollBackWasStopped && !QFileInfo::exists(stoppedRollBack)) {
            CommandLine::printLine(stdout, QStringLiteral("The roll-back that was stopped has been finished."));
            return RolledBack;
        }
        return failure(QStringLiteral("there is no update to roll back"));
    }

    if (options.yes)
        CommandLine::printLine(stdout, QStringLiteral("Rolling back the last update without asking (--yes)."));
    else if (!TerminalPrompter::askYesOrNo(
                 QStringLiteral("Roll back the last update? The files it replaced come back from their backups, "
                                "the files it added go to the trash, those it removed come back. [y/N] "))) {
        CommandLine::printLine(stdout, QStringLiteral("Nothing was rolled back."));
        return NotRolledBack;
    }
    const UpdateRollback::Result result = UpdateRollback::run(prefs);
    // Logged before the result is looked at, so the log gets the message of a failed roll-back
    // too; the terminal gets it on standard error or standard output.
    services.log.LogString(result.message);
    if (!result.done)
        return failure(result.message);
    CommandLine::printLine(stdout, result.message);
    return RolledBack;
}
