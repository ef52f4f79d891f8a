// `lumora-patcher addons` as a process: no display and no session bus, its configuration and trash in
// temporary folders, a temporary game folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "core/LumoraFile.h"
#include "core/LumoraPreferences.h"
#include "platform/Base64.h"
#include "support/QtPrinters.h"

namespace {

// The environment variable wins over the compile-time macro, so one test binary can be pointed at
// another build tree without recompiling. An unset and an empty variable both count as empty and
// fall back to the macro. Either value is the root of the build tree, as the program's place below
// it is appended here.
QString programPath() {
    QString binary = qEnvironmentVariable("LUMORA_BINARY_DIR");
    if (binary.isEmpty())
        binary = QStringLiteral(LUMORA_BINARY_DIR);
    return binary + QStringLiteral("/src/lumora-patcher");
}

// What one run of the program left behind, filled by run(). The exit code means something only
// when crashed is false, which is why tests that check both look at crashed first.
struct Outcome {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// Streamed into the assertions, so that a failure shows both output streams of the child process,
// which would otherwise be lost with it.
std::string describe(const Outcome& outcome) {
    return "exit " + std::to_string(outcome.exitCode) + "\n--- stdout\n" + outcome.out.toStdString() +
           "\n--- stderr\n" + outcome.err.toStdString();
}

class AddonsCommandTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body. No preferences are written at this
    // point: a test that does not call addStandardAddOns() runs the program without a known game
    // folder, and the usage test depends on that.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"game/Interface/AddOns", "game/Interface/DisabledAddOns", "config/Lumora", "data"})
            ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + QLatin1String(folder)));
    }

    QString gamePath() const { return dir.path() + QStringLiteral("/game"); }
    QString path(const QString& relative) const { return gamePath() + u'/' + relative; }
    // Creates missing parent folders and replaces an existing file, since WriteOnly truncates. The
    // file is closed when the function returns, so the contents are on disk before a process is
    // started. The assertion leaves only this helper; the calling test goes on, marked as failed.
    void writeFile(const QString& absolute, const QByteArray& contents) const {
        QDir().mkpath(QFileInfo(absolute).path());
        QFile file(absolute);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // A file that cannot be opened reads as empty, so comparing the result with non-empty contents
    // also fails when the file is missing.
    QByteArray readFile(const QString& absolute) const {
        QFile file(absolute);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// A preferences file as the program leaves it: the game folder, the protection list form, and the
    /// compilation's installed files.
    void writePreferences(const QStringList& compilationFiles) const {
        LumoraPreferences prefs;
        // Has to stay in step with XDG_CONFIG_HOME in run(): the program is given the config
        // folder and finds its preferences in Lumora below it.
        prefs.theFile = FileItem::fromPath(dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs"));
        prefs.SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
        // The game folder is stored Base64-encoded, from its UTF-8 bytes, not as a plain path.
        prefs.SetPref(QStringLiteral("WoWPath"), QString::fromLatin1(Base64::encode(gamePath().toUtf8(), true)));
        for (const QString& name : compilationFiles)
            prefs.SetFile(-1, makeLumoraFile(name, QStringLiteral("00000000000000000000000000000000")));
        prefs.SavePrefs();
    }

    // Alpha: enabled, the compilation's, requiring Beta; Beta: disabled and protected; Gamma: in both
    // folders, without a .toc.
    void addStandardAddOns() {
        // The title carries a colour sequence and a texture sequence, so the listing tests can
        // check that they are stripped down to "Alpha Tools". Two interface numbers and two
        // optional addons exercise the splitting at commas.
        writeFile(path(QStringLiteral("Interface/AddOns/Alpha/Alpha.toc")),
                  "## Interface: 110002, 40401\n## Title: |cff00ff00Alpha|r Tools|T:0|t\n"
                  "## Dependencies: Beta\n## OptionalDeps: Zeta, Gamma\n");
        writeFile(path(QStringLiteral("Interface/DisabledAddOns/Beta/Beta.toc")),
                  "## Interface: 11200\n## Title: Beta\n");
        // Two empty folders of the same name are enough for an addon to be listed. They also give
        // the clash that makes disabling Gamma fail.
        QDir().mkpath(path(QStringLiteral("Interface/AddOns/Gamma")));
        QDir().mkpath(path(QStringLiteral("Interface/DisabledAddOns/Gamma")));
        // The protection list sits in the AddOns folder itself and holds one entry per line, each
        // ended by a semicolon.
        writeFile(path(QStringLiteral("Interface/AddOns/NoPatch.nopatch")), "Beta;\n");
        // The installed file is named relative to the game folder and with backslashes. It is what
        // makes Alpha count as the compilation's.
        writePreferences({QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc")});
    }

    Outcome run(const QStringList& arguments) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child starts from a copy of the test's own environment, so a desktop session's
        // variables have to be taken out, or results would differ between a desktop and a build
        // machine.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        // Keeps the program away from the real user's configuration and trash; both folders
        // disappear with the temporary directory.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(programPath(), arguments);
        Outcome outcome;
        // A run gets one minute. After that it is killed and waited for again, so the process has
        // ended before its status and output are read; a killed process then shows up as crashed.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        outcome.crashed = process.exitStatus() != QProcess::NormalExit;
        outcome.exitCode = process.exitCode();
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }
    Outcome addons(const QStringList& arguments) const {
        return run(QStringList{QStringLiteral("addons")} + arguments);
    }

    // GoogleTest builds a new fixture for each test, so each one gets its own empty directory,
    // removed when the fixture is destroyed.
    QTemporaryDir dir;
};

// No --wow-folder is passed, so this also covers reading the game folder from the preferences.
TEST_F(AddonsCommandTest, ListAsJsonIsOneArrayWithEveryAddon) {
    addStandardAddOns();
    const Outcome outcome = addons({QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_FALSE(outcome.crashed) << describe(outcome);
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    // The whole standard output is parsed as one document, so a stray message before or after the
    // array would fail here.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(outcome.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << describe(outcome);
    ASSERT_TRUE(document.isArray());
    const QJsonArray list = document.array();
    ASSERT_EQ(list.size(), 3);

    // QJsonObject::keys() returns its keys sorted, so this list has to be alphabetical. The
    // comparison is exact: a key added to the program's output must be added here too.
    const QStringList keys = {QStringLiteral("compilation"), QStringLiteral("enabled"),  QStringLiteral("interface"),
                              QStringLiteral("name"),        QStringLiteral("optional"), QStringLiteral("protected"),
                              QStringLiteral("requires"),    QStringLiteral("title")};
    for (const QJsonValue& value : list)
        EXPECT_EQ(value.toObject().keys(), keys);
    // Entries are taken by position, so the order by name, Alpha, Beta, Gamma, is part of what is
    // tested, although Beta lies in the other folder.
    const QJsonObject alpha = list.at(0).toObject();
    EXPECT_EQ(alpha.value(QStringLiteral("name")).toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(alpha.value(QStringLiteral("title")).toString(), QStringLiteral("Alpha Tools"));
    EXPECT_TRUE(alpha.value(QStringLiteral("enabled")).toBool());
    EXPECT_FALSE(alpha.value(QStringLiteral("protected")).toBool());
    EXPECT_TRUE(alpha.value(QStringLiteral("compilation")).toBool());
    // "110002, 40401" becomes two strings, not numbers, with the blank after the comma gone.
    EXPECT_EQ(alpha.value(QStringLiteral("interface")).toArray(),
              QJsonArray::fromStringList({QStringLiteral("110002"), QStringLiteral("40401")}));
    EXPECT_EQ(alpha.value(QStringLiteral("requires")).toArray(), QJsonArray::fromStringList({QStringLiteral("Beta")}));
    EXPECT_EQ(alpha.value(QStringLiteral("optional")).toArray(),
              QJsonArray::fromStringList({QStringLiteral("Zeta"), QStringLiteral("Gamma")}));

    const QJsonObject beta = list.at(1).toObject();
    EXPECT_EQ(beta.value(QStringLiteral("name")).toString(), QStringLiteral("Beta"));
    EXPECT_FALSE(beta.value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(beta.value(QStringLiteral("protected")).toBool());
    EXPECT_FALSE(beta.value(QStringLiteral("compilation")).toBool());
    EXPECT_EQ(beta.value(QStringLiteral("interface")).toArray(), QJsonArray::fromStringList({QStringLiteral("11200")}));

    const QJsonObject gamma = list.at(2).toObject();
    EXPECT_EQ(gamma.value(QStringLiteral("name")).toString(), QStringLiteral("Gamma"));
    // An addon in both folders counts as enabled here, because the JSON value is a plain boolean;
    // the table shows the same addon as "both".
    EXPECT_TRUE(gamma.value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(gamma.value(QStringLiteral("title")).toString(), QString());
    EXPECT_TRUE(gamma.value(QStringLiteral("interface")).toArray().isEmpty());
    // The successful listing must leave standard error empty as well.
    EXPECT_TRUE(outcome.err.isEmpty()) << describe(outcome);
}

TEST_F(AddonsCommandTest, ListWithoutJsonIsAnAlignedTable) {
    addStandardAddOns();
    // Here the folder option stands before the subcommand, unlike --json in the test above, which
    // follows it.
    const Outcome outcome = addons({QStringLiteral("--wow-folder"), gamePath(), QStringLiteral("list")});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    const QStringList lines = outcome.out.split(u'\n', Qt::SkipEmptyParts);
    // One header, three addons and the closing count make five lines; empty lines are dropped by
    // the split.
    ASSERT_EQ(lines.size(), 5) << describe(outcome);
    const QString& header = lines.at(0);
    // Column positions are taken from the header, so the widths may change as long as header and
    // rows stay aligned.
    const qsizetype enabledColumn = header.indexOf(QStringLiteral("ENABLED"));
    const qsizetype titleColumn = header.indexOf(QStringLiteral("TITLE"));
    ASSERT_GT(enabledColumn, 0);
    // The blank after the word is compared too, which shows that the cell ends there.
    EXPECT_EQ(lines.at(1).mid(enabledColumn, 4), QStringLiteral("yes "));
    EXPECT_EQ(lines.at(2).mid(enabledColumn, 3), QStringLiteral("no "));
    EXPECT_EQ(lines.at(3).mid(enabledColumn, 4), QStringLiteral("both"));
    // The title is compared up to the end of the line, so it has to be the last column and carry
    // no trailing padding.
    EXPECT_EQ(lines.at(1).mid(titleColumn), QStringLiteral("Alpha Tools"));
    EXPECT_EQ(lines.at(4), QStringLiteral("3 addons"));
}

// The steps share one game folder and build on each other, each in a process of its own: Beta is
// enabled by the second step, which the third and fourth need, and the last step removes entries
// that the step before it added. Reordering or dropping a step changes what later ones should
// expect.
TEST_F(AddonsCommandTest, ChangesAddonsByNameAndNamesWhatFailed) {
    addStandardAddOns();
    const QString enabledBeta = path(QStringLiteral("Interface/AddOns/Beta"));
    const QString disabledBeta = path(QStringLiteral("Interface/DisabledAddOns/Beta"));
    const QString protection = path(QStringLiteral("Interface/AddOns/NoPatch.nopatch"));
    struct Step {
        QStringList arguments;
        int exitCode;
        // Has to match a complete line, while err below may be any part of the text. An empty
        // string in either means that the stream is not checked.
        const char* out; // a line the standard output holds
        const char* err; // a text the standard error holds
        // Looks at the folders after the run; null skips the check. The lambdas capture by
        // reference and are called while the test's locals are still alive.
        std::function<bool()> disk;
    };
    const Step steps[] = {
        {{QStringLiteral("disable"), QStringLiteral("Nope"), QStringLiteral("Alpha")},
         1,
         "",
         "no addon named 'Nope' in Interface\\AddOns or Interface\\DisabledAddOns",
         [&] {
             // Alpha is a valid name and still stays enabled: one unknown name keeps the whole
             // command from changing anything.
             return QFileInfo::exists(path(QStringLiteral("Interface/AddOns/Alpha")));
         }},
        {{QStringLiteral("enable"), QStringLiteral("beta")},
         0,
         "Beta enabled.",
         "",
         [&] {
             // The name was typed as "beta", so it is matched without regard to case, and the
             // folder keeps its own spelling when it moves.
             return QFileInfo::exists(enabledBeta) && !QFileInfo::exists(disabledBeta);
         }},
        {{QStringLiteral("enable"), QStringLiteral("Beta")}, 0, "Beta was already enabled.", "", nullptr},
        // Alpha requires Beta: the question is answered with its default, "Don't Disable".
        {{QStringLiteral("disable"), QStringLiteral("Beta")},
         1,
         "",
         "Answered \"Don't Disable\", the default.\nlumora-patcher addons: Beta was not disabled",
         [&] {
             // Beta stays because the default answer declines, and the command reports that with
             // exit code 1.
             return QFileInfo::exists(enabledBeta);
         }},
        {{QStringLiteral("disable"), QStringLiteral("Gamma")},
         1,
         "",
         "An Addon 'Gamma' already exists with that name in the Disabled Folder.",
         nullptr},
        {{QStringLiteral("protect"), QStringLiteral("Alpha"), QStringLiteral("Gamma")},
         0,
         "Gamma protected.",
         "",
         [&] {
             // New names are appended in the order given, behind the entry that was already there.
             return readFile(protection) == QByteArray("Beta;\nAlpha;\nGamma;\n");
         }},
        {{QStringLiteral("unprotect"), QStringLiteral("Alpha"), QStringLiteral("Beta")},
         0,
         "Alpha unprotected.",
         "",
         [&] {
             return readFile(protection) == QByteArray("Gamma;\n");
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.arguments.join(u' ').toStdString());
        const Outcome outcome = addons(step.arguments);
        // A crash ends the test, since the later steps rely on this one; other mismatches are
        // recorded and the loop goes on.
        ASSERT_FALSE(outcome.crashed) << describe(outcome);
        EXPECT_EQ(outcome.exitCode, step.exitCode) << describe(outcome);
        if (*step.out) {
            EXPECT_TRUE(outcome.out.split(u'\n').contains(QString::fromUtf8(step.out))) << describe(outcome);
        }
        if (*step.err) {
            EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(step.err))) << describe(outcome);
        }
        if (step.disk) {
            EXPECT_TRUE(step.disk()) << describe(outcome);
        }
    }
}

TEST_F(AddonsCommandTest, AProtectedAddonThatIsNotThereIsListedAndCanBeUnprotected) {
    addStandardAddOns();
    const QString protection = path(QStringLiteral("Interface/AddOns/NoPatch.nopatch"));
    // Replaces the standard list. Gone has no folder, but two entries: its name and a file below
    // its folder.
    writeFile(protection, "Beta;\nGone;\nInterface\\AddOns\\Gone\\Gone.lua;\n");
    Outcome outcome = addons({QStringLiteral("--wow-folder"), gamePath(), QStringLiteral("list")});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    // The three standard addons plus Gone: its two entries count as a single addon.
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("4 addons"))) << describe(outcome);
    outcome = addons({QStringLiteral("--wow-folder"), gamePath(), QStringLiteral("unprotect"), QStringLiteral("Gone")});
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(outcome.out.split(u'\n').contains(QStringLiteral("Gone unprotected."))) << describe(outcome);
    // Unprotecting by name removes the file entry along with the name and leaves Beta's entry
    // alone.
    EXPECT_EQ(readFile(protection), QByteArray("Beta;\n"));
}

TEST_F(AddonsCommandTest, InstallsAFolderAnsweringTheQuestionWithItsDefault) {
    addStandardAddOns();
    const QString source = dir.path() + QStringLiteral("/Downloads/Delta");
    // Only Omega may be reported as missing: Beta is there, and being disabled does not make it
    // count as absent.
    writeFile(source + QStringLiteral("/Delta.toc"), "## Dependencies: Omega, Beta\n");
    writeFile(source + QStringLiteral("/Delta.lua"), "-- delta");
    const Outcome outcome = addons({QStringLiteral("install"), source});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    // The question and its answer go where the other subcommands put them: to standard error.
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("These are the missing addons: Omega.\n"))) << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("Answered \"Install\", the default.\n"))) << describe(outcome);
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("Please Select The Addon's Folder you wish to Install: ") + source))
        << describe(outcome);
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("Installed Delta into Interface\\AddOns."))) << describe(outcome);
    // Reading the copied file's contents shows that the files arrived, not just the folder.
    EXPECT_EQ(readFile(path(QStringLiteral("Interface/AddOns/Delta/Delta.lua"))), QByteArray("-- delta"));

    // A source folder that does not exist is an error of the run, exit code 1, and not a usage
    // error, which would be 2.
    const Outcome missing = addons({QStringLiteral("install"), dir.path() + QStringLiteral("/Downloads/Nothing")});
    EXPECT_EQ(missing.exitCode, 1) << describe(missing);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("is not a folder"))) << describe(missing);
}

