/*
 * Turns the argument list into a StartOptions value and builds the help and version texts. parse
 * walks the arguments once from left to right, stops at the first one it cannot accept, and only
 * then judges how the switches fit together, since they may come in any order. It prints nothing
 * and does not exit: the first problem is left in the error field for the caller to look at before
 * the other fields. The helpers above it check the form of a value, and no server is contacted.
 * The file system is consulted only for the folder given with --wow-folder.
 */
#include "windows/app/StartOptions.h"

#include <QDir>
#include <QFileInfo>

#include "windows/app/CommandLine.h"

namespace {

// The length limit comes before the conversion: 65535 has five digits, and five digits make at
// most 99999, so toInt cannot overflow. The digit loop keeps out signs and spaces, which toInt
// would accept. Thus "8080" passes, while "0", "65536" and "+80" are refused.
bool isValidPort(const QString& text) {
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

// Judges only length and characters; the name is not looked up. 253 is the longest a DNS name can
// be in text form. A colon is not in the accepted set, so a port has to be cut off before this is
// called.
bool isValidHostName(const QString& host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QChar c : host) {
        // isLetterOrNumber goes by Unicode, so letters outside ASCII pass too, as in an
        // internationalised host name.
        if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_'))
            return false;
    }
    return true;
}

// The toolkit's own options, which it takes out of the command line once the application object exists,
// and whether each takes a value. They are known here so that everything else can be judged before the
// window system is touched.
struct ToolkitOption {
    // Written without the leading dash, because parse strips it before the lookup.
    const char* name;
    // When true, the value follows either "=" in the same argument or as the next argument. parse
    // must know this to step over a separate value, which it would otherwise report as an
    // unexpected argument: "offscreen" in "-platform offscreen".
    bool takesValue;
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"qwindowicon", true},
    {"icon", true},
    {"qwindowtitle", true},
    {"title", true},
    {"session", true},
    {"display", true},
    {"name", true},
    {"visual", true},
    {"ncols", true},
    {"cmap", true},
    {"style", true},
    {"stylesheet", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"widgetcount", false},
    {"testability", false},
};

