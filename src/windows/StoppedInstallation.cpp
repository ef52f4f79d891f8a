/*
 * Finds a journal left by a stopped installation, makes sure no other instance is working on it,
 * runs the recovery and shows the outcome. Both public methods lead to settle() and differ in
 * whether the caller already holds a folder lock and in what the message adds.
 */
#include "windows/StoppedInstallation.h"

#include <optional>

#include "core/LoggingClass.h"
#include "core/LumoraConstants.h"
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
    QString unreadable;
    const std::optional<InstallJournal> journal = InstallJournal::load(InstallFileLayer::current(), &unreadable);
    // Only a journal that is absent without an error ends here. An unreadable one goes on to the
    // recovery, though it names no folder to lock.
    if (!journal && unreadable.isEmpty())
        return true;

    // Declared outside the block so that the lock object lives until the function returns, past
    // the recovery.
    GameFolderLock journalFolder;
    if (journal && !journal->game.isEmpty()) {
        const FileItem journalGame = FileItem::fromPath(journal->game);
        const FileItem current =
            LumoraConstants::gWowPath.isEmpty() ? FileItem() : FileItem::fromPath(LumoraConstants::gWowPath);
        // Lock file paths are compared, not the folder texts, because the lock is what the caller
        // holds. A lock the caller already has is not requested again.
        const bool lockedByCaller = callerHoldsCurrentFolder && current &&
                                    GameFolderLock::lockFilePath(current) == GameFolderLock::lockFilePath(journalGame);
        // Only HeldElsewhere stops the recovery; with another lock result, or a folder that no
        // longer exists, it goes on.
        if (journalGame.isFolder() && !lockedByCaller &&
            journalFolder.tryLock(journalGame, QStringLiteral("finishing a stopped installation")) ==
                GameFolderLock::Result::HeldElsewhere) {
            if (LoggingClass* log = LumoraConstants::gLog)
                log->LogString(QStringLiteral("The install journal %1 belongs to an installation in progress: %2")
                                   .arg(InstallJournal::path(), journalFolder.why()));
            // True lets the caller go on although the journal remains; refusal stays untouched.
            return true;
        }
    }

    bool failed = false;
    const QString outcome = FileCheckingAndInstallFunctions::RecoverStoppedInstallation(&failed);
    if (LoggingClass* log = LumoraConstants::gLog; log && !outcome.isEmpty()) {
        if (failed)
            log->ErrorString(outcome);
        else
            log->LogString(outcome);
    }
    MessageDialogRequest request;
    if (!failed) {
        if (outcome.isEmpty())
            return true;
        request.icon = DialogIcon::Note;
        request.message = interruptedTitle();
        request.explanation = outcome;
        Platform::prompter().showMessageDialog(request);
        return true;
    }
    request.icon = DialogIcon::Stop;
    // With "Nothing was uninstalled." the message is the title, a space and that sentence; the
    // start passes no consequence and shows the title alone.
    request.message = consequence.isEmpty() ? unresolvedTitle() : unresolvedTitle() + u' ' + consequence;
    request.explanation = outcome;
    // Every activity that writes into the game folder waits until the journal is settled; say where it is.
    if (!outcome.contains(InstallJournal::path()))
        request.explanation +=
            QStringLiteral(" Its journal stays at %1 until it is settled.").arg(InstallJournal::path());
    Platform::prompter().showMessageDialog(request);
    if (refusal)
        *refusal = request.message + u'\n' + request.explanation;
    return false;
}
