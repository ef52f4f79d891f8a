#pragma once

#include <QString>
#include <QStringList>

class CredentialStore;
class Prompter;
class Trash;

/// The services of the platform that the logic reaches, replaceable as a whole by tests and by the
/// unattended run. Until a service is installed, a safe stand-in answers: no credential store, a prompter
/// that writes to standard error and answers every question with its default button.
namespace Platform {

Prompter& prompter();
void setPrompter(Prompter* prompter);

CredentialStore& credentials();
void setCredentials(CredentialStore* store);

Trash& trash();
void setTrash(Trash* trash);

/// The folder that holds the running program (the run log and the change report lie there).
QString applicationFolder();
void setApplicationFolder(const QString& path);

/// The per-user preferences folder; created when missing.
QString preferencesFolder();
void setPreferencesFolder(const QString& path);

/// The per-user data folder of this program; created when missing.
QString dataFolder();
void setDataFolder(const QString& path);

/// Lets the event loop process pending events once.
void yieldToEventLoop();
/// Delivers the events posted within the program (queued calls, zero timers, deferred deletes, repaint
/// requests) without polling the event sources for input, timers and sockets: far cheaper than a yield.
void deliverPostedEvents();

/// A random number in [0, 1).
double random();

/// Whether a window system may be there to connect to: the toolkit aborts the program when it finds none.
bool mayHaveDisplay(const QStringList& arguments);

} // namespace Platform