// Compares the whole name, case included, and answers nullptr for a name not in the table. The
// pointer leads into the constant table, so it stays valid for the whole run and nobody has to
// free it.
const ToolkitOption* toolkitOption(const QString& name) {
    for (const ToolkitOption& option : kToolkitOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

} // namespace

bool StartOptions::isValidServer(const QString& text) {
    // Brackets are needed around an IPv6 address because its own colons could not be told from the
    // one before the port. For "[::1]:8080" the closing bracket is at 4, the host is "::1" and the
    // rest is ":8080".
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        // Covers two cases at once: -1 when there is no closing bracket, and 1 for the empty "[]".
        // The smallest index that leaves at least one character between the brackets is 2.
        if (close < 2)
            return false;
        const QString host = text.mid(1, close - 1);
        // Checks the characters an IPv6 address can consist of, with the dot for an embedded IPv4
        // part. The order and number of the groups are not examined.
        for (const QChar c : host) {
            if (!(c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f') || c == u':' || c == u'.'))
                return false;
        }
        const QString rest = text.mid(close + 1);
        // After the bracket there may be nothing or a colon with a port; "[::1]8080" is refused
        // for want of the colon.
        return rest.isEmpty() || (rest.startsWith(u':') && isValidPort(rest.mid(1)));
    }
    // Splits at the first colon, so a second one ends up in the port text and fails its digit
    // check. An address such as "::1" without brackets fails as well, because the host before its
    // first colon is empty.
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return isValidHostName(text);
    return isValidHostName(text.left(colon)) && isValidPort(text.mid(colon + 1));
}

StartOptions StartOptions::parse(const QStringList& arguments, bool strict) {
    StartOptions options;
    // Keeps the first message and drops later ones. The loop ends on a set error, and the checks
    // after the loop may therefore call this freely without hiding what was wrong first.
    auto fail = [&options](const QString& message) {
        if (options.error.isEmpty())
            options.error = message;
    };
    for (qsizetype i = 0; i < arguments.size() && options.error.isEmpty(); ++i) {
        const QString& argument = arguments.at(i);
        // The short forms of help and version, which the toolkit leaves alone.
        if (argument == QStringLiteral("-h")) {
            options.showHelp = true;
            continue;
        }
        if (argument == QStringLiteral("-V")) {
            options.showVersion = true;
            continue;
        }
        // A lone "-" is too short for this branch and ends as an unexpected argument further down.
        // -h and -V have to be handled before it, or they would be reported as unknown one-dash
        // options.
        if (argument.size() > 1 && argument.startsWith(u'-') && !argument.startsWith(QStringLiteral("--"))) {
            const qsizetype equals = argument.indexOf(u'=');
            // In strict mode the table is not consulted, so a toolkit option still present counts
            // as unknown. Otherwise the name is cut out between the dash and "=": in
            // "-platform=offscreen" the sign is at 9 and mid(1, 8) gives "platform". A length of
            // -1 takes everything up to the end.
            const ToolkitOption* option =
                strict ? nullptr : toolkitOption(argument.mid(1, equals < 0 ? -1 : equals - 1));
            if (!option) {
                fail(QStringLiteral("unknown option '%1'").arg(argument));
            } else if (option->takesValue && equals < 0) {
                if (i + 1 >= arguments.size())
                    fail(QStringLiteral("%1 needs a value").arg(argument));
                // Steps over the separate value without looking at it, so a value that resembles
                // one of the program's own switches is not taken for one. When the value is
                // missing, the error just set ends the loop.
                ++i;
            }
            continue;
        }
        if (!argument.startsWith(QStringLiteral("--"))) {
            fail(QStringLiteral("unexpected argument '%1'").arg(argument));
            continue;
        }
        QString name = argument;
        QString value;
        bool hasValue = false;
        // Only the first "=" separates, so the value may contain more of them:
        // "--wow-folder=/games/a=b" gives the value "/games/a=b".
        const qsizetype equals = argument.indexOf(u'=');
        if (equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
            hasValue = true;
        }
        // Gives the value after "=" if there was one, even an empty one, which the option's own
        // check then has to judge. Otherwise it takes the next argument and moves i onto it, so
        // that the loop does not read it again as an option. On false the error is already set,
        // and the callers leave the loop.
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size()) {
                fail(QStringLiteral("%1 needs a value").arg(name));
                return false;
            }
            value = arguments.at(++i);
            return true;
        };
        // Switches that take no value demand !hasValue. "--help=1" therefore matches none of the
        // branches and reaches the last one, which reports it whole as an unknown option.
        if (name == QStringLiteral("--help") && !hasValue) {
            options.showHelp = true;
        } else if (name == QStringLiteral("--version") && !hasValue) {
            options.showVersion = true;
        } else if (name == QStringLiteral("--cancel-autorun") && !hasValue) {
            options.cancelAutorun = true;
        } else if (name == QStringLiteral("--cancel-autopatch") && !hasValue) {
            options.cancelAutopatch = true;
        } else if (name == QStringLiteral("--headless") && !hasValue) {
            options.headless = true;
        } else if (name == QStringLiteral("--verbose") && !hasValue) {
            options.verbose = true;
        } else if (name == QStringLiteral("--quiet") && !hasValue) {
            options.quiet = true;
        } else if (name == QStringLiteral("--json") && !hasValue) {
            options.json = true;
        } else if (name == QStringLiteral("--check") && !hasValue) {
            options.check = true;
        } else if (name == QStringLiteral("--notify") && !hasValue) {
            options.notify = true;
        } else if (name == QStringLiteral("--distribution")) {
            if (!takeValue())
                break;
            // Only the form is checked here, since the distributions on offer are known once the
            // server has listed them. Outer blanks are dropped, so " 2 " is kept as "2"; a value
            // of blanks alone is refused, because an empty distribution means the stored one.
            if (value.trimmed().isEmpty() || value.contains(u'\n'))
                fail(QStringLiteral("--distribution: '%1' is not a distribution's number or name").arg(value));
            else
                options.distribution = value.trimmed();
        } else if (name == QStringLiteral("--patch") && !hasValue) {
            options.patchAtStart = true;
        } else if (name == QStringLiteral("--complete-check") && !hasValue) {
            // Sets both switches, so code that asks only whether to patch at start needs no
            // separate test for the complete check.
            options.completeCheck = true;
            options.patchAtStart = true;
        } else if (name == QStringLiteral("--server")) {
            if (!takeValue())
                break;
            if (!isValidServer(value))
                fail(QStringLiteral("--server: '%1' is not HOST or HOST:PORT").arg(value));
            else
                options.server = value;
        } else if (name == QStringLiteral("--idle-timeout")) {
            if (!takeValue())
                break;
            // toInt clears isNumber for text that is no number and also for one beyond 32 bits,
            // such as 3000000000. Negative numbers must not get through, because -1 in idleTimeout
            // stands for "not given"; 0 is accepted. The plus sign needs its own test, as toInt
            // would read "+5" as 5.
            bool isNumber = false;
            const qint32 seconds = value.toInt(&isNumber);
            if (!isNumber || seconds < 0 || value.startsWith(u'+'))
                fail(QStringLiteral("--idle-timeout: '%1' is not a number of seconds").arg(value));
            else
                options.idleTimeout = seconds;
        } else if (name == QStringLiteral("--wow-folder")) {
            if (!takeValue())
                break;
            // A relative path is taken from the current directory and stored absolute, so a later
            // change of directory does not alter its meaning. Run in /home/games, "../wow/"
            // becomes "/home/wow". The folder must exist at this moment.
            const QFileInfo info(value);
            if (value.isEmpty() || !info.isDir())
                fail(QStringLiteral("--wow-folder: '%1' is not a folder").arg(value));
            else
                options.wowFolder = QDir::cleanPath(info.absoluteFilePath());
        } else {
            fail(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    // Each bool counts as 0 or 1, so a sum of 2 or 3 means that more than one was given. The same
    // switch given twice still counts once.
    if (int(options.verbose) + int(options.quiet) + int(options.json) > 1)
        fail(QStringLiteral("--verbose, --quiet and --json exclude each other"));
    if (options.check && options.headless)
        fail(QStringLiteral("--check and --headless exclude each other"));
    // --json is left out of this test because the check can print its result as one JSON object.
    // "--check --quiet" passes the sum test above and is caught here.
    if (options.check && (options.verbose || options.quiet))
        fail(QStringLiteral("--check goes with --json, not with --verbose or --quiet"));
    // They shape the unattended run's output; a windowed run has none to shape.
    if (!options.headless && !options.check) {
        // Pairs each switch with its spelling so that the message can name the one that was given.
        for (const auto& [set, name] : {std::pair{options.verbose, "--verbose"}, std::pair{options.quiet, "--quiet"},
                                        std::pair{options.json, "--json"}}) {
            if (set)
                fail(QStringLiteral("%1 goes with --headless or --check only").arg(QLatin1String(name)));
        }
    }
    // Together with the ban on --check with --headless, this also rules out --notify in an update
    // check.
    if (options.notify && !options.headless)
        fail(QStringLiteral("--notify goes with --headless only"));
    // Only an update with no window asks nothing: the window's own chooser picks the distribution.
    if (!options.distribution.isEmpty() && !options.headless && !options.check)
        fail(QStringLiteral("--distribution goes with --headless or --check only"));
    // The result is returned with an error set as well; its fields then hold what was read up to
    // that point.
    return options;
}

// Builds the whole help as one string and leaves the printing to the caller. Running text goes
// through CommandLine::wrap and the rows through CommandLine::table, while the two usage lines are
// laid out by hand. Options, defaults and exit statuses are plain text here, so a change to any of
// them in the code has to be repeated in these rows.
QString StartOptions::usage() {
    using Rows = CommandLine::Rows;
    // These words are for the reader of the help only: parse does not know them and would report
    // "uninstall" as an unexpected argument.
    const Rows commands = {
        {QStringLiteral("uninstall [--yes]"),
         QStringLiteral("move every addon and file of Lumora to the trash, asking first unless --yes")},
        {QStringLiteral("addons COMMAND"),
         QStringLiteral("list, enable, disable, protect, unprotect, install, export or import addons")},
        {QStringLiteral("rollback [--yes]"),
         QStringLiteral("undo the last update from its backups, asking first unless --yes")},
        {QStringLiteral("snapshots list|restore"),
         QStringLiteral("list the saved-variables snapshots taken before updates, or restore one")},
        {QStringLiteral("schedule enable|disable|status"),
         QStringLiteral("update in the background on a schedule (a systemd user timer), with a desktop "
                        "notification when a run changed something or failed")},
        {QStringLiteral("profiles list|add|remove|rename|relocate|detect"),
         QStringLiteral("the game installations kept as profiles, each with its own preferences, and those "
                        "found in Wine, Lutris, Steam and Bottles prefixes and on mounted disks")},
    };
    // The rows from CommandLine::standardRows come first, followed by the options of this program.
    const Rows options =
        CommandLine::standardRows() +
        Rows{
            {QStringLiteral("--cancel-autorun"),
             QStringLiteral("do not start the game after an update (the same as holding K at start)")},
            {QStringLiteral("--cancel-autopatch"),
             QStringLiteral("do not update automatically at start (the same as holding P at start)")},
            {QStringLiteral("--patch"), QStringLiteral("update at start, whatever the automatic-patch setting says")},
            {QStringLiteral("--complete-check"),
             QStringLiteral("update at start with the complete check (every file's MD5)")},
            {QStringLiteral("--headless"),
             QStringLiteral("run one update without any window and exit: status lines go to standard output, "
                            "messages to standard error, every question is answered with its default button. On a "
                            "terminal the current status carries a progress bar redrawn in place (not with "
                            "TERM=dumb). Exit status 0 when every chosen file is installed, 1 on an error, 3 when "
                            "cancelled (Ctrl-C cancels), 4 when the update ended but some files could not be "
                            "installed (they are named on standard error)")},
            {QStringLiteral("--verbose"), QStringLiteral("with --headless: every progress text as well, one per line")},
            {QStringLiteral("--quiet"),
             QStringLiteral("with --headless: nothing on standard output but the last status line")},
            {QStringLiteral("--json"),
             QStringLiteral("with --headless: one JSON object per status line, progress objects (at most ten a "
                            "second), then a summary (the files installed, backed up, skipped, failed and cleaned; "
                            "up_to_date, release, distribution, files, bytes, and error on an error; names written "
                            "with /)")},
            {QStringLiteral("--check"),
             QStringLiteral("ask the server whether an update is there and exit, writing nothing: prints \"Up to "
                            "date (release rNNNN)\" or \"N files to update (X MB), release rNNNN\" (the size of the "
                            "download). Exit status 0 when up to date, 10 when an update is there, 1 on an error; "
                            "with --json one summary object")},
            {QStringLiteral("--distribution N|NAME"),
             QStringLiteral("with --headless or --check: the distribution to update, by number or name (default: "
                            "the stored one, or the server's first on a first run)")},
            {QStringLiteral("--notify"),
             QStringLiteral("with --headless: a desktop notification when the run changed something or failed; "
                            "clicking it opens the window")},
            {QStringLiteral("--idle-timeout SECONDS"),
             QStringLiteral("with --headless: end the update with an error when the server sends nothing for "
                            "SECONDS (default: the preference IdleTimeout, or 120; 0 waits for ever); a busy server "
                            "is asked again after growing waits until they add up to SECONDS")},
            {QStringLiteral("--server HOST[:PORT]"),
             QStringLiteral("use this update server instead of the configured one")},
            {QStringLiteral("--wow-folder DIR"),
             QStringLiteral("use DIR as the World of Warcraft folder, as if chosen in the folder prompt")},
        };
    return QStringLiteral("Usage: lumora-patcher [options]\n"
                          "       lumora-patcher COMMAND [its options]\n") +
           CommandLine::wrap(QStringLiteral("Keeps the Lumora addon compilation of World of Warcraft up to date and "
                                            "manages the installed addons.")) +
           QStringLiteral("\nCommands (each with its own --help; no display needed):\n") +
           CommandLine::table(commands) + QStringLiteral("\nOptions:\n") + CommandLine::table(options) +
           QStringLiteral("\n") +
           CommandLine::wrap(QStringLiteral("The toolkit's own options (for example -platform offscreen) are written "
                                            "with one dash. Messages on standard error begin with "
                                            "\"lumora-patcher:\".")) +
           QStringLiteral("\n") +
           CommandLine::wrap(QStringLiteral("Exit status: 0 on success (with --check: up to date), 1 on an error, 2 "
                                            "on bad usage, 3 when cancelled, 4 when some files could not be "
                                            "installed, 10 with --check when an update is there."));
}

// The version macro is joined to the text while compiling, so it has to be a plain string literal.
// The line break is included, and the caller need not add one.
QString StartOptions::versionText() {
    return QStringLiteral("lumora-patcher " LUMORA_VERSION_STRING "\n");
}
