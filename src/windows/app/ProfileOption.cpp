/*
 * Carries the --profile option from the argument list to the installation a command works on. The
 * name that take reads goes to select, which finds the profile through resolve and lets apply
 * write its places into the GameInstallation. In between, refusal judges whether the profile's
 * state suits what the command needs. Errors in the argument go back to the caller as text,
 * whereas resolve prints its own and hands back an exit status.
 */
#include "windows/app/ProfileOption.h"

#include "core/GameInstallation.h"

bool ProfileOption::take(const QStringList& arguments, qsizetype* i, QString* name, QString* error) {
    const QString& argument = arguments.at(*i);
    static const QString option = QStringLiteral("--profile");
    if (argument == option) {
        if (*i + 1 >= arguments.size()) {
            *error = QStringLiteral("--profile needs a profile's name");
            return true;
        }
        *name = arguments.at(++*i);
    } else if (argument.startsWith(option + u'=')) {
        *name = argument.mid(option.size() + 1);
    } else {
        return false;
    }
    *name = name->trimmed();
    // The name is trimmed first, so this catches "--profile=" as well as a name of blanks. Let
    // through, an empty name would look to select as if the option had not been given.
    if (name->isEmpty())
        *error = QStringLiteral("--profile needs a profile's name");
    return true;
}

CommandLine::Rows ProfileOption::rows() {
    return {{QStringLiteral("--profile NAME"),
             QStringLiteral("work on the game installation kept as the profile NAME (see 'lumora-patcher profiles "
                            "list'; default: the first profile)")}};
}

// An empty answer means the profile can be used. The reason is a clause without a full stop,
// because callers set it into a message of their own, such as "Skipped: %1.".
QString ProfileOption::refusal(const ProfileStore::Profile& profile, Needs needs) {
    switch (profile.state) {
    case ProfileStore::State::Ready:
        return {};
    // Refused whatever the command needs; the missing game folder below matters only to commands
    // that use it.
    case ProfileStore::State::PreferencesDamaged:
        return QStringLiteral("the profile %1's preferences cannot be read: %2").arg(profile.name, profile.problem);
    case ProfileStore::State::GameFolderGone:
        if (needs == Needs::Nothing)
            return {};
        return QStringLiteral("the profile %1's game folder %2 is not there (give it another with 'lumora-patcher "
                              "profiles relocate %1 --wow-folder DIR', or remove the profile)")
            .arg(profile.name, profile.gameFolder);
    case ProfileStore::State::NoGameFolder:
    case ProfileStore::State::PreferencesMissing:
        if (needs == Needs::Nothing)
            return {};
        return QStringLiteral("the profile %1 has no game folder (give it one with 'lumora-patcher profiles "
                              "relocate %1 --wow-folder DIR')")
            .arg(profile.name);
    }
    // Each case above returns, so only a state the switch does not list gets here, and it passes
    // as usable.
    return {};
}

std::optional<ProfileStore::Profile> ProfileOption::resolve(const QString& name, const QString& command, Needs needs,
                                                            int* status, const ProfileStore& store) {
    const std::optional<ProfileStore::Profile> profile = store.find(name);
    // An unknown name counts as bad usage and ends with status 2; a profile that exists but is
    // refused ends with 1.
    if (!profile) {
        QStringList names;
        for (const ProfileStore::Profile& each : store.list())
            names.append(each.name);
        *status = CommandLine::badUsage(
            command, QStringLiteral("--profile: there is no profile named '%1'; the profiles are: %2")
                         .arg(name, names.isEmpty() ? QStringLiteral("(none)") : names.join(QStringLiteral(", "))));
        return std::nullopt;
    }
    if (const QString why = refusal(*profile, needs); !why.isEmpty()) {
        CommandLine::printError(why);
        *status = 1;
        return std::nullopt;
    }
    return profile;
}

void ProfileOption::apply(const ProfileStore::Profile& profile, GameInstallation& installation) {
    installation.preferencesFile = ProfileStore::fileOf(profile);
    // The first profile keeps the places it always had.
    installation.reportsFolder = profile.main ? QString() : profile.preferencesFolder;
}

// A value is the exit status the command must end with; no value means it may go on. Without a
// name the installation stays as the caller set it up.
std::optional<int> ProfileOption::select(const QString& name, const QString& command, Needs needs,
                                         GameInstallation& installation) {
    if (name.isEmpty())
        return std::nullopt;
    int status = 1;
    const std::optional<ProfileStore::Profile> profile = resolve(name, command, needs, &status);
    if (!profile)
        return status;
    apply(*profile, installation);
    return std::nullopt;
}
