#include "layout/GameFolderGuard.h"

#include "core/LoggingClass.h"
#include "core/LumoraContext.h"
#include "layout/LumraFunctions.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

GameFolderGuard::GameFolderGuard(LumoraContext& app, const QString& activity, const QString& consequence)
    : m_lock(app.platform) {
    const FileItem game = app.installation.GetWoWFolder();
    // Without a game folder there is nothing to write into, and the activity finds that out itself.
    if (!game)
        return;
    switch (m_lock.tryLock(game, activity)) {
    case GameFolderLock::Result::Locked:
        return;
    case GameFolderLock::Result::Unavailable:
        if (app.log)
            app.log->WarnString(m_lock.why() + QStringLiteral(" Going on without the lock."));
        return;
    case GameFolderLock::Result::HeldElsewhere:
        break;
    }
    m_mayWrite = false;
    m_refusal = consequence.isEmpty() ? m_lock.why() : m_lock.why() + u' ' + consequence;
    if (app.log)
        app.log->ErrorString(m_refusal);
    MessageDialogRequest request;
    request.icon = DialogIcon::Stop;
    request.message = m_refusal;
    app.platform.prompter().showMessageDialog(request);
}
