/*
 * Rolls the last update back from the command line, asking first unless told not to. The steps
 * build on each other: check the arguments, load the preferences to learn the game folder, lock
 * that folder, settle an installation that was stopped, see whether an update is left to roll
 * back, ask, and run it. Each step that fails ends the command before the next one. Success is
 * status 0, and a declined question counts as not rolled back.
 */
#include "windows/cli/RollbackCommand.h"

#include <cstdio>
#include <optional>

#include <unistd.h>

#include <QFileInfo>

#include "core/LumoraConstants.h"
#include "core/LumoraPreferences.h"
#include "core/PreferenceKeys.h"
#include "install/InstallJournal.h"
#include "install/UpdateRollback.h"
#include "layout/GameFolderGuard.h"
#include "platform/Base64.h"
#include "platform/Platform.h"
#include "windows/StoppedInstallation.h"
#include "windows/app/HeadlessApplication.h"
#include "windows/cli/CommandServices.h"

namespace {

const char kName[] = "lumora-patcher rollback";

// Flushed after each line, so that lines sent to the two streams appear in the order they were
// printed even when the output goes to a file or pipe.
void printLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

int badUsage(const QString& error) {
    // Both places marked %1 receive the command's name.
    printLine(stderr, QStringLiteral("%1: %2\nTry '%1 --help'.").arg(QString::fromLatin1(kName), error));
    return RollbackCommand::BadUsage;
}

int failure(const QString& error) {
    printLine(stderr, QStringLiteral("%1: %2").arg(QString::fromLatin1(kName), error));
    return RollbackCommand::NotRolledBack;
}

} // namespace

QString RollbackCommand::usage() {
    return QStringLiteral(
        "Usage: lumora-patcher rollback [--yes]\n"
        "Rolls back the last update, as the main window's \"Roll Back Last Update\" menu item does, without\n"
        "any window: every file it replaced comes back from its \".PreUpdate\" backup (where its addon is\n"
        "now, enabled or disabled), every file it added goes to the trash, and so does a file changed since\n"
        "the update; the stored file list follows. Nothing is changed when a replaced file has no backup (the\n"
        "update ran with the option UsePreUpdate off). A roll-back that is stopped is finished or undone at\n"
        "the next start.\n"
        "\n"
        "Options:\n"
        "  --help   show this text and exit\n"
        "  --yes    roll back without asking (needed when standard input is not a terminal)\n"
        "\n"
        "Exit status: 0 when the update was rolled back, 1 when it could not be (what and why on standard\n"
        "error), 2 on bad usage.\n");
}

int RollbackCommand::run(const QStringList& arguments) {
    bool yes = false;
    // Arguments are judged in order: --help ends the command at once, but an unknown argument
    // before it is reported as bad usage instead.
    for (const QString& argument : arguments) {
        if (argument == QStringLiteral("--help")) {
            std::fputs(qPrintable(usage()), stdout);
            return RolledBack;
        }
        if (argument == QStringLiteral("--yes"))
            yes = true;
        else
            return badUsage(QStringLiteral("unexpected argument '%1'").arg(argument));
    }
    // Tested before anything is loaded or settled, so a script without --yes gets status 2 and
    // changes nothing.
    if (!yes && ::isatty(STDIN_FILENO) == 0)
        return badUsage(QStringLiteral("standard input is not a terminal, so there is no one to ask before rolling "
                                       "back; give --yes to roll back without asking"));

    int argc = 1;
    char program[] = "lumora-patcher";
    char* argv[] = {program, nullptr};
    HeadlessApplication app(argc, argv);
    LumoraConstants::resetToDefaults();
    CommandServices services;

    // Without a preferences file no game folder is known, so the command ends here before loading
    // anything.
    const FileItem prefsFile = LumoraPreferences::defaultFile();
    if (!prefsFile.exists())
        return failure(QStringLiteral("there are no preferences at %1, so nothing was installed to roll back")
                           .arg(prefsFile.absolutePath()));
    LumoraPreferences prefs;
    LumoraConstants::gPreferences = &prefs;
    prefs.LoadPrefs();
    // The game folder's lock, as the window's roll-back takes it: not while another run writes there, and
    // held from settling a stopped installation to the end, so that nothing changes after the question.
    // Only a game folder that is there is locked: looking for a missing one would ask for it.
    LumoraConstants::gWowPath = QString::fromUtf8(Base64::decode(PreferenceKeys::WoWPath.read(&prefs).toLatin1()));
    // The optional lets the lock depend on the folder being there and yet last until the function
    // returns, beyond the block that takes it.
    std::optional<GameFolderGuard> guard;
    if (!LumoraConstants::gWowPath.isEmpty() && FileItem::fromPath(LumoraConstants::gWowPath).isFolder()) {
        guard.emplace(QStringLiteral("rolling back the last update"), QStringLiteral("Nothing was rolled back."));
        if (!guard->mayWrite())
            return NotRolledBack;
    }
    // An update a stopped run left half done is settled first, as at every start: it may be the one to roll
    // back.
    const QString stoppedRollBack =
        LumoraConstants::gWowPath.isEmpty() ? QString() : InstallJournal::rollbackPath(LumoraConstants::gWowPath);
    // Noted before settling, which can remove the file. Comparing this with a second look
    // afterwards is the only way here to tell that a stopped roll-back was finished.
    const bool rollBackWasStopped = !stoppedRollBack.isEmpty() && QFileInfo::exists(stoppedRollBack);
    // Must come before the check for an available update, since settling can change the answer.
    if (!StoppedInstallation::settleBefore(QStringLiteral("Nothing was rolled back.")))
        return NotRolledBack;
    if (!UpdateRollback::available()) {
        // Asked again after a roll-back was stopped: finishing that one was the roll-back.
        if (rollBackWasStopped && !QFileInfo::exists(stoppedRollBack)) {
            printLine(stdout, QStringLiteral("The roll-back that was stopped has been finished."));
            return RolledBack;
        }
        return failure(QStringLiteral("there is no update to roll back"));
    }

    if (yes)
        printLine(stdout, QStringLiteral("Rolling back the last update without asking (--yes)."));
    else if (!TerminalPrompter::askYesOrNo(
                 QStringLiteral("Roll back the last update? The files it replaced come back from their backups, "
                                "the files it added go to the trash, those it removed come back. [y/N] "))) {
        printLine(stdout, QStringLiteral("Nothing was rolled back."));
        // A refusal gives status 1, so a caller can take 0 to mean that the files were really
        // rolled back.
        return NotRolledBack;
    }
    const UpdateRollback::Result result = UpdateRollback::run(prefs);
    // Logged before the result is examined, so the log has the message of a failed roll-back too.
    services.log.LogString(result.message);
    if (!result.done)
        return failure(result.message);
    printLine(stdout, result.message);
    return RolledBack;
}
