/*
 * Checks how applications and stored commands are started, by launching small shell scripts that
 * write down what they were given. The fixture hands the scripts the path of a record file through
 * the environment, and recorded() waits for that file and returns its lines. The working folder
 * comes first in the record and the arguments follow, so one comparison covers both. The last test
 * needs no process: it takes launch commands to text and back.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "platform/LaunchCommand.h"
#include "platform/Launcher.h"

namespace {

// A stand-in application: it writes its working folder and then each argument on a line of its own.
const QByteArray kRecorder = "#!/bin/sh\n"
                             "out=\"$LUMORA_LAUNCH_RECORD\"\n"
                             "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.part\"\n"
                             "mv \"$out.part\" \"$out\"\n";

// Owns the temporary folder in which the applications are built and the record is written. A test
// makes its files, launches one, and then compares recorded() with what the program should have
// received.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Set in the test's own environment because launched programs inherit it; the launcher has
        // no part in passing it on. TearDown removes it so that it does not outlast the folder it
        // points into.
        qputenv("LUMORA_LAUNCH_RECORD", record().toUtf8());
    }
    void TearDown() override { qunsetenv("LUMORA_LAUNCH_RECORD"); }

    QString record() const { return dir.path() + QStringLiteral("/record.txt"); }
    // Creates the folders on the way, so a whole bundle comes from one relative path.
    void makeFile(const QString& relative, const QByteArray& data, bool executable) {
        const QString path = dir.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        // A new file has no execute permission, so leaving this out yields a file that looks right
        // by name but cannot be run.
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    FileItem item(const QString& relative) const { return FileItem::fromPath(dir.path() + u'/' + relative); }
    // The lines the stand-in wrote, once it has run.
    QStringList recorded() const {
        // The launched program runs on its own, so its record is polled for every 20 ms, for 10
        // seconds at most. The script writes to a ".part" file and renames it at the end; once the
        // record exists it is complete.
        const QDeadlineTimer deadline(10000);
        while (!QFile::exists(record()) && !deadline.hasExpired())
            QThread::msleep(20);
        QFile file(record());
        // A line no script would write, so that a launch that never ran shows up plainly in the
        // failed comparison.
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<nothing recorded>")};
        // Empty lines are dropped, so an empty argument would not show in the result.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    Launcher launcher;
};

TEST_F(LauncherTest, SplitsArgumentTextAtBlanksOnly) {
    // Runs of spaces and tabs count as one break and give no empty arguments. Quotes have no
    // meaning: the last text yields four arguments, with "c d" cut in two and each half keeping
    // its quote.
    const std::pair<QString, QStringList> cases[] = {
        {QString(), {}},
        {QStringLiteral("   "), {}},
        {QStringLiteral(" -windowed"), {QStringLiteral("-windowed")}},
        {QStringLiteral(" -windowed -nosound -opengl"),
         {QStringLiteral("-windowed"), QStringLiteral("-nosound"), QStringLiteral("-opengl")}},
        {QStringLiteral("a\t b  \"c d\""),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("\"c"), QStringLiteral("d\"")}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Launcher::splitArguments(text), expected);
    }
}

TEST_F(LauncherTest, FindsTheExecutableOfBundlesAndPlainFiles) {
    // The layouts differ in one point each: the usual bundle, a flat one, one with both places
    // filled, one lacking the execute permission, one with no program at all, and a folder that
    // has the right file inside but no ".app" in its name.
    makeFile(QStringLiteral("Classic.app/Contents/MacOS/Classic"), kRecorder, true);
    makeFile(QStringLiteral("Flat.app/Flat"), kRecorder, true);
    makeFile(QStringLiteral("Both.app/Contents/MacOS/Both"), kRecorder, true);
    makeFile(QStringLiteral("Both.app/Both"), kRecorder, true);
    makeFile(QStringLiteral("NotExecutable.app/NotExecutable"), kRecorder, false);
    makeFile(QStringLiteral("Empty.app/readme.txt"), "x", false);
    makeFile(QStringLiteral("Folder/Folder"), kRecorder, true);
    makeFile(QStringLiteral("tool"), kRecorder, true);
    makeFile(QStringLiteral("notes.txt"), "x", false);

    // Where both places hold a program, the one in Contents/MacOS wins. An empty result stands for
    // "nothing to start", whether the file is absent, not executable or not in a bundle.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Classic.app"), QStringLiteral("Classic.app/Contents/MacOS/Classic")},
        {QStringLiteral("Flat.app"), QStringLiteral("Flat.app/Flat")},
        {QStringLiteral("Both.app"), QStringLiteral("Both.app/Contents/MacOS/Both")},
        {QStringLiteral("tool"), QStringLiteral("tool")},
        {QStringLiteral("NotExecutable.app"), QString()},
        {QStringLiteral("Empty.app"), QString()},
        {QStringLiteral("Folder"), QString()},
        {QStringLiteral("notes.txt"), QString()},
        {QStringLiteral("Missing.app"), QString()},
    };
    for (const auto& [application, expected] : cases) {
        SCOPED_TRACE(application.toStdString());
        EXPECT_EQ(Launcher::executableFor(item(application)),
                  expected.isEmpty() ? QString() : dir.path() + u'/' + expected);
        if (expected.isEmpty()) {
            // launch() has to agree with executableFor(): no executable found means false.
            EXPECT_FALSE(launcher.launch(item(application), QStringLiteral(" -windowed")));
        }
    }
    EXPECT_TRUE(Launcher::executableFor(FileItem()).isEmpty());
    EXPECT_FALSE(QFile::exists(record())); // nothing was started
}

TEST_F(LauncherTest, StartsABundleWithSeparateArgumentsAndNoShell) {
    makeFile(QStringLiteral("Game Folder/World of Warcraft.app/Contents/MacOS/World of Warcraft"), kRecorder, true);
    // Splits into eight arguments, among them "$(touch" and "pwned)". A shell would run the two
    // touch commands, replace `id` with its output and expand the star; here each piece must
    // arrive unchanged.
    const QString text = QStringLiteral(" -windowed -nosound $(touch pwned) ;touch pwned2 `id` *");
    ASSERT_TRUE(launcher.launch(item(QStringLiteral("Game Folder/World of Warcraft.app")), text));
    // The working folder is the one that holds the bundle, not the bundle itself or its MacOS
    // folder.
    EXPECT_EQ(recorded(), QStringList{dir.path() + QStringLiteral("/Game Folder")} + Launcher::splitArguments(text));
    // The touch commands would have left their files in the working folder, so that is where to
    // look for them.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/Game Folder/pwned")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/Game Folder/pwned2")));
}

TEST_F(LauncherTest, StartsAPlainExecutable) {
    makeFile(QStringLiteral("bin/run game"), kRecorder, true);
    ASSERT_TRUE(launcher.launch(item(QStringLiteral("bin/run game")), QStringLiteral(" -opengl")));
    // For a plain file the working folder is the one it lies in. The blank in "run game" belongs
    // to the path and does not split it.
    EXPECT_EQ(recorded(), (QStringList{dir.path() + QStringLiteral("/bin"), QStringLiteral("-opengl")}));
}

// A stored command: its program with its arguments whole (blanks and shell characters as they stand), its
// environment on top of the program's own, in its working folder.
TEST_F(LauncherTest, StartsACommandWithItsArgumentsEnvironmentAndFolder) {
    // Like the common recorder, with one more line for WINEPREFIX between the folder and the
    // arguments.
    makeFile(
        QStringLiteral("bin/wine"),
        "#!/bin/sh\n"
        "out=\"$LUMORA_LAUNCH_RECORD\"\n"
        "{ pwd; printf '%s\\n' \"$WINEPREFIX\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.part\"\n"
        "mv \"$out.part\" \"$out\"\n",
        true);
    QDir().mkpath(dir.path() + QStringLiteral("/game folder"));
    LaunchCommand command;
    command.program = dir.path() + QStringLiteral("/bin/wine");
    // Already a list, so nothing is split here: the blanks in the first argument and the semicolon
    // in the second must reach the program inside one argument each.
    command.arguments = {QStringLiteral("C:\\Program Files (x86)\\Wow.exe"), QStringLiteral("$HOME; rm -rf /")};
    // Only this variable is given, yet the script also needs LUMORA_LAUNCH_RECORD. A launcher that
    // replaced the environment instead of adding to it would leave no record.
    command.environment = {QStringLiteral("WINEPREFIX=/home/me/.wine prefix")};
    command.workingFolder = dir.path() + QStringLiteral("/game folder");
    ASSERT_TRUE(launcher.launch(command));
    EXPECT_EQ(recorded(),
              (QStringList{dir.path() + QStringLiteral("/game folder"), QStringLiteral("/home/me/.wine prefix"),
                           QStringLiteral("C:\\Program Files (x86)\\Wow.exe"), QStringLiteral("$HOME; rm -rf /")}));

    LaunchCommand missing;
    missing.program = dir.path() + QStringLiteral("/bin/none");
    EXPECT_FALSE(launcher.launch(missing));
    // A command without a program is refused like one whose program does not exist.
    EXPECT_FALSE(launcher.launch(LaunchCommand()));
}

// A command kept in the preferences reads back as it was; a damaged text is no command at all.
TEST(LaunchCommandText, ReadsBackAndRefusesDamagedTexts) {
    const LaunchCommand wine = LaunchCommand::wine(QStringLiteral("/home/me/.wine"), QStringLiteral("/g/Wow.exe"));
    EXPECT_EQ(LaunchCommand::fromText(wine.toText()), wine);
    EXPECT_EQ(LaunchCommand::fromText(LaunchCommand::lutris(QStringLiteral("12")).toText()),
              LaunchCommand::lutris(QStringLiteral("12")));
    // The null command is stored as empty text, and the first entry below shows that empty text
    // reads back as null.
    EXPECT_TRUE(LaunchCommand().toText().isEmpty());
    // Wrong at every level: no text, an array instead of an object, cut off, a program missing or
    // not a string, arguments that are not a list of strings, and environment entries without a
    // name or without "=". One bad entry spoils the whole command, so a command never runs with a
    // part left out.
    for (const char* damaged :
         {"", "[]", "{", "{\"arguments\": []}", "{\"program\": 3}",
          "{\"program\": \"wine\", \"arguments\": \"Wow.exe\"}", "{\"program\": \"wine\", \"arguments\": [1]}",
          "{\"program\": \"wine\", \"environment\": [\"=x\"]}",
          "{\"program\": \"wine\", \"environment\": [\"NOVALUE\"]}"}) {
        SCOPED_TRACE(damaged);
        EXPECT_TRUE(LaunchCommand::fromText(QString::fromLatin1(damaged)).isNull());
    }
}

} // namespace
