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
#include "support/Outcome.h"
#include "support/QtPrinters.h"
#include "support/TestPrograms.h"

namespace {

// Runs the `lumora-patcher addons` subcommands as child processes and checks their exit code,
// their two output streams and the folders they leave behind. A test first lays out addon folders,
// a protection list and usually a preferences file below one temporary folder, then starts the
// program through addons(), which goes through run(). The program finds that preferences file
// because run() points XDG_CONFIG_HOME at the same temporary folder. Nothing is kept in memory
// between two runs, so a later command in a test sees only what earlier ones left on disk, and the
// order of commands matters.
class AddonsCommandTest : public ::testing::Test {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so no test runs against a
    // half-made tree. config/Lumora has to exist before writePreferences() saves into it, as that
    // helper creates no folder itself.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"game/Interface/AddOns", "game/Interface/DisabledAddOns", "config/Lumora", "data"})
            ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + QLatin1String(folder)));
    }

    QString gamePath() const { return dir.path() + QStringLiteral("/game"); }
    QString path(const QString& relative) const { return gamePath() + u'/' + relative; }
    // Creates the parent folders first, so a test can name a path in an addon folder that does not
    // exist yet. WriteOnly truncates, so writing a path again replaces its contents. The QFile
    // closes on return, which flushes the data before a child process reads it. ASSERT_TRUE needs
    // a void function and leaves only this helper when it fails, not the calling test.
    void writeFile(const QString& absolute, const QByteArray& contents) const {
        QDir().mkpath(QFileInfo(absolute).path());
        QFile file(absolute);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // A file that cannot be opened reads as empty, the same as a file without contents.
    // Comparisons with expected non-empty text therefore also prove that the file is there.
    QByteArray readFile(const QString& absolute) const {
        QFile file(absolute);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// A preferences file as the program leaves it: the game folder, the protection list form, and the
    /// compilation's installed files.
    void writePreferences(const QStringList& compilationFiles, const QString& flavour = QString()) const {
        LumoraPreferences prefs;
        // An empty flavour leaves TocFlavor out of the file altogether, which is how the tests
        // reach the program's default; the table test sees that default reported as Mainline.
        if (!flavour.isEmpty())
            prefs.SetPref(QStringLiteral("TocFlavor"), flavour);
        // This is the place below XDG_CONFIG_HOME as run() sets it, config/ in the temporary
        // folder. If one of the two paths changes, the other has to follow, or the program starts
        // without a known game folder.
        prefs.theFile = FileItem::fromPath(dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs"));
        prefs.SetPref(QStringLiteral("UnifiedNoPatch"), QStringLiteral("1"));
        prefs.SetPref(QStringLiteral("WoWPath"), QString::fromLatin1(Base64::encode(gamePath().toUtf8(), true)));
        for (const QString& name : compilationFiles)
            prefs.SetFile(-1, makeLumoraFile(name, QStringLiteral("00000000000000000000000000000000")));
        prefs.SavePrefs();
    }

    // Alpha: enabled, the compilation's, requiring Beta; Beta: disabled and protected; Gamma: in both
    // folders, without a .toc.
    void addStandardAddOns() {
        // The title carries colour and texture markup on purpose: the listing is expected to give
        // "Alpha Tools" for it. Beta is required but lies in the disabled folder, so Alpha has a
        // disabled requirement and no missing one.
        writeFile(path(QStringLiteral("Interface/AddOns/Alpha/Alpha.toc")),
                  "## Interface: 110002, 40401\n## Title: |cff00ff00Alpha|r Tools|T:0|t\n"
                  "## Dependencies: Beta\n## OptionalDeps: Zeta, Gamma\n");
        writeFile(path(QStringLiteral("Interface/DisabledAddOns/Beta/Beta.toc")),
                  "## Interface: 11200\n## Title: Beta\n");
        // Empty folders of the same name in both places give the "both" state in the table, and a
        // disable that has to fail because its target name is taken.
        QDir().mkpath(path(QStringLiteral("Interface/AddOns/Gamma")));
        QDir().mkpath(path(QStringLiteral("Interface/DisabledAddOns/Gamma")));
        // The protection list holds one name per line, closed by a semicolon. Later tests compare
        // this file byte for byte, so they depend on Beta being its only entry here.
        writeFile(path(QStringLiteral("Interface/AddOns/NoPatch.nopatch")), "Beta;\n");
        writePreferences({QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc")});
    }

    // The order of the changes to the environment matters. COLUMNS is removed before the extra
    // variables go in, so a test can set its own width while the width of the developer's terminal
    // never leaks in. The display and bus variables are removed, and the XDG folders set, after
    // the extras, so no extra can bring back a display or lead the program to the user's real
    // configuration.
    Outcome run(const QStringList& arguments, const QList<std::pair<QString, QString>>& extra = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("COLUMNS"));
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(programPath(), arguments);
        Outcome outcome;
        // False means that the process had not finished within 60 seconds or did not start. After
        // kill() a second wait is needed, so that the exit status read below is that of the ended
        // process; a killed program then counts as crashed.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        outcome.crashed = process.exitStatus() != QProcess::NormalExit;
        outcome.exitCode = process.exitCode();
        // QProcess collects both channels while it waits, so a long output does not block the
        // child on a full pipe and can still be read after the exit.
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }
    Outcome addons(const QStringList& arguments, const QList<std::pair<QString, QString>>& extra = {}) const {
        return run(QStringList{QStringLiteral("addons")} + arguments, extra);
    }

    // GoogleTest builds a new fixture object for each test, so each gets its own empty folder,
    // which the destructor deletes with its contents.
    QTemporaryDir dir;
};

TEST_F(AddonsCommandTest, ListAsJsonIsOneArrayWithEveryAddon) {
    addStandardAddOns();
    const Outcome outcome = addons({QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_FALSE(outcome.crashed) << describe(outcome);
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    QJsonParseError error;
    // The whole of standard output has to parse as one document, so a stray message printed there
    // beside the array would fail the test.
    const QJsonDocument document = QJsonDocument::fromJson(outcome.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << describe(outcome);
    ASSERT_TRUE(document.isArray());
    const QJsonArray list = document.array();
    ASSERT_EQ(list.size(), 3);

    // QJsonObject::keys() returns the keys sorted, so this list must stay in alphabetical order.
    // The comparison is exact: a key added to the program's output has to be added here too, at
    // its sorted place.
    const QStringList keys = {QStringLiteral("compilation"), QStringLiteral("disabled_required"),
                              QStringLiteral("enabled"),     QStringLiteral("interface"),
                              QStringLiteral("loads"),       QStringLiteral("missing"),
                              QStringLiteral("name"),        QStringLiteral("optional"),
                              QStringLiteral("protected"),   QStringLiteral("requires"),
                              QStringLiteral("title")};
    for (const QJsonValue& value : list)
        EXPECT_EQ(value.toObject().keys(), keys);
    // The checks go by position and so rely on the list being sorted by name: Alpha, Beta, Gamma,
    // although Beta comes from the other folder.
    const QJsonObject alpha = list.at(0).toObject();
    EXPECT_EQ(alpha.value(QStringLiteral("name")).toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(alpha.value(QStringLiteral("title")).toString(), QStringLiteral("Alpha Tools"));
    EXPECT_TRUE(alpha.value(QStringLiteral("enabled")).toBool());
    EXPECT_FALSE(alpha.value(QStringLiteral("protected")).toBool());
    EXPECT_TRUE(alpha.value(QStringLiteral("compilation")).toBool());
    // One Interface line with two numbers, "110002, 40401", becomes two strings in the order of
    // the file, without the blank after the comma.
    EXPECT_EQ(alpha.value(QStringLiteral("interface")).toArray(),
              QJsonArray::fromStringList({QStringLiteral("110002"), QStringLiteral("40401")}));
    EXPECT_EQ(alpha.value(QStringLiteral("requires")).toArray(), QJsonArray::fromStringList({QStringLiteral("Beta")}));
    EXPECT_EQ(alpha.value(QStringLiteral("optional")).toArray(),
              QJsonArray::fromStringList({QStringLiteral("Zeta"), QStringLiteral("Gamma")}));
    // A disabled requirement does not turn "loads" to false; it is reported in disabled_required
    // instead. "missing" stays empty because Beta does exist, only in the disabled folder.
    EXPECT_TRUE(alpha.value(QStringLiteral("loads")).toBool());
    EXPECT_EQ(alpha.value(QStringLiteral("disabled_required")).toArray(),
              QJsonArray::fromStringList({QStringLiteral("Beta")}));
    EXPECT_TRUE(alpha.value(QStringLiteral("missing")).toArray().isEmpty());

    const QJsonObject beta = list.at(1).toObject();
    EXPECT_EQ(beta.value(QStringLiteral("name")).toString(), QStringLiteral("Beta"));
    EXPECT_FALSE(beta.value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(beta.value(QStringLiteral("protected")).toBool());
    EXPECT_FALSE(beta.value(QStringLiteral("compilation")).toBool());
    EXPECT_EQ(beta.value(QStringLiteral("interface")).toArray(), QJsonArray::fromStringList({QStringLiteral("11200")}));

    const QJsonObject gamma = list.at(2).toObject();
    EXPECT_EQ(gamma.value(QStringLiteral("name")).toString(), QStringLiteral("Gamma"));
    // Gamma lies in both folders, and the copy in AddOns decides: it counts as enabled. The JSON
    // has only true or false here, where the table writes "both".
    EXPECT_TRUE(gamma.value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(gamma.value(QStringLiteral("title")).toString(), QString());
    EXPECT_TRUE(gamma.value(QStringLiteral("interface")).toArray().isEmpty());
    // No .toc at all: the game does not load it.
    EXPECT_FALSE(gamma.value(QStringLiteral("loads")).toBool());
    // With --json even the count of addons is left out of standard error, unlike the table form.
    EXPECT_TRUE(outcome.err.isEmpty()) << describe(outcome);
}

TEST_F(AddonsCommandTest, ListWithoutJsonIsAnAlignedTable) {
    addStandardAddOns();
    // The option stands before the subcommand here, so this also checks that the parser accepts
    // --wow-folder ahead of "list".
    const Outcome outcome = addons({QStringLiteral("--wow-folder"), gamePath(), QStringLiteral("list")});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    const QStringList lines = outcome.out.split(u'\n', Qt::SkipEmptyParts);
    // One header line and three addons.
    ASSERT_EQ(lines.size(), 4) << describe(outcome);
    const QString& header = lines.at(0);
    // The column positions are taken from the header and not written as constants, as the widths
    // follow the contents. Reading the rows at the same offsets is what proves the alignment.
    const qsizetype enabledColumn = header.indexOf(QStringLiteral("ENABLED"));
    const qsizetype loadsColumn = header.indexOf(QStringLiteral("LOADS"));
    const qsizetype requiredColumn = header.indexOf(QStringLiteral("REQUIRED"));
    const qsizetype titleColumn = header.indexOf(QStringLiteral("TITLE"));
    ASSERT_GT(enabledColumn, 0);
    // The blank after "yes" and "no" is part of the check: it shows that the cell ends there and
    // is padded, and not merely that it starts with these letters.
    EXPECT_EQ(lines.at(1).mid(enabledColumn, 4), QStringLiteral("yes "));
    EXPECT_EQ(lines.at(2).mid(enabledColumn, 3), QStringLiteral("no "));
    EXPECT_EQ(lines.at(3).mid(enabledColumn, 4), QStringLiteral("both"));
    EXPECT_EQ(lines.at(1).mid(titleColumn), QStringLiteral("Alpha Tools"));
    // "Beta disabled " is 4 + 1 + 8 + 1 = 14 characters: the required name, its state and the
    // padding after it.
    EXPECT_EQ(lines.at(1).mid(requiredColumn, 14), QStringLiteral("Beta disabled "));
    EXPECT_EQ(lines.at(3).mid(loadsColumn, 3), QStringLiteral("no "));
    // Standard output is the table alone; the count and the note go to standard error.
    const QStringList notes = outcome.err.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(notes.size(), 2) << describe(outcome);
    EXPECT_EQ(notes.at(0), QStringLiteral("3 addons"));
    EXPECT_TRUE(notes.at(1).startsWith(QStringLiteral("LOADS no: the addon has no .toc for the game's flavour "
                                                      "Mainline and no plain one")));
}

// The table fits the width it is given: the titles are shortened, never the names.
TEST_F(AddonsCommandTest, ListFitsTheTerminalShorteningTitlesOnly) {
    addStandardAddOns();
    writeFile(
        path(QStringLiteral("Interface/AddOns/AVeryLongAddonNameThatStaysWhole/AVeryLongAddonNameThatStaysWhole.toc")),
        "## Interface: 110002\n## Title: A title much longer than any terminal leaves room for\n");
    // run() removes COLUMNS and standard output is a pipe, so this listing is unshortened. It
    // serves to find where the title column begins, which depends on the longest name; the widths
    // tried below are counted from there.
    const Outcome wide = addons({QStringLiteral("list")});
    const QString header = wide.out.section(u'\n', 0, 0);
    const qsizetype titleColumn = header.indexOf(QStringLiteral("TITLE"));
    ASSERT_GT(titleColumn, 0) << describe(wide);
    struct Case {
        qsizetype columns;
        const char* alphaTitle;
    };
    // "Alpha Tools" has 11 characters, so 11 columns after the title's start hold it whole. With 8
    // there is room for five letters and three dots, "Alpha...". With 2 not even the dots fit, and
    // the title is left empty.
    for (const Case& c :
         {Case{titleColumn + 8, "Alpha..."}, Case{titleColumn + 11, "Alpha Tools"}, Case{titleColumn + 2, ""}}) {
        SCOPED_TRACE(c.columns);
        const Outcome outcome =
            addons({QStringLiteral("list")}, {{QStringLiteral("COLUMNS"), QString::number(c.columns)}});
        ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
        const QStringList lines = outcome.out.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 5) << describe(outcome);
        // The header has to obey the width as well: at titleColumn + 2 the word TITLE, five
        // characters long, no longer fits.
        for (const QString& line : lines)
            EXPECT_LE(line.size(), c.columns) << line.toStdString();
        EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Alpha "))) << describe(outcome);
        // mid() gives an empty string when the row ends before the title column, so the narrowest
        // case holds whether or not the row is padded up to it.
        EXPECT_EQ(lines.at(1).mid(titleColumn), QString::fromLatin1(c.alphaTitle)) << describe(outcome);
        // The long name comes after Alpha, which shows that sorting ignores case: "l" comes before
        // "v", while by character code the capital "V" would come before the small "l".
        EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("AVeryLongAddonNameThatStaysWhole "))) << describe(outcome);
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("4 addons\n"))) << describe(outcome);
    }
    // Without a width (a pipe, no COLUMNS) nothing is shortened.
    EXPECT_TRUE(wide.out.contains(QStringLiteral("A title much longer than any terminal leaves room for")));
}

// export writes the set's states; import gives another game folder's addons those states through the
// same actions, and names the addons of the set it does not find.
TEST_F(AddonsCommandTest, ExportAndImportCarryTheAddonSetsStates) {
    addStandardAddOns();
    const Outcome exported = addons({QStringLiteral("export")});
    ASSERT_EQ(exported.exitCode, 0) << describe(exported);
    // The set lies beside the game folder and not inside it, so it survives the removal of that
    // folder below.
    const QString set = dir.path() + QStringLiteral("/set.json");
    writeFile(set, exported.out.toUtf8());
    const QJsonArray entries =
        QJsonDocument::fromJson(exported.out.toUtf8()).object().value(QStringLiteral("addons")).toArray();
    ASSERT_EQ(entries.size(), 3) << describe(exported);
    // The whole object is compared, so an entry holds exactly these three keys; a title or an
    // interface number in the export would fail here.
    EXPECT_EQ(entries.at(1).toObject(), (QJsonObject{{QStringLiteral("name"), QStringLiteral("Beta")},
                                                     {QStringLiteral("enabled"), false},
                                                     {QStringLiteral("protected"), true}}));

    // The other machine: Alpha disabled, Beta enabled and unprotected, Gamma not there, Delta of its own.
    QDir(gamePath()).removeRecursively();
    // The folder is spelt "alpha" while the set says "Alpha". The import has to find it regardless
    // of case and keep the folder's own spelling when it moves it, as the path checked after the
    // import shows.
    writeFile(path(QStringLiteral("Interface/DisabledAddOns/alpha/Alpha.toc")),
              "## Interface: 110002\n## Dependencies: Beta\n");
    writeFile(path(QStringLiteral("Interface/AddOns/Beta/Beta.toc")), "## Interface: 11200\n## Title: Beta\n");
    writeFile(path(QStringLiteral("Interface/AddOns/Delta/Delta.toc")), "## Interface: 110002\n");
    writeFile(path(QStringLiteral("Interface/AddOns/NoPatch.nopatch")), "");
    const Outcome imported = addons({QStringLiteral("import"), set});
    // One addon of the set that is not found makes the exit code 1, although the states of the
    // others are still applied.
    EXPECT_EQ(imported.exitCode, 1) << describe(imported);
    EXPECT_TRUE(
        imported.err.contains(QStringLiteral("lumora-patcher: not found in this game folder, so left out: Gamma\n")))
        << describe(imported);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Interface/AddOns/alpha/Alpha.toc")))) << describe(imported);
    // Beta ends disabled even though alpha, now enabled, requires it: the states in the set
    // decide. Delta is not in the set and keeps its place.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Interface/DisabledAddOns/Beta/Beta.toc"))))
        << describe(imported);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Interface/AddOns/Delta/Delta.toc")))) << describe(imported);
    EXPECT_TRUE(readFile(path(QStringLiteral("Interface/AddOns/NoPatch.nopatch"))).contains("Beta"))
        << describe(imported);
    // Leaving off the first letter makes the check cover both spellings, "Alpha" from the set and
    // "alpha" from the folder.
    EXPECT_FALSE(readFile(path(QStringLiteral("Interface/AddOns/NoPatch.nopatch"))).contains("lpha"))
        << describe(imported);

    // Imported again: nothing to change, nothing else named.
    const Outcome again = addons({QStringLiteral("import"), set});
    // The two are Alpha and Beta. Gamma is not counted, but it is named again, and the exact
    // comparison of standard error shows that nothing else is said.
    EXPECT_TRUE(again.out.contains(QStringLiteral("2 addons already as the set has it."))) << describe(again);
    EXPECT_EQ(again.err, QStringLiteral("lumora-patcher: not found in this game folder, so left out: Gamma\n"))
        << describe(again);

    // What is not a set changes nothing.
    writeFile(set, "[1, 2]");
    const Outcome refused = addons({QStringLiteral("import"), set});
    EXPECT_EQ(refused.exitCode, 1) << describe(refused);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("is not an addon set"))) << describe(refused);
    EXPECT_EQ(addons({QStringLiteral("import")}).exitCode, 2);
}

TEST_F(AddonsCommandTest, ChangesAddonsByNameAndNamesWhatFailed) {
    addStandardAddOns();
    const QString enabledBeta = path(QStringLiteral("Interface/AddOns/Beta"));
    const QString disabledBeta = path(QStringLiteral("Interface/DisabledAddOns/Beta"));
    const QString protection = path(QStringLiteral("Interface/AddOns/NoPatch.nopatch"));
    struct Step {
        QStringList arguments;
        int exitCode;
        const char* out; // a line the standard output holds
        const char* err; // a text the standard error holds
        // A null function means that the folders are not checked for this step; in the same way an
        // empty out or err skips the check of that stream.
        std::function<bool()> disk;
    };
    // The steps run in this order on one game folder and build on each other: Beta has to be
    // enabled by the second before the third can find it so, and before the fourth can try to
    // disable it.
    const Step steps[] = {
        {{QStringLiteral("disable"), QStringLiteral("Nope"), QStringLiteral("Alpha")},
         1,
         "",
         "no addon named 'Nope' in Interface\\AddOns or Interface\\DisabledAddOns",
         [&] {
             // The unknown name makes the command fail, and Alpha, named after it in the same
             // call, is left enabled.
             return QFileInfo::exists(path(QStringLiteral("Interface/AddOns/Alpha")));
         }},
        {{QStringLiteral("enable"), QStringLiteral("beta")},
         0,
         "Beta enabled.",
         "",
         [&] {
             // Asked for as "beta", found as "Beta": the message uses the folder's spelling. Both
             // paths are checked, as enabling has to move the folder and not copy it.
             return QFileInfo::exists(enabledBeta) && !QFileInfo::exists(disabledBeta);
         }},
        {{QStringLiteral("enable"), QStringLiteral("Beta")}, 0, "Beta was already enabled.", "", nullptr},
        // Alpha requires Beta: the question is answered with its default, "Don't Disable".
        {{QStringLiteral("disable"), QStringLiteral("Beta")},
         1,
         "",
         "Answered \"Don't Disable\", the default.\nlumora-patcher: Beta was not disabled",
         [&] {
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
             // New names go to the end in the order of the arguments. Beta is still first, so
             // enabling it and trying to disable it earlier did not touch its protection.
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
        ASSERT_FALSE(outcome.crashed) << describe(outcome);
        EXPECT_EQ(outcome.exitCode, step.exitCode) << describe(outcome);
        // Standard output is split and compared by whole lines, so "Beta enabled." cannot match
        // inside a longer line. Standard error is searched as one text, since some expected
        // messages run over two lines.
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
    // Three entries but only one addon that is not there: the name Gone and a file in its folder
    // belong together. The count is therefore four: Alpha, Beta, Gamma and Gone.
    writeFile(protection, "Beta;\nGone;\nInterface\\AddOns\\Gone\\Gone.lua;\n");
    Outcome outcome = addons({QStringLiteral("--wow-folder"), gamePath(), QStringLiteral("list")});
    ASSERT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("4 addons"))) << describe(outcome);
    outcome = addons({QStringLiteral("--wow-folder"), gamePath(), QStringLiteral("unprotect"), QStringLiteral("Gone")});
    EXPECT_EQ(outcome.exitCode, 0) << describe(outcome);
    EXPECT_TRUE(outcome.out.split(u'\n').contains(QStringLiteral("Gone unprotected."))) << describe(outcome);
    // Unprotecting Gone takes out its name and the entry for its file; Beta's entry stays as it
    // was.
    EXPECT_EQ(readFile(protection), QByteArray("Beta;\n"));
}

TEST_F(AddonsCommandTest, InstallsAFolderAnsweringTheQuestionWithItsDefault) {
    addStandardAddOns();
    const QString source = dir.path() + QStringLiteral("/Downloads/Delta");
    // Omega exists nowhere, and Beta is only disabled. The question names Omega alone, so a
    // disabled addon does not count as missing here.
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
    // The Lua file is compared, and not the .toc, to show that the rest of the folder is copied
    // too, with its contents.
    EXPECT_EQ(readFile(path(QStringLiteral("Interface/AddOns/Delta/Delta.lua"))), QByteArray("-- delta"));

    const Outcome missing = addons({QStringLiteral("install"), dir.path() + QStringLiteral("/Downloads/Nothing")});
    EXPECT_EQ(missing.exitCode, 1) << describe(missing);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("is not a folder"))) << describe(missing);
}

/// The game folder a player has: an addon with a plain .toc and a classic era one, an addon with only a
/// classic era .toc, a library that one addon requires and another lists as optional, and two folders
/// whose names differ only in case.
TEST_F(AddonsCommandTest, GivesTheGamesAnswersForFlavourFilesOptionalUsersAndCaseTwins) {
    const auto toc = [this](const char* addon, const char* file, const QByteArray& text) {
        writeFile(path(QStringLiteral("Interface/AddOns/%1/%2").arg(QLatin1String(addon), QLatin1String(file))), text);
    };
    toc("Bars", "Bars.toc", "## Interface: 120100\n## Title: Bars\n");
    toc("Bars", "Bars_Vanilla.toc", "## Interface: 11509\n## Title: Bars Classic\n");
    toc("Auras", "Auras_Vanilla.toc", "## Interface: 11509\n## Dependencies: Lib\n");
    toc("Lib", "Lib.toc", "## Interface: 120100\n");
    toc("Plugin", "Plugin.toc", "## OptionalDeps: Lib\n");
    toc("Needs", "Needs.toc", "## Dependencies: Lib, Gone\n");
    toc("Bartender4", "Bartender4.toc", "## Title: Upper\n");
    toc("bartender4", "bartender4.toc", "## Title: Lower\n");
    writePreferences({});
    // Entries are keyed by name, and the keys of a QJsonObject are case-sensitive, so Bartender4
    // and bartender4 stay two entries. Output that does not parse gives an empty object, which the
    // check of the size would catch.
    const auto listed = [this] {
        const Outcome outcome = addons({QStringLiteral("list"), QStringLiteral("--json")});
        QJsonObject byName;
        for (const QJsonValue& value : QJsonDocument::fromJson(outcome.out.toUtf8()).array())
            byName.insert(value.toObject().value(QStringLiteral("name")).toString(), value);
        return byName;
    };
    // An absent addon or key gives an undefined value, which toBool() reads as false and toArray()
    // as empty. The size check on the first listing comes first so that those answers have real
    // entries behind them.
    const auto at = [](const QJsonObject& list, const char* name, const char* key) {
        return list.value(QLatin1String(name)).toObject().value(QLatin1String(key));
    };
    const auto setFlavour = [this](const QString& flavour) {
        writePreferences({}, flavour);
    };

    // Mainline: the plain file; an addon with only a classic era file does not load, and its requirement of
    // Lib counts for nothing.
    QJsonObject list = listed();
    // Bars, Auras, Lib, Plugin, Needs and the two Bartender folders. Seven is reached only on a
    // file system that tells case apart; elsewhere the last two would be one folder.
    EXPECT_EQ(list.size(), 7);
    EXPECT_EQ(at(list, "Bars", "interface").toArray(), QJsonArray::fromStringList({QStringLiteral("120100")}));
    EXPECT_FALSE(at(list, "Auras", "loads").toBool());
    EXPECT_TRUE(at(list, "Auras", "requires").toArray().isEmpty());
    EXPECT_TRUE(at(list, "Bars", "loads").toBool());
    EXPECT_EQ(at(list, "Needs", "missing").toArray(), QJsonArray::fromStringList({QStringLiteral("Gone")}));
    EXPECT_EQ(at(list, "Bartender4", "title").toString(), QStringLiteral("Upper"));
    EXPECT_EQ(at(list, "bartender4", "title").toString(), QStringLiteral("Lower"));

    // The classic era reads its own file, under either name.
    for (const QString& flavour : {QStringLiteral("Vanilla"), QStringLiteral("Classic")}) {
        SCOPED_TRACE(flavour.toStdString());
        setFlavour(flavour);
        list = listed();
        EXPECT_EQ(at(list, "Bars", "interface").toArray(), QJsonArray::fromStringList({QStringLiteral("11509")}));
        EXPECT_EQ(at(list, "Bars", "title").toString(), QStringLiteral("Bars Classic"));
        EXPECT_TRUE(at(list, "Auras", "loads").toBool());
    }
    // A flavour outside the known list is refused with exit code 1 and a message naming the valid
    // ones, instead of falling back to Mainline.
    setFlavour(QStringLiteral("Retail"));
    const Outcome refused = addons({QStringLiteral("list")});
    EXPECT_EQ(refused.exitCode, 1) << describe(refused);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("The game flavour 'Retail' of the setting TocFlavor is not one "
                                                    "the game knows; the valid ones are Mainline, Vanilla, Classic, "
                                                    "TBC, BCC, Wrath, WOTLKC, Cata and Mists.")))
        << describe(refused);
    // The steps below depend on Mainline. In the classic era Auras loads and requires Lib, so Lib
    // would have a second dependant, and disabling it after Needs would still bring up the
    // question.
    setFlavour(QStringLiteral("Mainline"));

    // Looks in AddOns alone and by exact spelling, so the two Bartender folders can be told apart.
    const auto enabled = [this](const char* name) {
        return QFileInfo::exists(path(QStringLiteral("Interface/AddOns/") + QLatin1String(name)));
    };
    struct Step {
        QStringList arguments;
        int exitCode;
        const char* out; // a text the standard output holds
        const char* err; // a text the standard error holds
        std::function<bool()> disk;
    };
    // Again a sequence on one game folder, where a step starts from what the previous ones left.
    // Unlike in the test above, both streams are searched as plain text; an empty expected text is
    // contained in any output and so checks nothing.
    const Step steps[] = {
        // Needs requires Lib: the default answer keeps it, and the command says who requires it.
        {{QStringLiteral("disable"), QStringLiteral("Lib")},
         1,
         "",
         "depend on it being Enabled: Needs.\nDo you still wish to disable the AddOn?\nIf you disable the AddOn "
         "other AddOns may not work. \nAnswered \"Don't Disable\", the default.\nlumora-patcher: Lib was not "
         "disabled: it is required by Needs; --with-dependants disables them too",
         [&] {
             return enabled("Lib");
         }},
        {{QStringLiteral("disable"), QStringLiteral("Needs")}, 0, "Needs disabled.", "", nullptr},
        // Plugin lists Lib as optional only and Needs is disabled: nothing asks.
        {{QStringLiteral("disable"), QStringLiteral("Lib")},
         0,
         "Lib disabled.",
         "",
         [&] {
             return !enabled("Lib") && enabled("Plugin");
         }},
        {{QStringLiteral("enable"), QStringLiteral("Needs")},
         0,
         "Needs enabled.",
         "Needs requires Lib, which is disabled; --with-required enables it too\nlumora-patcher: Needs "
         "requires Gone, which the game does not find",
         [&] {
             // A disabled or missing requirement does not stop an enable: the exit code is 0 and
             // Needs is moved, while standard error tells of both. Lib stays disabled, which the
             // next step needs to find it under disabled_required.
             return enabled("Needs") && !enabled("Lib");
         }},
        {{QStringLiteral("list"), QStringLiteral("--json")},
         0,
         "\"disabled_required\": [\n            \"Lib\"",
         "",
         nullptr},
        {{QStringLiteral("disable"), QStringLiteral("Needs")}, 0, "Needs disabled.", "", nullptr},
        {{QStringLiteral("enable"), QStringLiteral("--with-required"), QStringLiteral("Needs")},
         0,
         "Enabling as well, as Needs requires them: Lib.\nNeeds enabled.\nLib enabled.",
         "",
         [&] {
             return enabled("Needs") && enabled("Lib");
         }},
        {{QStringLiteral("disable"), QStringLiteral("Lib"), QStringLiteral("--with-dependants")},
         0,
         "Disabling as well, as they require Lib: Needs.\nLib disabled.\nNeeds disabled.",
         "Answered \"Disable\", as --with-dependants asks.",
         [&] {
             // Needs goes along because it requires Lib; Plugin, which lists Lib only as optional,
             // stays enabled. The option answers the question with "Disable" in place of the
             // default.
             return !enabled("Lib") && !enabled("Needs") && enabled("Plugin");
         }},
        // Two folders whose names differ only in case: the exact spelling is acted on, another refused.
        {{QStringLiteral("disable"), QStringLiteral("BARTENDER4")},
         1,
         "",
         "'BARTENDER4' matches Bartender4 and bartender4, whose names differ only in case; nothing was changed",
         [&] {
             return enabled("Bartender4") && enabled("bartender4");
         }},
        {{QStringLiteral("disable"), QStringLiteral("Bartender4")},
         0,
         "Bartender4 disabled.",
         "",
         [&] {
             // Only the folder with the exact spelling moves. The file name is checked as well, to
             // show that the one moved is Bartender4 with its own .toc and not its twin.
             return !enabled("Bartender4") && enabled("bartender4") &&
                    QFileInfo::exists(path(QStringLiteral("Interface/DisabledAddOns/Bartender4/Bartender4.toc")));
         }},
        {{QStringLiteral("enable"), QStringLiteral("Bartender4")},
         1,
         "",
         "An Addon 'Bartender4' already exists with that name in the AddOn Folder.\nlumora-patcher: "
         "Bartender4 was not enabled",
         [&] {
             // Bartender4 cannot come back while bartender4 is in AddOns: the check for a taken
             // name ignores case, although the file system would allow both.
             return enabled("bartender4");
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.arguments.join(u' ').toStdString());
        const Outcome outcome = addons(step.arguments);
        ASSERT_FALSE(outcome.crashed) << describe(outcome);
        EXPECT_EQ(outcome.exitCode, step.exitCode) << describe(outcome);
        EXPECT_TRUE(outcome.out.contains(QString::fromUtf8(step.out))) << describe(outcome);
        EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(step.err))) << describe(outcome);
        if (step.disk) {
            EXPECT_TRUE(step.disk()) << describe(outcome);
        }
    }
}

