/*
 * Carries out the profiles subcommand: run turns the words into an Arguments value and refuses bad
 * usage before it creates the application, the services and the ProfileStore, in that order. It
 * then hands the store to list, detect or change, whose return value is the exit status. Results
 * go to standard output, failures and notes to standard error. With --json, list and detect print
 * one array and skip their own notes.
 */
#include "cli/ProfilesCommand.h"

#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "addons/TocFlavor.h"
#include "cli/CommandServices.h"
#include "core/LumoraContext.h"
#include "core/LumoraPreferences.h"
#include "install/InstallationFinder.h"
#include "install/ProfileStore.h"
#include "windows/app/CommandLine.h"
#include "windows/app/HeadlessApplication.h"

namespace {

int badUsage(const QString& error) {
    return CommandLine::badUsage(QStringLiteral("profiles"), error);
}

int failure(const QString& error) {
    CommandLine::printError(error);
    return ProfilesCommand::Failed;
}

// The command line as run has read it. An empty wowFolder or flavor means the option was not
// given, which the later checks depend on; words holds the names after the action.
struct Arguments {
    QString action;
    QStringList words;
    QString wowFolder;
    QString flavor;
    bool json = false;
};

void printJson(const QJsonArray& array) {
    const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
}

// Columns apart by two blanks, the last one whole.
void printTable(const QList<QStringList>& rows) {
    // The first row sets the number of columns, so the list must not be empty and no later row may
    // be longer; both callers put a header first. The cells NAME and Classic give a width of 7,
    // which the padding below makes 9.
    QList<qsizetype> widths(rows.first().size(), 0);
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = qMax(widths.at(c), row.at(c).size());
    }
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row.at(c).leftJustified(widths.at(c) + 2) : row.at(c);
        CommandLine::printLine(stdout, line.trimmed());
    }
}

QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Works in two passes over the store: the first deals with damaged preferences, the second gathers
// what is printed. A load that fails ends the run with status 1 before a table or array is begun.
int list(ProfileStore& store, bool json) {
    // A damaged preferences file is set aside (and the user told) when the profile is loaded, as the
    // program's own is at every start.
    for (const ProfileStore::Profile& profile : store.list()) {
        if (profile.state != ProfileStore::State::PreferencesDamaged)
            continue;
        // The loaded values are thrown away with prefs at the end of the round; the load is done
        // for what it does to the damaged file.
        LumoraPreferences prefs(LumoraContext::current());
        QString error;
        if (!store.load(profile, prefs, &error))
            return failure(QStringLiteral("the profile %1 could not be loaded: %2").arg(profile.name, error));
    }
    // Asked for anew, since the loads above may have changed a profile's state.
    const QList<ProfileStore::Profile> profiles = store.list();
    if (json) {
        QJsonArray array;
        for (const ProfileStore::Profile& profile : profiles) {
            QJsonObject object;
            object.insert(QStringLiteral("name"), profile.name);
            object.insert(QStringLiteral("main"), profile.main);
            object.insert(QStringLiteral("game_folder"), profile.gameFolder);
            object.insert(QStringLiteral("flavor"), profile.flavor);
            object.insert(QStringLiteral("state"), ProfileStore::stateText(profile.state));
            object.insert(QStringLiteral("problem"), profile.problem);
            object.insert(QStringLiteral("preferences"), profile.preferencesFolder);
            array.append(object);
        }
        printJson(array);
        return ProfilesCommand::Succeeded;
    }
    QList<QStringList> rows = {
        {QStringLiteral("NAME"), QStringLiteral("FLAVOR"), QStringLiteral("STATE"), QStringLiteral("GAME FOLDER")}};
    for (const ProfileStore::Profile& profile : profiles)
        rows.append({profile.name, profile.flavor, ProfileStore::stateText(profile.state), orDash(profile.gameFolder)});
    printTable(rows);
    // Standard output may be buffered while standard error is not, so without the flush the notes
    // could land above the table when both go to the same file.
    std::fflush(stdout);
    // A profile gets at most one note: its own problem text if there is one, else the advice for a
    // lost game folder. Neither changes the status, so a list with troubled profiles still ends in
    // 0.
    for (const ProfileStore::Profile& profile : profiles) {
        if (!profile.problem.isEmpty())
            CommandLine::printError(QStringLiteral("profile %1: %2").arg(profile.name, profile.problem));
        else if (profile.state == ProfileStore::State::GameFolderGone)
            CommandLine::printError(QStringLiteral("profile %1: the game folder %2 is not there (give it another with "
                                                   "'lumora-patcher profiles relocate %1 --wow-folder DIR', or "
                                                   "remove the profile)")
                                        .arg(profile.name, profile.gameFolder));
    }
    return ProfilesCommand::Succeeded;
}

