#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/// A private D-Bus session bus for one test, optionally with a real gnome-keyring secret service
/// (unlocked with a password fed on standard input) or with a secret service whose activation never
/// completes. Everything it started is stopped when it goes away. Programs run through environment()
/// talk to this bus only, with no display, and the keyring keeps its files in the temporary folder.
class KeyringSession {
public:
    enum class SecretService { None, Keyring, NeverAnswers };

    explicit KeyringSession(SecretService service);
    ~KeyringSession();
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    /// Empty when the session could not be started; error() then says why.
    QString busAddress() const { return m_address; }
    QString error() const { return m_error; }
    QProcessEnvironment environment() const;

    /// Locks the keyring's login collection, as the desktop does after a time-out or at suspend.
    bool lockKeyring();
    /// True when any file below the session's home, configuration, data or runtime folder holds the bytes.
    bool anyFileContains(const QByteArray& bytes) const;

private:
    bool startBus(bool withActivation);
    bool startKeyring();
    bool waitForName(const QString& name);
    QString dbusSend(const QStringList& arguments);

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
    QString m_error;
};
