/*
 * Asks for the game folder's lock on construction and turns the answer into permission to write.
 * Only a lock held elsewhere becomes a refusal, which is logged and then shown to the user; a
 * missing game folder and an unavailable lock both leave m_mayWrite at its initial true.
 */
#include "layout/GameFolderGuard.h"

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "layout/LumraFunctions.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

GameFolderGuard::GameFolderGuard(const QString& activity, const QString& consequence)
    : m_lock(LumoraContext::current().platform) {
    const FileItem game = LumoraContext::current().installation.GetWoWFolder();
    // Without a game folder there is nothing to write into, and the activity finds that out itself.
    if (!game)
        return;
    switch (m_lock.tryLock(game, activity)) {
    case GameFolderLock::Result::Locked:
        return;
    case GameFolderLock::Result::Unavailable:
        if (LumoraContext::current().log)
            LumoraContext::current().log->WarnString(m_lock.why() + QStringLiteral(" Going on without the lock."));
        return;
    case GameFolderLock::Result::HeldElsewhere:
        break;
    }
    m_mayWrite = false;
    // An empty consequence leaves the lock's own reason alone, without a trailing space.
    m_refusal = consequence.isEmpty() ? m_lock.why() : m_lock.why() + u' ' + consequence;
    if (LumoraContext::current().log)
        LumoraContext::current().log->ErrorString(m_refusal);
    MessageDialogRequest request;
    request.icon = DialogIcon::Stop;
    request.message = m_refusal;
    LumoraContext::current().platform.prompter().showMessageDialog(request);
}