// A null launch becomes JSON null, so a reader can test the key itself. The arguments stay
// separate array items, which keeps a blank inside one from looking like a break between two.
QJsonValue launchJson(const LaunchCommand& launch) {
    if (launch.isNull())
        return QJsonValue::Null;
    QJsonObject object;
    object.insert(QStringLiteral("program"), launch.program);
    object.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(launch.arguments));
    object.insert(QStringLiteral("environment"), QJsonArray::fromStringList(launch.environment));
    object.insert(QStringLiteral("working_folder"), launch.workingFolder);
    return object;
}

int detect(ProfileStore& store, bool json) {
    const QList<InstallationFinder::Installation> found =
        InstallationFinder(InstallationFinder::defaultPlaces()).find();
    const QList<ProfileStore::Profile> profiles = store.list();
    // Gives the name of the first profile whose cleaned game folder equals the folder, or an empty
    // string for none. The comparison is by text: /games/wow/_retail_/ is cleaned to
    // /games/wow/_retail_ and matches, while a path through a symbolic link counts as a different
    // one.
    const auto profileOf = [&](const QString& folder) {
        for (const ProfileStore::Profile& profile : profiles) {
            if (!profile.gameFolder.isEmpty() && QDir::cleanPath(profile.gameFolder) == folder)
                return profile.name;
        }
        return QString();
    };
    if (json) {
        QJsonArray array;
        for (const InstallationFinder::Installation& installation : found) {
            QJsonObject object;
            object.insert(QStringLiteral("folder"), installation.folder);
            object.insert(QStringLiteral("flavor"), installation.flavor);
            object.insert(QStringLiteral("test_realm"), installation.testRealm);
            object.insert(QStringLiteral("flavor_folder"), installation.flavorFolder);
            object.insert(QStringLiteral("source"), InstallationFinder::sourceName(installation.source));
            object.insert(QStringLiteral("place"), installation.place);
            object.insert(QStringLiteral("executable"), installation.executable);
            object.insert(QStringLiteral("launch"), launchJson(installation.launch));
            const QString profile = profileOf(installation.folder);
            object.insert(QStringLiteral("profile"), profile.isEmpty() ? QJsonValue(QJsonValue::Null) : profile);
            array.append(object);
        }
        printJson(array);
        return ProfilesCommand::Succeeded;
    }
    // Finding nothing is no error, so the status is 0; with --json the same case has already been
    // answered above with an empty array.
    if (found.isEmpty()) {
        CommandLine::printLine(stdout, QStringLiteral("No installation of the game was found (in the Wine, Lutris, "
                                                      "Steam and Bottles prefixes of the home folder, or on the "
                                                      "disks mounted in /mnt, /media or /run/media)."));
        return ProfilesCommand::Succeeded;
    }
    QList<QStringList> rows = {{QStringLiteral("FLAVOR"), QStringLiteral("TEST"), QStringLiteral("SOURCE"),
                                QStringLiteral("PROFILE"), QStringLiteral("GAME FOLDER")}};
    // Filled in the order of found, so that the loop under the table can pair the two by index. In
    // rows the header shifts the index by one.
    QStringList starts;
    for (const InstallationFinder::Installation& installation : found) {
        rows.append({installation.flavor, installation.testRealm ? QStringLiteral("yes") : QStringLiteral("no"),
                     InstallationFinder::sourceName(installation.source), orDash(profileOf(installation.folder)),
                     installation.folder});
        starts.append(installation.launch.isNull() ? QStringLiteral("(no executable found)")
                                                   : installation.launch.displayText());
    }
    printTable(rows);
    CommandLine::printLine(stdout, QString());
    for (qsizetype i = 0; i < found.size(); ++i)
        CommandLine::printLine(stdout, QStringLiteral("Start %1: %2").arg(found.at(i).folder, starts.at(i)));
    std::fflush(stdout);
    // The count and the advice go to standard error, so a script that reads standard output gets
    // the table and the start lines alone. One find gives "1 installation found", three give "3
    // installations found".
    CommandLine::printLine(stderr, QStringLiteral("%1 found; add one with 'lumora-patcher profiles add NAME "
                                                  "--wow-folder DIR'")
                                       .arg(found.size() == 1
                                                ? QStringLiteral("1 installation")
                                                : QString::number(found.size()) + QStringLiteral(" installations")));
    return ProfilesCommand::Succeeded;
}

