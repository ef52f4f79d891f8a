// Every program and subcommand answers -h/--help and --version with status 0, keeps its help within 80
// columns with the option column apart from its description, names its exit statuses, and refuses an
// unknown option in one wording with status 2.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/Outcome.h"
#include "support/QtPrinters.h"
#include "support/TestPrograms.h"
#include "windows/app/CommandLine.h"

namespace {

// One row describes one command line under test. The two texts differ for a subcommand: uninstall
// has name "lumora-patcher" but hint "lumora-patcher uninstall", so its messages begin with the
// program while the usage line and the advice after an error lead to its own help.
struct Command {
    const char* program; // below the build folder
    QStringList words;   // the subcommand, if any
    QString name;        // as messages begin
    QString hint;        // the help it points to after bad usage
};

// The order counts: the test of the server's fault switches takes the server by index 7, after the
// patcher and its six subcommands at 0 to 6. A row added above the server moves that index.
const QList<Command>& commands() {
    // Built on the first call and kept until the process ends, so references into the list stay
    // valid.
    static const QList<Command> list = {
        {"src/lumora-patcher", {}, QStringLiteral("lumora-patcher"), QStringLiteral("lumora-patcher")},
        {"src/lumora-patcher",
         {QStringLiteral("uninstall")},
         QStringLiteral("lumora-patcher"),
         QStringLiteral("lumora-patcher uninstall")},
        {"src/lumora-patcher",
         {QStringLiteral("addons")},
         QStringLiteral("lumora-patcher"),
         QStringLiteral("lumora-patcher addons")},
        {"src/lumora-patcher",
         {QStringLiteral("rollback")},
         QStringLiteral("lumora-patcher"),
         QStringLiteral("lumora-patcher rollback")},
        {"src/lumora-patcher",
         {QStringLiteral("snapshots")},
         QStringLiteral("lumora-patcher"),
         QStringLiteral("lumora-patcher snapshots")},
        {"src/lumora-patcher",
         {QStringLiteral("schedule")},
         QStringLiteral("lumora-patcher"),
         QStringLiteral("lumora-patcher schedule")},
        {"src/lumora-patcher",
         {QStringLiteral("profiles")},
         QStringLiteral("lumora-patcher"),
         QStringLiteral("lumora-patcher profiles")},
        {"tools/lumora-server", {}, QStringLiteral("lumora-server"), QStringLiteral("lumora-server")},
        {"tools/lumora-publish", {}, QStringLiteral("lumora-publish"), QStringLiteral("lumora-publish")},
        {"tools/lumora-load", {}, QStringLiteral("lumora-load"), QStringLiteral("lumora-load")},
        {"tools/lumora-demo-distribution",
         {},
         QStringLiteral("lumora-demo-distribution"),
         QStringLiteral("lumora-demo-distribution")},
    };
    return list;
}

class CommandLineTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no program runs with an
    // unusable home folder.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // Runs one command to its end and collects status and output. A program that can't be started
    // or takes longer than 30 seconds yields the Outcome as constructed, without any output.
    Outcome run(const Command& command, const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With no display announced, an answer that needed a window would fail here.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The settings of whoever runs the tests must neither change the result nor be changed.
        // The XDG variables are set as well because inherited values would take precedence over
        // HOME.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        process.setProcessEnvironment(env);
        // A program that reads its input gets end of file at once instead of waiting on a pipe
        // until the timeout.
        process.setStandardInputFile(QProcess::nullDevice());
        // The subcommand goes ahead of the options: the second row with --help becomes
        // "src/lumora-patcher uninstall --help" below the build folder.
        process.start(buildFolder() + u'/' + QLatin1String(command.program), command.words + arguments);
        Outcome outcome;
        if (!process.waitForFinished(30000)) {
            process.kill();
            // Collects the killed process before the QProcess is destroyed.
            process.waitForFinished();
            return outcome;
        }
        // The exit code means nothing after a crash, so -1 stands in, which can't pass for the
        // expected 0 or 2.
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    QTemporaryDir home;
};

// The number is filled in first and both outputs in one call, so a "%3" printed by the program
// isn't taken for a placeholder.
std::string describe(const Command& command, const QStringList& arguments, const Outcome& outcome) {
    return (QLatin1String(command.program) + u' ' + (command.words + arguments).join(u' ') +
            QStringLiteral(": exit %1\n--- stdout\n%2--- stderr\n%3")
                .arg(outcome.exitCode)
                .arg(outcome.out, outcome.err))
        .toStdString();
}

// What is wrong with the help's layout, or empty: a line wider than 80 columns, or a table row whose term
// runs into its description (a term line with no gap of two spaces that is not followed by its
// description on the next line).
QString layoutFault(const QString& help) {
    // A final newline leaves an empty last entry, which is neither too wide nor a term.
    const QStringList lines = help.split(u'\n');
    // Exactly two spaces of indent mark a table row. Flush text and deeper description lines don't
    // match.
    static const QRegularExpression termLine(QStringLiteral("^  \\S"));
    // Single spaces belong to the term; two or more end it. The term needs at least two
    // characters, which "-h" just has.
    static const QRegularExpression gap(QStringLiteral("^  \\S.*?\\S  +\\S"));
    static const QRegularExpression continued(QStringLiteral("^     +\\S"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // A line of exactly the full width still passes.
        if (line.size() > CommandLine::Width)
            return QStringLiteral("wider than 80 columns: ") + line;
        if (!termLine.match(line).hasMatch() || gap.match(line).hasMatch())
            continue;
        // A long term on the very last line has no description below it and is a fault; testing
        // the index first keeps at() within the list.
        if (i + 1 >= lines.size() || !continued.match(lines.at(i + 1)).hasMatch())
            return QStringLiteral("a term runs into its description: ") + line;
    }
    // Callers compare with an empty string, so a failed test prints the offending line.
    return {};
}

TEST_F(CommandLineTest, EveryCommandAnswersHelpAndVersion) {
    for (const Command& command : commands()) {
        for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            // Nothing has run yet, so an empty Outcome is passed; the trace serves to name the
            // command line.
            SCOPED_TRACE(describe(command, {option}, {}));
            const Outcome help = run(command, {option});
            // Ends the whole test at the first command without help, while the checks below let
            // the loop go on.
            ASSERT_EQ(help.exitCode, 0) << describe(command, {option}, help);
            // The hint includes the subcommand, so the program's general help doesn't pass for
            // that of "uninstall".
            EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: ") + command.hint)) << help.out.toStdString();
            EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
            EXPECT_EQ(layoutFault(help.out), QString());
            EXPECT_TRUE(help.out.contains(QStringLiteral("Exit status: 0")));
            // The help is wrapped to the width, so a line break may fall between these words.
            EXPECT_TRUE(help.out.contains(QRegularExpression(QStringLiteral("2\\s+on\\s+bad\\s+usage"))));
            EXPECT_TRUE(help.out.contains(QStringLiteral("--version")));
        }
        const Outcome version = run(command, {QStringLiteral("--version")});
        EXPECT_EQ(version.exitCode, 0) << describe(command, {QStringLiteral("--version")}, version);
        // Compares the whole output with the program's name, not the hint: "lumora-patcher
        // uninstall --version" answers just as "lumora-patcher --version" does.
        EXPECT_EQ(version.out, command.name + QStringLiteral(" " LUMORA_VERSION_STRING "\n"))
            << describe(command, {QStringLiteral("--version")}, version);
    }
}

TEST_F(CommandLineTest, AnUnknownOptionIsBadUsageInOneWording) {
    for (const Command& command : commands()) {
        const QStringList arguments = {QStringLiteral("--bogus")};
        const Outcome outcome = run(command, arguments);
        EXPECT_EQ(outcome.exitCode, 2) << describe(command, arguments, outcome);
        // For uninstall the full text is "lumora-patcher: unknown option '--bogus'", then "Try
        // 'lumora-patcher uninstall --help'."
        EXPECT_EQ(outcome.err, command.name + QStringLiteral(": unknown option '--bogus'\nTry '") + command.hint +
                                   QStringLiteral(" --help'.\n"))
            << describe(command, arguments, outcome);
        EXPECT_TRUE(outcome.out.isEmpty()) << describe(command, arguments, outcome);
    }
}

TEST_F(CommandLineTest, EverySubcommandTakesTheGameFolder) {
    QTemporaryDir game;
    ASSERT_TRUE(game.isValid());
    for (const Command& command : commands()) {
        // Rows without words are whole programs, which leaves the six subcommands.
        if (command.words.isEmpty())
            continue;
        // A missing folder is refused as bad usage, which shows the option is known.
        const QStringList arguments = {QStringLiteral("--wow-folder"), home.path() + QStringLiteral("/none")};
        // Four subcommands get an action word ahead of the option, as in "profiles add X
        // --wow-folder ..."; uninstall and rollback get none.
        const QStringList withAction =
            command.words.first() == QStringLiteral("snapshots")  ? QStringList{QStringLiteral("list")}
            : command.words.first() == QStringLiteral("schedule") ? QStringList{QStringLiteral("enable")}
            : command.words.first() == QStringLiteral("addons")   ? QStringList{QStringLiteral("list")}
            : command.words.first() == QStringLiteral("profiles")
                ? QStringList{QStringLiteral("add"), QStringLiteral("X")}
                : QStringList{};
        const Outcome outcome = run(command, withAction + arguments);
        EXPECT_FALSE(outcome.err.contains(QStringLiteral("unknown option"))) << describe(command, arguments, outcome);
        EXPECT_NE(outcome.exitCode, 0) << describe(command, arguments, outcome);
        // The addons subcommand may word its refusal differently; for it the status and the
        // absence of "unknown option" suffice.
        EXPECT_TRUE(command.words.first() == QStringLiteral("addons") ||
                    outcome.err.contains(QStringLiteral("is not a folder")))
            << describe(command, arguments, outcome);
    }
}

TEST_F(CommandLineTest, TheServersFaultSwitchesStayOutOfItsHelp) {
    const Command& server = commands().at(7);
    const Outcome help = run(server, {QStringLiteral("--help")});
    // The same five names are looked for again below, where they must appear. Keep both lists
    // alike, or a switch is checked on one side alone.
    for (const char* fault : {"--corrupt", "--evil-name", "--never-answer", "--wrong-sizes", "--chunk"})
        EXPECT_FALSE(help.out.contains(QLatin1String(fault))) << fault;
    EXPECT_TRUE(help.out.contains(QStringLiteral("--help-faults")));
    const Outcome faults = run(server, {QStringLiteral("--help-faults")});
    EXPECT_EQ(faults.exitCode, 0);
    EXPECT_EQ(layoutFault(faults.out), QString());
    for (const char* fault : {"--corrupt", "--evil-name", "--never-answer", "--wrong-sizes", "--chunk"})
        EXPECT_TRUE(faults.out.contains(QLatin1String(fault))) << fault;
}

TEST(CommandLineTable, LaysRowsOutWithinTheWidthAndApart) {
    // With descriptions at column 24, "snapshots list|restore" takes 2 + 22 = 24 columns and
    // leaves no gap, so its description moves down. In the last row the x's end at column 64 and
    // the y's would reach 105, so they wrap; y's and z's together end at 24 + 40 + 1 + 12 = 77.
    const CommandLine::Rows rows = {
        {QStringLiteral("short"), QStringLiteral("fits on one line")},
        {QStringLiteral("snapshots list|restore"), QStringLiteral("a term that fills its column exactly")},
        {QStringLiteral("a term much longer than the column"), QStringLiteral("goes below it")},
        {QStringLiteral("long"), QString(40, u'x') + u' ' + QString(40, u'y') + u' ' + QString(12, u'z')},
    };
    const QString text = CommandLine::table(rows, 24);
    EXPECT_EQ(layoutFault(text), QString()) << text.toStdString();
    EXPECT_EQ(text, QStringLiteral("  short                 fits on one line\n"
                                   "  snapshots list|restore\n"
                                   "                        a term that fills its column exactly\n"
                                   "  a term much longer than the column\n"
                                   "                        goes below it\n"
                                   "  long                  xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n"
                                   "                        yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy zzzzzzzzzzzz\n"))
        << text.toStdString();
}

} // namespace