TEST_F(AddonsCommandTest, BadUsageHelpAndAnUnknownGameFolder) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* text; // on standard output for 0, on standard error otherwise
    };
    // Exit code 2 stands for a command line that cannot be understood, 1 for a well-formed command
    // that cannot be carried out, and 0 for help. This test writes no preferences, and that is why
    // a plain "list" finds no game folder; adding writePreferences() here would break that case.
    const Case cases[] = {
        {{}, 2, "no command given"},
        {{QStringLiteral("frobnicate")}, 2, "unknown command 'frobnicate'"},
        {{QStringLiteral("list"), QStringLiteral("Alpha")}, 2, "list takes no names"},
        {{QStringLiteral("enable")}, 2, "enable needs at least one addon name"},
        {{QStringLiteral("install"), QStringLiteral("a"), QStringLiteral("b")}, 2, "install takes one folder"},
        {{QStringLiteral("--json"), QStringLiteral("enable"), QStringLiteral("X")}, 2, "--json goes with list only"},
        {{QStringLiteral("enable"), QStringLiteral("--with-dependants"), QStringLiteral("X")},
         2,
         "--with-dependants goes with disable only"},
        {{QStringLiteral("disable"), QStringLiteral("--with-required"), QStringLiteral("X")},
         2,
         "--with-required goes with enable only"},
        {{QStringLiteral("list"), QStringLiteral("--bogus")}, 2, "unknown option '--bogus'"},
        {{QStringLiteral("list"), QStringLiteral("--wow-folder")}, 2, "--wow-folder needs a folder"},
        {{QStringLiteral("--help")}, 0, "Usage: lumora-patcher addons"},
        {{QStringLiteral("list")}, 1, "no World of Warcraft folder is known"},
        {{QStringLiteral("--wow-folder"), QStringLiteral("/nonexistent/wow"), QStringLiteral("list")},
         1,
         "the World of Warcraft folder /nonexistent/wow is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = addons(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << describe(outcome);
        EXPECT_TRUE((c.exitCode == 0 ? outcome.out : outcome.err).contains(QString::fromUtf8(c.text)))
            << describe(outcome);
    }
    // This is the program's general help, so it calls run() and not addons(). The line break and
    // two blanks before the name match the entry in the command list and not a mention within a
    // sentence.
    const Outcome help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("\n  addons "))) << describe(help);
}

} // namespace