TEST_F(AddonsCommandTest, BadUsageHelpAndAnUnknownGameFolder) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* text; // on standard output for 0, on standard error otherwise
    };
    // Exit code 2 stands for a malformed command line, 1 for a well-formed one that cannot be
    // carried out. As no game folder is known in this test, the cases expecting 2 also show that
    // the arguments are checked before the folder is looked for.
    const Case cases[] = {
        {{}, 2, "no command given"},
        {{QStringLiteral("frobnicate")}, 2, "unknown command frobnicate"},
        {{QStringLiteral("list"), QStringLiteral("Alpha")}, 2, "list takes no names"},
        {{QStringLiteral("enable")}, 2, "enable needs at least one addon name"},
        {{QStringLiteral("install"), QStringLiteral("a"), QStringLiteral("b")}, 2, "install takes one folder"},
        {{QStringLiteral("--json"), QStringLiteral("enable"), QStringLiteral("X")}, 2, "--json goes with list only"},
        {{QStringLiteral("list"), QStringLiteral("--bogus")}, 2, "unknown option --bogus"},
        {{QStringLiteral("list"), QStringLiteral("--wow-folder")}, 2, "--wow-folder needs a folder"},
        {{QStringLiteral("--help")}, 0, "Usage: lumora-patcher addons"},
        {{QStringLiteral("list")}, 1, "no World of Warcraft folder is known"},
        {{QStringLiteral("--wow-folder"), QStringLiteral("/nonexistent/wow"), QStringLiteral("list")},
         1,
         "the World of Warcraft folder /nonexistent/wow is not a folder"},
    };
    // The cases are independent of each other, so none of the checks is fatal and one failure does
    // not hide the rest.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = addons(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
        EXPECT_TRUE((c.exitCode == 0 ? outcome.out : outcome.err).contains(QString::fromUtf8(c.text)))
            << describe(outcome);
    }
    // Calls run() directly to get the program's general help instead of that of the subcommand.
    // The line break and the two blanks in the text looked for tie it to the start of an indented
    // entry, not to a mention within a sentence.
    const Outcome help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("\n  addons "))) << describe(help);
}

} // namespace
