/*
 * Takes the user through a roll-back as a chain of checks, each of which ends the run before a
 * file is touched. The cheap checks come first, then the question, and only after the user's
 * consent the folder lock and the stopped installation. The outcome goes to the caller's function
 * first and to a dialog last.
 */
#include "windows/main/RollBackLastUpdate.h"

#include "core/LumoraContext.h"
#include "layout/GameFolderGuard.h"
#include "platform/Prompter.h"
#include "windows/StoppedInstallation.h"

void RollBackLastUpdate::run(LumoraContext& context, bool windowIdle,
                             const std::function<void(const UpdateRollback::Result&)>& rolledBack) {
    MessageDialogRequest request;
    // The preferences are checked here because they are dereferenced below for the roll-back
    // itself.
    if (!windowIdle || !context.installation.preferences) {
        request.icon = DialogIcon::Caution;
        request.message = QStringLiteral("The last update cannot be rolled back now.");
        request.explanation = QStringLiteral("Wait until the window is idle (the status line no longer changes), "
                                             "then choose Roll Back Last Update again.");
        context.platform.prompter().showMessageDialog(request);
        return;
    }
    if (!UpdateRollback::available()) {
        request.message = QStringLiteral("There is no update to roll back.");
        request.explanation = QStringLiteral("The last update was rolled back already, or a later update that did "
                                             "not complete removed its backups.");
        context.platform.prompter().showMessageDialog(request);
        return;
    }
    request.icon = DialogIcon::Caution;
    request.message = QStringLiteral("Roll back the last update?");
    request.explanation = QStringLiteral("The files it replaced come back from their .PreUpdate backups, the files "
                                         "it added go to the trash, and the files it removed come back.");
    request.actionCaption = QStringLiteral("Roll Back");
    request.cancelCaption = QStringLiteral("Cancel");
    // Closing the dialog counts as declining, since only the action button goes on.
    if (context.platform.prompter().showMessageDialog(request) != DialogButton::Action)
        return;
    const GameFolderGuard guard(QStringLiteral("rolling back the last update"),
                                QStringLiteral("Nothing was rolled back."));
    // The order matters: a stopped installation is settled only once the guard allows writing, and
    // a refusal of either ends the run.
    if (!guard.mayWrite() || !StoppedInstallation::settleBefore(QStringLiteral("Nothing was rolled back.")))
        return;
    const UpdateRollback::Result result = UpdateRollback::run(*context.installation.preferences);
    // An empty function is allowed. The call comes before the dialog, so the window already shows
    // the outcome while the dialog waits.
    if (rolledBack)
        rolledBack(result);
    // A fresh request, so that the captions of the question's buttons do not return in the report.
    MessageDialogRequest done;
    done.icon = result.done ? DialogIcon::Note : DialogIcon::Stop;
    done.message = result.done ? QStringLiteral("The last update was rolled back.")
                               : QStringLiteral("The last update could not be rolled back.");
    done.explanation = result.message;
    context.platform.prompter().showMessageDialog(done);
}
