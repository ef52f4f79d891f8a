/*
 * Tries the game folder's lock once, in the constructor, and turns the outcome into a permission
 * to write that stays fixed for the guard's life. Only a lock held elsewhere withdraws it, and
 * that refusal is both logged and shown.
 */
#include "layout/GameFolderGuard.h"

#include "core/LoggingClass.h"
#include "core/LumoraConstants.h"
#include "layout/LumraFunctions.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

GameFolderGuard::GameFolderGuard(const QString& activity, const QString& consequence) {
    // This lookup may itself ask the user for the folder, so making a guard can open a dialog
    // before any lock is tried.
    const FileItem game = LumraFunctions::GetWoWFolder();
    // Without a game folder there is nothing to write into, and the activity finds that out itself.
    if (!game)
        return;
    switch (m_lock.tryLock(game, activity)) {
    case GameFolderLock::Result::Locked:
        return;
    case GameFolderLock::Result::Unavailable:
        if (LumoraConstants::gLog)
            LumoraConstants::gLog->WarnString(m_lock.why() + QStringLiteral(" Going on without the lock."));
        return;
    case GameFolderLock::Result::HeldElsewhere:
        break;
    }
    m_mayWrite = false;
    m_refusal = consequence.isEmpty() ? m_lock.why() : m_lock.why() + u' ' + consequence;
    if (LumoraConstants::gLog)
        LumoraConstants::gLog->ErrorString(m_refusal);
    MessageDialogRequest request;
    request.icon = DialogIcon::Stop;
    request.message = m_refusal;
    Platform::prompter().showMessageDialog(request);
}
