#include "cli/CommandServices.h"

#include "core/LumoraConstants.h"
#include "platform/KeychainCredentialStore.h"
#include "platform/Platform.h"

CommandServices::CommandServices(Credentials credentials) {
    Platform::setPrompter(&prompter);
    Platform::setTrash(&trash);
    if (credentials == Credentials::Keychain) {
        m_credentials = std::make_unique<KeychainCredentialStore>();
        Platform::setCredentials(m_credentials.get());
    }
    LumoraConstants::gRollBackCritical = &lock;
    log.OpenLog(QStringLiteral("Lumora Run Log.txt"), true);
    LumoraConstants::gLog = &log;
}

CommandServices::~CommandServices() {
    LumoraConstants::resetToDefaults();
    if (m_credentials)
        Platform::setCredentials(nullptr);
    Platform::setTrash(nullptr);
    Platform::setPrompter(nullptr);
}
