#include "cli/CommandServices.h"

#include "core/LumoraContext.h"
#include "platform/KeychainCredentialStore.h"
#include "platform/Platform.h"

CommandServices::CommandServices(Credentials credentials) {
    Platform::setPrompter(&prompter);
    Platform::setTrash(&trash);
    if (credentials == Credentials::Keychain) {
        m_credentials = std::make_unique<KeychainCredentialStore>();
        Platform::setCredentials(m_credentials.get());
    }
    LumoraContext::current().rollBackCritical = &lock;
    log.OpenLog(LumoraContext::current().installation.reportPath(QStringLiteral("Lumora Run Log.txt")), true);
    LumoraContext::current().log = &log;
}

CommandServices::~CommandServices() {
    LumoraContext::current().resetToDefaults();
    if (m_credentials)
        Platform::setCredentials(nullptr);
    Platform::setTrash(nullptr);
    Platform::setPrompter(nullptr);
}
