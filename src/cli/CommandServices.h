#pragma once

#include <memory>

#include <QRecursiveMutex>

#include "cli/TerminalPrompter.h"
#include "core/LoggingClass.h"
#include "platform/SystemTrash.h"

class KeychainCredentialStore;

/// The services of one subcommand's run: the terminal prompter, the trash, the program-wide lock and the
/// run log (appended to, so a windowed program that runs meanwhile keeps its own log whole), and the
/// credential store when the run needs one. Installed for the object's life and taken away again.
class CommandServices {
public:
    enum class Credentials { None, Keychain };

    explicit CommandServices(Credentials credentials = Credentials::None);
    ~CommandServices();
    CommandServices(const CommandServices&) = delete;
    CommandServices& operator=(const CommandServices&) = delete;

    TerminalPrompter prompter;
    SystemTrash trash;
    QRecursiveMutex lock;
    LoggingClass log;

private:
    std::unique_ptr<KeychainCredentialStore> m_credentials;
};
