#pragma once

#include <QString>

/// An installation a stopped run left half done, settled at the start before anything else, and again before
/// an activity that writes into the game folder goes on (the uninstall, the roll-back, the restore of a
/// snapshot): its journal is finished or put back as a whole and the user is told what was found and done.
///
///     const GameFolderGuard guard(QStringLiteral("uninstalling"), QStringLiteral("Nothing was uninstalled."));
///     if (!guard.mayWrite() || !StoppedInstallation::settleBefore(QStringLiteral("Nothing was uninstalled.")))
///         return;
///
/// A journal (of an installation or a roll-back) is settled only under the lock of the game folder it
/// names: while another instance holds that lock, the journal is that instance's work in progress and is
/// left alone. Each game folder has its own journals; settleBefore settles those of the current one (and
/// the single journal of earlier versions when it names it or cannot be read), settleAtStart every one.
class StoppedInstallation {
public:
    /// Settles a left journal and tells the user the outcome through the prompter. The caller holds the
    /// lock of the current game folder (the installation's wowPath). Answers false when the journal could not be
    /// settled: the user has been told so, with consequence ("Nothing was uninstalled.") and where the journal stays;
    /// refusal, when given, receives that message.
    static bool settleBefore(const QString& consequence, QString* refusal = nullptr);
    /// The same at the start, before anything else, holding no lock yet. One that cannot be settled stays,
    /// and no update installs while it is there.
    static void settleAtStart();

    /// The titles of the outcome's message, shared with the start's.
    static QString interruptedTitle() { return QStringLiteral("The last update was interrupted."); }
    static QString unresolvedTitle() { return QStringLiteral("The last update could not be finished or undone."); }

private:
    static bool settle(bool callerHoldsCurrentFolder, const QString& consequence, QString* refusal);
};
