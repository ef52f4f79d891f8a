#pragma once

#include <QString>

class CredentialStore;
class Prompter;
class Trash;

/// The services of the platform that the logic reaches, held by the program's context and replaceable
/// as a whole by tests and by the unattended run. Until a service is installed, a safe stand-in answers:
/// no credential store, no trash, a prompter that writes to standard error and answers every question
/// with its default button; the folders default to the program's own and the user's standard ones.
class PlatformServices {
public:
    Prompter& prompter() const;
    void setPrompter(Prompter* prompter) { m_prompter = prompter; }

    CredentialStore& credentials() const;
    void setCredentials(CredentialStore* store) { m_credentials = store; }

    Trash& trash() const;
    void setTrash(Trash* trash) { m_trash = trash; }

    /// The folder that holds the running program (the run log and the change report lie there).
    QString applicationFolder() const;
    void setApplicationFolder(const QString& path) { m_applicationFolder = path; }

    /// The per-user preferences folder; created when missing.
    QString preferencesFolder() const;
    void setPreferencesFolder(const QString& path) { m_preferencesFolder = path; }

    /// The per-user data folder of this program; created when missing.
    QString dataFolder() const;
    void setDataFolder(const QString& path) { m_dataFolder = path; }

private:
    Prompter* m_prompter = nullptr;
    CredentialStore* m_credentials = nullptr;
    Trash* m_trash = nullptr;
    QString m_applicationFolder;
    QString m_preferencesFolder;
    QString m_dataFolder;
};