// Carries out the four actions that alter the store. run has checked the action and the number of
// words, so the last branch can only be relocate and the at calls stay in range. A store call that
// answers false ends the run with status 1.
int change(ProfileStore& store, const Arguments& parsed) {
    QString error;
    if (parsed.action == QStringLiteral("add")) {
        if (!store.add(parsed.words.at(0), parsed.wowFolder, parsed.flavor, &error))
            return failure(QStringLiteral("the profile %1 was not added: %2").arg(parsed.words.at(0).trimmed(), error));
        // Read back from the store to show the name, folder and flavour as they were kept: without
        // --flavor, parsed.flavor is empty and could not tell which flavour the profile got.
        const std::optional<ProfileStore::Profile> added = store.find(parsed.words.at(0));
        CommandLine::printLine(
            stdout,
            QStringLiteral("Added the profile %1: %2 (%3).").arg(added->name, added->gameFolder, added->flavor));
        // A folder found where Wine, Lutris or Steam keep the game brings how they start it.
        for (const InstallationFinder::Installation& found :
             InstallationFinder(InstallationFinder::defaultPlaces()).find()) {
            // Both paths are cleaned, so a trailing or doubled slash does not hide the match. An
            // installation with no known way to start is passed over, and the search goes on with
            // the next.
            if (found.launch.isNull() || QDir::cleanPath(found.folder) != QDir::cleanPath(added->gameFolder))
                continue;
            // The profile has been added by now and stays, so status 1 here speaks of the launch
            // command alone.
            if (!store.setLaunch(added->name, found.launch, &error))
                return failure(
                    QStringLiteral("how to start the game of the profile %1 was not kept: %2").arg(added->name, error));
            CommandLine::printLine(stdout,
                                   QStringLiteral("Run WoW starts it with: %1").arg(found.launch.displayText()));
            break;
        }
    } else if (parsed.action == QStringLiteral("remove")) {
        if (!store.remove(parsed.words.at(0), &error))
            return failure(
                QStringLiteral("the profile %1 was not removed: %2").arg(parsed.words.at(0).trimmed(), error));
        CommandLine::printLine(stdout, QStringLiteral("Removed the profile %1; its preferences went to the trash, its "
                                                      "game folder is left as it is.")
                                           .arg(parsed.words.at(0).trimmed()));
    } else if (parsed.action == QStringLiteral("rename")) {
        if (!store.rename(parsed.words.at(0), parsed.words.at(1), &error))
            return failure(
                QStringLiteral("the profile %1 was not renamed: %2").arg(parsed.words.at(0).trimmed(), error));
        CommandLine::printLine(stdout, QStringLiteral("Renamed the profile %1 to %2.")
                                           .arg(parsed.words.at(0).trimmed(), parsed.words.at(1).trimmed()));
    } else {
        if (!store.relocate(parsed.words.at(0), parsed.wowFolder, &error))
            return failure(
                QStringLiteral("the profile %1 was not relocated: %2").arg(parsed.words.at(0).trimmed(), error));
        const std::optional<ProfileStore::Profile> moved = store.find(parsed.words.at(0));
        CommandLine::printLine(
            stdout, QStringLiteral("The profile %1 now has the game folder %2.").arg(moved->name, moved->gameFolder));
    }
    return ProfilesCommand::Succeeded;
}

} // namespace

