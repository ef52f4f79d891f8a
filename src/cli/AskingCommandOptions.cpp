/*
 * Turns the arguments into the caller's options in one pass, or ends the run with an exit status
 * at the first help, version or faulty argument. An empty answer tells the caller to go on. The
 * check for someone to ask follows the pass.
 */
#include "cli/AskingCommandOptions.h"

#include "platform/Terminal.h"
#include "windows/app/CommandLine.h"
#include "windows/app/ProfileOption.h"

std::optional<int> AskingCommandOptions::parse(const QStringList& arguments, const QString& command,
                                               const QString& usage, const QString& doing, const QString& doWhat,
                                               AskingCommandOptions* options) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (CommandLine::isHelp(argument))
            return CommandLine::printHelp(usage);
        if (CommandLine::isVersion(argument))
            return CommandLine::printVersion();
        // A true answer with an error text means the option was recognised but its value was not
        // usable. The index goes in by pointer, as a value may fill the next argument.
        if (QString error; ProfileOption::take(arguments, &i, &options->profile, &error)) {
            if (!error.isEmpty())
                return CommandLine::badUsage(command, error);
        } else if (argument == QStringLiteral("--yes")) {
            options->yes = true;
        } else if (QString folderError; CommandLine::takeGameFolder(arguments, &i, &options->wowFolder, &folderError)) {
            if (!folderError.isEmpty())
                return CommandLine::badUsage(command, folderError);
        } else {
            return CommandLine::badUsage(command, CommandLine::unexpected(argument));
        }
    }
    // Checked after the loop, so --yes counts wherever it stands and --help works with piped
    // input.
    if (!options->yes && !Terminal::inputIsTerminal())
        return CommandLine::badUsage(command, QStringLiteral("standard input is not a terminal, so there is no one to "
                                                             "ask before %1; give --yes to %2 without asking")
                                                  .arg(doing, doWhat));
    return std::nullopt;
}
