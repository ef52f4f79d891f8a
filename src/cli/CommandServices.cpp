/*
 * Puts the services of one run into the current LumoraContext and takes them out at the end. The
 * context gets plain pointers to members, so the object must outlive the work done through it.
 */
#include "cli/CommandServices.h"

#include "core/LumoraContext.h"
#include "platform/KeychainCredentialStore.h"
#include "platform/Platform.h"

CommandServices::CommandServices(Credentials credentials) {
    LumoraContext::current().platform.setPrompter(&prompter);
    LumoraContext::current().platform.setTrash(&trash);
    if (credentials == Credentials::Keychain) {
        m_credentials = std::make_unique<KeychainCredentialStore>();
        LumoraContext::current().platform.setCredentials(m_credentials.get());
    }
    LumoraContext::current().rollBackCritical = &lock;
    log.OpenLog(QStringLiteral("Lumora Run Log.txt"), true);
    LumoraContext::current().log = &log;
}

// This body runs before the members are destroyed, while the pointers handed out are still good.
CommandServices::~CommandServices() {
    LumoraContext::current().resetToDefaults();
    if (m_credentials)
        LumoraContext::current().platform.setCredentials(nullptr);
    LumoraContext::current().platform.setTrash(nullptr);
    LumoraContext::current().platform.setPrompter(nullptr);
}
