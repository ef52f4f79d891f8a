#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/LumoraContext.h"
#include "install/ProfileStore.h"
#include "windows/app/CommandLine.h"

class GameInstallation;

/// The option --profile NAME that every start and command takes: which of the kept game installations the
/// run works on. Its preferences file, and so its game folder, records and everything else they hold,
/// become the run's installation; a further profile's run log and update report go into its own folder.
class ProfileOption {
public:
    /// When arguments[*i] is --profile (its value the next argument) or --profile=NAME, takes it into *name
    /// (moving *i past a separate value) and answers true; *error says what is wrong with it, if anything.
    static bool take(const QStringList& arguments, qsizetype* i, QString* name, QString* error);
    /// The row of the option in a command's help table.
    static CommandLine::Rows rows();

    enum class Needs { GameFolder, Nothing };
    /// The profile of that name, once its state lets the run go on; otherwise the reason on standard error
    /// and, in *status, the exit status: bad usage (naming the profiles there are) for a name no profile
    /// has, 1 for a profile whose game folder is not there (when one is needed) or whose preferences
    /// cannot be read.
    static std::optional<ProfileStore::Profile>
    resolve(const QString& name, const QString& command, Needs needs, int* status,
            const ProfileStore& store = ProfileStore(LumoraContext::current()));
    /// Makes the profile the installation's: its preferences file and, for a further profile, the folder
    /// of its run log and update report.
    static void apply(const ProfileStore::Profile& profile, GameInstallation& installation);
    /// resolve and apply in one for a run that names one; nullopt when it may go on (with or without a
    /// profile), else the exit status.
    static std::optional<int> select(const QString& name, const QString& command, Needs needs,
                                     GameInstallation& installation);

    /// What is said of a profile the run cannot work on; empty when it can.
    static QString refusal(const ProfileStore::Profile& profile, Needs needs);
};