// The flavours come from TocFlavor::knownFlavors, so the help follows that list by itself. The
// action names, the options and the JSON keys are written out here and have to be changed together
// with run, list and detect.
QString ProfilesCommand::usage() {
    return QStringLiteral("Usage: lumora-patcher profiles list [--json]\n"
                          "       lumora-patcher profiles add NAME --wow-folder DIR [--flavor F]\n"
                          "       lumora-patcher profiles remove NAME\n"
                          "       lumora-patcher profiles rename OLD NEW\n"
                          "       lumora-patcher profiles relocate NAME --wow-folder DIR\n"
                          "       lumora-patcher profiles detect [--json]\n") +
           CommandLine::wrap(QStringLiteral(
               "A profile is one installation of the game (the current game, the classic era, a progression "
               "realm, a test realm) with preferences of its own: its game folder, flavour, distribution and "
               "stored files. The preferences the program always had are the first profile; each further one "
               "lives in \"Lumora Profiles/NAME\" beside them. A NAME is spelled in any case; it cannot be empty, "
               "only blanks, \".\" or \"..\", or hold \"/\", NUL or control characters.")) +
           QStringLiteral("\nCommands:\n") +
           CommandLine::table({
               {QStringLiteral("list"),
                QStringLiteral("every profile, the first one first: its name, flavour, state (ready, no game "
                               "folder, game folder gone, preferences missing or damaged) and game folder; a "
                               "damaged preferences file is set aside and replaced by the defaults")},
               {QStringLiteral("add NAME"),
                QStringLiteral("a new profile for the game folder DIR (one with its Interface folder, such as "
                               ".../World of Warcraft/_retail_); no two profiles share a game folder")},
               {QStringLiteral("remove NAME"),
                QStringLiteral("take the profile away, its preferences folder to the trash (not the first "
                               "profile); the game folder is left alone")},
               {QStringLiteral("rename OLD NEW"), QStringLiteral("give the profile another name")},
               {QStringLiteral("relocate NAME"),
                QStringLiteral("give the profile the game folder DIR instead of its own (one that is gone, or a "
                               "disk mounted elsewhere)")},
               {QStringLiteral("detect"),
                QStringLiteral("the installations of the game in the Wine prefixes (~/.wine), Lutris games "
                               "(~/Games), Steam's Proton prefixes and Bottles of the home folder and on the disks "
                               "mounted in /mnt, /media/$USER and /run/media/$USER: each flavour's game folder, its "
                               "flavour, whether it is a test realm, and how to start it")},
           }) +
           QStringLiteral("\nOptions:\n") +
           CommandLine::table(
               CommandLine::Rows{
                   {QStringLiteral("--wow-folder DIR"), QStringLiteral("(add, relocate) the profile's game folder")},
                   {QStringLiteral("--flavor F"),
                    QStringLiteral("(add) the game's flavour, which picks the .toc files: ") +
                        TocFlavor::knownFlavors().join(QStringLiteral(", ")) +
                        QStringLiteral(" (default: the flavour of the game folder's name, executable and "
                                       ".build.info)")},
                   {QStringLiteral("--json"),
                    QStringLiteral("(list, detect) one JSON array of objects: for list the keys name, main, "
                                   "game_folder, flavor, state, problem and preferences; for detect folder, "
                                   "flavor, test_realm, flavor_folder, source, place, executable, launch (program, "
                                   "arguments, environment, working_folder, or null) and profile")},
               } +
               CommandLine::standardRows()) +
           QStringLiteral("\n") +
           CommandLine::wrap(QStringLiteral("Exit status: 0 on success, 1 on an error (what failed, where and why on "
                                            "standard error), 2 on bad usage."));
}

