/*
 * Gathers the journals that interrupted installations or roll-backs left behind, has each one
 * recovered and reports the results. Both entry points run settle: settleBefore narrows the search
 * to the current game folder when there is one, while settleAtStart takes every left journal.
 * Outcomes are collected in a settled and an unsettled list, which become at most two dialogs, and
 * a single unsettled entry makes settle answer false.
 */
#include "windows/StoppedInstallation.h"

#include <optional>

#include <QStringList>

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "install/Extraction.h"
#include "install/InstallFileLayer.h"
#include "install/InstallJournal.h"
#include "platform/FileItem.h"
#include "platform/GameFolderLock.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

bool StoppedInstallation::settleBefore(const QString& consequence, QString* refusal) {
    return settle(true, consequence, refusal);
}

void StoppedInstallation::settleAtStart() {
    settle(false, QString(), nullptr);
}

bool StoppedInstallation::settle(bool callerHoldsCurrentFolder, const QString& consequence, QString* refusal) {
    InstallFileLayer& files = InstallFileLayer::current();
    const QString& currentPath = LumoraContext::current().installation.wowPath;
    // With no game folder set this stays the null item, and then even a call from settleBefore
    // goes through every left journal below.
    const FileItem current = currentPath.isEmpty() ? FileItem() : FileItem::fromPath(currentPath);
    QStringList journals;
    if (callerHoldsCurrentFolder && current) {
        // Only what holds up this game folder: its own journals, and the one earlier versions kept for all
        // game folders when it names this one (or cannot be read).
        for (const QString& at : {InstallJournal::path(currentPath), InstallJournal::rollbackPath(currentPath)}) {
            if (files.exists(at))
                journals.append(at);
        }
        QString why;
        // The load has three results: a journal, none with a reason in why (it cannot be read),
        // and none with why empty, which is taken as nothing there. An unreadable one may concern
        // this folder, so it is included.
        const std::optional<InstallJournal> legacy = InstallJournal::load(files, &why, InstallJournal::legacyPath());
        if ((legacy && legacy->isOf(currentPath)) || !why.isEmpty())
            journals.append(InstallJournal::legacyPath());
    } else {
        journals = InstallJournal::leftJournals();
    }

    QStringList settled;
    QStringList unsettled;
    for (const QString& at : std::as_const(journals)) {
        QString unreadable;
        const std::optional<InstallJournal> journal = InstallJournal::load(files, &unreadable, at);
        // There is nothing to settle here. An unreadable journal does not stop at this point but
        // goes on to the recovery.
        if (!journal && unreadable.isEmpty())
            continue;
        // Held until the journal is settled.
        GameFolderLock journalFolder(LumoraContext::current().platform);
        // A journal that cannot be read or names no game folder gives no folder to lock, so its
        // recovery runs without one.
        if (journal && !journal->game.isEmpty()) {
            const FileItem journalGame = FileItem::fromPath(journal->game);
            // The caller's lock already covers this folder, so it is not requested a second time.
            // The comparison uses folder keys, not the path texts.
            const bool lockedByCaller = callerHoldsCurrentFolder && current &&
                                        GameFolderLock::folderKey(current) == GameFolderLock::folderKey(journalGame);
            // Only HeldElsewhere skips the journal. A game folder that no longer exists is not
            // locked, and its journal still goes to the recovery. A skipped journal enters neither
            // list, so it does not make settle answer false.
            if (journalGame.isFolder() && !lockedByCaller &&
                journalFolder.tryLock(journalGame, QStringLiteral("finishing a stopped installation")) ==
                    GameFolderLock::Result::HeldElsewhere) {
                if (LoggingClass* log = LumoraContext::current().log)
                    log->LogString(QStringLiteral("The install journal %1 belongs to an installation in progress: %2")
                                       .arg(at, journalFolder.why()));
                continue;
            }
        }
        bool failed = false;
        const QString outcome = FileCheckingAndInstallFunctions::RecoverStoppedInstallation(at, &failed);
        if (LoggingClass* log = LumoraContext::current().log; log && !outcome.isEmpty()) {
            if (failed)
                log->ErrorString(outcome);
            else
                log->LogString(outcome);
        }
        // A success without text leaves nothing to tell the user, but the journal still counts as
        // settled.
        if (!failed) {
            if (!outcome.isEmpty())
                settled.append(outcome);
            continue;
        }
        // Every activity that writes into the game folder waits until the journal is settled; say where it is.
        unsettled.append(outcome.contains(at)
                             ? outcome
                             : outcome + QStringLiteral(" Its journal stays at %1 until it is settled.").arg(at));
    }
    // Successes are told first and apart from failures, so a run with both kinds shows two
    // dialogs, one after the other.
    if (!settled.isEmpty()) {
        MessageDialogRequest request;
        request.icon = DialogIcon::Note;
        request.message = interruptedTitle();
        request.explanation = settled.join(u' ');
        LumoraContext::current().platform.prompter().showMessageDialog(request);
    }
    if (unsettled.isEmpty())
        return true;
    MessageDialogRequest request;
    request.icon = DialogIcon::Stop;
    request.message = consequence.isEmpty() ? unresolvedTitle() : unresolvedTitle() + u' ' + consequence;
    request.explanation = unsettled.join(u' ');
    LumoraContext::current().platform.prompter().showMessageDialog(request);
    // Written only on failure; when settle answers true, the caller's string keeps its old
    // content.
    if (refusal)
        *refusal = request.message + u'\n' + request.explanation;
    return false;
}