// Works in stages: help and version, the action, the options, the rules that join them, and last
// the action itself. Bad usage returns before the application object, the log or the store exists,
// so a mistyped command changes no profile.
int ProfilesCommand::run(const QStringList& arguments) {
    // This scan comes first so that help is given even on a faulty line: add --bogus --help prints
    // the usage. It stops at --, behind which --help is a plain word.
    for (const QString& argument : arguments) {
        if (argument == QStringLiteral("--"))
            break;
        if (CommandLine::isHelp(argument))
            return CommandLine::printHelp(usage());
        if (CommandLine::isVersion(argument))
            return CommandLine::printVersion();
    }
    if (arguments.isEmpty())
        return badUsage(QStringLiteral("name what to do: list, add, remove, rename, relocate or detect"));
    Arguments parsed;
    parsed.action = arguments.first();
    // The action has to come first, so --json list is refused here. A single - passes this test
    // and is refused further down as an unknown action.
    if (parsed.action.startsWith(u'-') && parsed.action.size() > 1)
        return badUsage(CommandLine::unexpected(parsed.action));
    static const QStringList actions = {QStringLiteral("list"),   QStringLiteral("add"),      QStringLiteral("remove"),
                                        QStringLiteral("rename"), QStringLiteral("relocate"), QStringLiteral("detect")};
    // Kept for after the loop, so that a faulty option is told before an unknown action: for foo
    // --bogus the message is about --bogus.
    const bool known = actions.contains(parsed.action);
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Reads an option's value in either spelling. For --wow-folder=/games the option has 12
        // characters, so mid(13) starts behind the equals sign and gives /games. Otherwise the
        // next argument is the value, whatever it looks like, and i moves on so that the loop does
        // not read it again. False means the option stood last with no value.
        auto value = [&](const QString& option, QString* out) {
            if (argument.startsWith(option + u'=')) {
                *out = argument.mid(option.size() + 1);
                return true;
            }
            if (argument == option && i + 1 < arguments.size()) {
                *out = arguments.at(++i);
                return true;
            }
            return false;
        };
        // A single - counts as a word, and so does everything behind --: in remove -- -old the
        // name is -old. A second -- is a word too, since optionsEnded is set by then.
        const bool option = !optionsEnded && argument.startsWith(u'-') && argument.size() > 1;
        if (option && argument == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (option && (argument == QStringLiteral("--wow-folder") ||
                              argument.startsWith(QStringLiteral("--wow-folder=")))) {
            if (!value(QStringLiteral("--wow-folder"), &parsed.wowFolder))
                return badUsage(QStringLiteral("--wow-folder needs a value"));
            // The folder must exist already, also for relocate. The empty value of --wow-folder=
            // is refused here because further down an empty wowFolder stands for an option not
            // given.
            if (parsed.wowFolder.isEmpty() || !QFileInfo(parsed.wowFolder).isDir())
                return badUsage(QStringLiteral("--wow-folder: '%1' is not a folder").arg(parsed.wowFolder));
            // Made absolute against the current folder, so that the path the profile keeps also
            // holds for runs started elsewhere. In /games, wow/../new/ becomes /games/new.
            parsed.wowFolder = QDir::cleanPath(QFileInfo(parsed.wowFolder).absoluteFilePath());
        } else if (option &&
                   (argument == QStringLiteral("--flavor") || argument.startsWith(QStringLiteral("--flavor=")))) {
            if (!value(QStringLiteral("--flavor"), &parsed.flavor))
                return badUsage(QStringLiteral("--flavor needs a value"));
            if (!TocFlavor::isKnown(parsed.flavor))
                return badUsage(QStringLiteral("--flavor: ") + TocFlavor::refusalOf(parsed.flavor));
        } else if (option && argument == QStringLiteral("--json")) {
            parsed.json = true;
        } else if (option) {
            return badUsage(CommandLine::unexpected(argument));
        } else {
            parsed.words.append(argument);
        }
    }
    if (!known)
        return badUsage(
            QStringLiteral("unknown action '%1': list, add, remove, rename, relocate or detect").arg(parsed.action));
    const qsizetype wanted = parsed.action == QStringLiteral("rename")                                              ? 2
                             : parsed.action == QStringLiteral("list") || parsed.action == QStringLiteral("detect") ? 0
                                                                                                                    : 1;
    // Words count from zero, so the one at wanted is the first too many: for remove a b, wanted is
    // 1 and the message names b.
    if (parsed.words.size() > wanted)
        return badUsage(CommandLine::unexpected(parsed.words.at(wanted)));
    if (parsed.words.size() < wanted)
        return badUsage(parsed.action == QStringLiteral("rename")
                            ? QStringLiteral("rename needs the profile's name and its new name")
                            : QStringLiteral("%1 needs the profile's name").arg(parsed.action));
    // From here on the options are held against the action, and one that the action would not use
    // is refused instead of passed over in silence.
    const bool takesFolder = parsed.action == QStringLiteral("add") || parsed.action == QStringLiteral("relocate");
    if (takesFolder && parsed.wowFolder.isEmpty())
        return badUsage(QStringLiteral("%1 needs the game folder: --wow-folder DIR").arg(parsed.action));
    if (!takesFolder && !parsed.wowFolder.isEmpty())
        return badUsage(QStringLiteral("--wow-folder goes with add and relocate only"));
    if (!parsed.flavor.isEmpty() && parsed.action != QStringLiteral("add"))
        return badUsage(QStringLiteral("--flavor goes with add only"));
    if (parsed.json && parsed.action != QStringLiteral("list") && parsed.action != QStringLiteral("detect"))
        return badUsage(QStringLiteral("--json goes with list and detect only"));
    // The name's own faults are bad usage, before anything is read.
    for (qsizetype i = parsed.action == QStringLiteral("rename") ? 1 : 0;
         parsed.action != QStringLiteral("remove") && i < parsed.words.size(); ++i) {
        // For rename the check starts at the new name, and for remove it is left out, so a profile
        // that already has a name against the rules is not turned away here. For add and relocate
        // the one name is checked.
        if (const QString refusal = ProfileStore::nameRefusal(parsed.words.at(i)); !refusal.isEmpty())
            return badUsage(refusal);
    }

    // Qt's application classes refer to argc and argv for as long as they live, so these are
    // declared before app and go away after it. program is a writable array because argv holds
    // plain char pointers.
    int argc = 1;
    char program[] = "lumora-patcher";
    char* argv[] = {program, nullptr};
    HeadlessApplication app(argc, argv);
    // The reset comes before the services, which put their pointers into the same context. The
    // locals are destroyed in reverse order, so the store is gone before the services are
    // withdrawn, and those before the application object.
    LumoraContext::current().resetToDefaults();
    CommandServices services;
    ProfileStore store(LumoraContext::current());
    if (parsed.action == QStringLiteral("list"))
        return list(store, parsed.json);
    if (parsed.action == QStringLiteral("detect"))
        return detect(store, parsed.json);
    return change(store, parsed);
}
