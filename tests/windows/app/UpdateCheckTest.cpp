// `lumora-patcher --check` (which looks and writes nothing) and `--distribution` (which chooses what an
// unattended run installs), as processes with their configuration and data in temporary folders, a
// temporary game folder and the reference server on loopback.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "support/Outcome.h"
#include "support/ReferenceServer.h"
#include "support/TestPrograms.h"
#include "support/UpdateFlowSupport.h"

using namespace UpdateFlowSupport;

namespace {

// The revision goes into Alpha.toc, Alpha.lua and Lumora.txt, while Beta.toc is the same in each
// release. So a step from release(1) to release(2) leaves three of the four files to fetch, the
// number the check is expected to print.
FileTree release(int revision) {
    return {
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"),
         "## Title: Alpha\n## Version: " + QByteArray::number(revision) + "\n"},
        {QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.lua"), noise(3000, quint32(revision))},
        {QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc"), "## Title: Beta\n"},
        {QStringLiteral("Lumora.txt"), "Lumora-r" + QByteArray::number(revision) + " | 2026-12-20\n"},
    };
}

// A test calls publish, then restart, then run: restart is what fills in address, and run passes
// that address to the program. GoogleTest builds a new fixture for each test, so no folder, server
// or stored choice carries over from one test to the next.
class UpdateCheckTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. The three folders are the ones run
    // hands to the program and written reads back, so the names must agree in all three places.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"game", "config", "data"})
            ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + QLatin1String(folder)));
    }

    QString gamePath() const { return dir.path() + QStringLiteral("/game"); }
    QString prefsPath() const { return dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs"); }

    // Runs the real program once and waits for it. The display and session bus variables are taken
    // out so that it cannot lean on the desktop of whoever runs the tests, and the two XDG folders
    // point into the temporary folder, which keeps the user's own settings out of reach.
    Outcome run(const QStringList& arguments) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        QProcess process;
        process.setProcessEnvironment(env);
        // The game folder and the server are added after the test's own arguments, so a test names
        // only what it is about. The stored address is used even after the server has stopped,
        // which gives a run that finds nobody listening.
        process.start(programPath(), arguments + QStringList{QStringLiteral("--wow-folder"), gamePath(),
                                                             QStringLiteral("--server"), address});
        // After two minutes a hanging program is killed. The wait that follows lets the killed
        // process end before its exit status and output are read; for one that has already
        // finished it returns at once.
        if (!process.waitForFinished(120000))
            process.kill();
        process.waitForFinished();
        // A crash or a kill becomes -1, which is none of the codes 0, 1 and 10 the tests expect,
        // so it cannot pass for a regular result.
        return Outcome{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                       QString::fromLocal8Bit(process.readAllStandardOutput()),
                       QString::fromLocal8Bit(process.readAllStandardError())};
    }

    // Everything below the temporary folder but the server's store: what a run wrote.
    FileTree written() const {
        // Each key gets its folder in front, as in "game\Interface\AddOns\Alpha\Alpha.toc", so
        // equal relative paths in two of the folders stay two entries.
        FileTree all;
        for (const char* folder : {"game", "config", "data"}) {
            const FileTree below = filesBelow(dir.path() + u'/' + QLatin1String(folder));
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                all.insert(QLatin1String(folder) + u'\\' + it.key(), it.value());
        }
        return all;
    }

    // The assertion leaves only this helper; the calling test goes on, with the failure recorded.
    // A number published before gets the new content: the first test publishes number 1 twice and
    // then expects release r2.
    void publish(int number, const QString& name, const FileTree& tree) {
        ASSERT_TRUE(server.publish(number, name, tree)) << server.lastOutput().toStdString();
    }
    // Copies the address only after the start has succeeded. This is the only place that sets it,
    // so a run before the first restart would be given an empty server argument.
    void restart() {
        if (server.isRunning())
            server.stop();
        ASSERT_TRUE(server.start()) << server.lastOutput().toStdString();
        address = server.address();
    }

    QTemporaryDir dir;
    ReferenceServer server;
    // Kept when the server stops, so that a run then finds no one there.
    QString address;
};

// Expects instead of asserting, because a fatal assertion cannot be used in a function that
// returns a value. With no output it returns an empty object, so the caller's comparisons fail
// with a message instead of first() being called on an empty list.
QJsonObject onlyObject(const Outcome& outcome) {
    const QStringList lines = outcome.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 1) << describe(outcome);
    return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.first().toUtf8()).object();
}

// Follows one installation through four states. The check exits with 10 while files are waiting
// and with 0 when there are none, and the counts go from 4 on an empty folder to none after the
// update, 3 after a new release and 2 with one file protected.
TEST_F(UpdateCheckTest, TellsWhetherAnUpdateIsThereAndWritesNothing) {
    const FileTree one = release(1);
    publish(1, QStringLiteral("Lumora Full"), one);
    restart();
    // A leftover temporary that an update would remove, and a game folder without its addon folder's
    // protection list: the check leaves both as they are.
    ASSERT_TRUE(QDir().mkpath(gamePath() + QStringLiteral("/Interface/AddOns/Alpha")));
    // The file is made before the first snapshot is taken, so its removal by the check would show
    // up as a difference.
    QFile leftover(gamePath() + QStringLiteral("/Interface/AddOns/Alpha/.Alpha.lua.lumora-new"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    // Never updated: no preferences at all, and every file is to come.
    const FileTree before = written();
    const Outcome fresh = run({QStringLiteral("--check")});
    EXPECT_EQ(fresh.exitCode, 10) << describe(fresh);
    EXPECT_TRUE(fresh.out.startsWith(QStringLiteral("4 files to update ("))) << describe(fresh);
    EXPECT_TRUE(fresh.out.endsWith(QStringLiteral("), release r1\n"))) << describe(fresh);
    EXPECT_EQ(treeDifference(before, written()), QString());
    EXPECT_FALSE(QFile::exists(prefsPath()));

    // The only run of this test that installs. It is asserted because the later counts compare a
    // new release with a complete r1 in the game folder.
    ASSERT_EQ(run({QStringLiteral("--headless"), QStringLiteral("--quiet")}).exitCode, 0);
    const Outcome current = run({QStringLiteral("--check")});
    EXPECT_EQ(current.exitCode, 0) << describe(current);
    EXPECT_EQ(current.out, QStringLiteral("Up to date (release r1)\n")) << describe(current);

    // A new release changes two files: the tag comes from the server's copy, as the game folder holds the
    // old one. Nothing of the game folder, the preferences or the data folder changes.
    publish(1, QStringLiteral("Lumora Full"), release(2));
    // Taken after the new release was published. The server's store is not part of written, so
    // publishing cannot show up as a change of the program's making.
    const FileTree installed = written();
    const Outcome newer = run({QStringLiteral("--check")});
    EXPECT_EQ(newer.exitCode, 10) << describe(newer);
    EXPECT_TRUE(newer.out.startsWith(QStringLiteral("3 files to update ("))) << describe(newer);
    EXPECT_TRUE(newer.out.endsWith(QStringLiteral("), release r2\n"))) << describe(newer);
    // Runs against the same state as the text check before it, which holds only because that check
    // wrote nothing.
    const Outcome json = run({QStringLiteral("--check"), QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 10) << describe(json);
    const QJsonObject summary = onlyObject(json);
    EXPECT_EQ(summary.value(QStringLiteral("type")), QStringLiteral("summary"));
    EXPECT_EQ(summary.value(QStringLiteral("up_to_date")), false);
    EXPECT_EQ(summary.value(QStringLiteral("release")), QStringLiteral("r2"));
    EXPECT_EQ(summary.value(QStringLiteral("files")), 3);
    // Alpha.lua alone is asked for with a length of 3000, and two more files have to come with it,
    // so the total must be above that.
    EXPECT_GT(summary.value(QStringLiteral("bytes")).toInteger(), 3000);
    EXPECT_EQ(summary.value(QStringLiteral("distribution")).toObject().value(QStringLiteral("name")),
              QStringLiteral("Lumora Full"));
    EXPECT_FALSE(summary.contains(QStringLiteral("error")));
    EXPECT_EQ(treeDifference(installed, written()), QString());

    // A file protected from updates is not one to update.
    QFile protection(gamePath() + QStringLiteral("/Interface/AddOns/NoPatch.nopatch"));
    ASSERT_TRUE(protection.open(QIODevice::WriteOnly));
    // Takes Alpha.lua out of the three changed files. Alpha.toc and Lumora.txt are left, hence the
    // 2 below.
    protection.write("Interface\\AddOns\\Alpha\\Alpha.lua;\n");
    protection.close();
    const Outcome protectedOne = run({QStringLiteral("--check")});
    EXPECT_EQ(protectedOne.exitCode, 10) << describe(protectedOne);
    EXPECT_TRUE(protectedOne.out.startsWith(QStringLiteral("2 files to update ("))) << describe(protectedOne);
}

TEST_F(UpdateCheckTest, AnErrorExitsWithOneAndNamesWhatFailed) {
    publish(1, QStringLiteral("Lumora Full"), release(1));
    restart();
    struct Case {
        const char* what;
        QStringList arguments;
        const char* error;
    };
    // The case without a server must stay last: it stops the server, and nothing in the loop
    // starts it again.
    const Case cases[] = {
        {"a distribution the server does not have",
         {QStringLiteral("--check"), QStringLiteral("--distribution=5")},
         "The update server has no distribution \"5\"; it has 1 \"Lumora Full\"."},
        {"no server", {QStringLiteral("--check")}, "There was an error communicating with the server."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wrapped in a QByteArray to compare the text; two plain char pointers would be compared
        // by address.
        if (QByteArray(c.what) == "no server")
            server.stop();
        const Outcome text = run(c.arguments);
        EXPECT_EQ(text.exitCode, 1) << describe(text);
        EXPECT_EQ(text.out, QString()) << describe(text);
        EXPECT_TRUE(text.err.contains(QString::fromLatin1(c.error))) << describe(text);
        // The same failure once more as JSON. There the message goes to standard output inside the
        // summary, while the text form leaves standard output empty and uses standard error.
        const Outcome json = run(c.arguments + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(json.exitCode, 1) << describe(json);
        const QJsonObject summary = onlyObject(json);
        EXPECT_TRUE(summary.value(QStringLiteral("error")).toString().startsWith(QString::fromLatin1(c.error)))
            << describe(json);
        // isNull holds for a JSON null but not for a missing key, so the summary has to carry
        // up_to_date and leave it undecided.
        EXPECT_TRUE(summary.value(QStringLiteral("up_to_date")).isNull()) << describe(json);
    }
    EXPECT_EQ(written(), FileTree());
}

TEST_F(UpdateCheckTest, TheFirstUnattendedRunInstallsTheDistributionNamedByNumberOrName) {
    const FileTree full = release(1);
    // Each distribution has an addon the other lacks, Beta in the full one and Gamma in the lite
    // one, so comparing the trees tells which was installed.
    FileTree lite = full;
    lite.remove(QStringLiteral("Interface\\AddOns\\Beta\\Beta.toc"));
    lite.insert(QStringLiteral("Interface\\AddOns\\Gamma\\Gamma.toc"), "## Title: Gamma\n");
    publish(1, QStringLiteral("Lumora Full"), full);
    publish(2, QStringLiteral("Lumora Lite"), lite);
    restart();

    // One it does not have: an error naming the ones it has, and nothing installed.
    const Outcome unknown =
        run({QStringLiteral("--headless"), QStringLiteral("--distribution"), QStringLiteral("Lumora")});
    // "Lumora" begins both names and equals neither, so this also shows that the beginning of a
    // name is not enough.
    EXPECT_EQ(unknown.exitCode, 1) << describe(unknown);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral(
        "The update server has no distribution \"Lumora\"; it has 1 \"Lumora Full\", 2 \"Lumora Lite\".")))
        << describe(unknown);
    // A path that is not in the tree yields an empty array, which is how the missing file is
    // recognised.
    EXPECT_EQ(filesBelow(gamePath()).value(QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc")), QByteArray());

    // The second choice is the name in small letters although it was published as "Lumora Lite":
    // case does not matter.
    for (const char* choice : {"2", "lumora lite"}) {
        SCOPED_TRACE(choice);
        // Game folder and configuration are emptied so that the second choice meets a first run
        // too, instead of the distribution kept from the first.
        QDir(gamePath()).removeRecursively();
        QDir(dir.path() + QStringLiteral("/config")).removeRecursively();
        QDir().mkpath(gamePath());
        const Outcome first = run({QStringLiteral("--headless"), QStringLiteral("--json"),
                                   QStringLiteral("--distribution"), QString::fromLatin1(choice)});
        ASSERT_EQ(first.exitCode, 0) << describe(first);
        FileTree game = filesBelow(gamePath());
        // The protection list is no part of a release, so it is taken out before the trees are
        // compared.
        game.remove(QStringLiteral("Interface\\AddOns\\NoPatch.nopatch"));
        EXPECT_EQ(treeDifference(lite, game), QString());
        // An installing run may print other lines before its summary, so the last line is read
        // here and onlyObject is not used.
        const QJsonObject summary =
            QJsonDocument::fromJson(first.out.split(u'\n', Qt::SkipEmptyParts).last().toUtf8()).object();
        EXPECT_EQ(summary.value(QStringLiteral("distribution")).toObject().value(QStringLiteral("number")), 2);
        // Kept: the next run, and the check, stay with it.
        const Outcome check = run({QStringLiteral("--check")});
        // No distribution is named on this run. Had the choice been lost for the full one,
        // Beta.toc would be missing and the code would be 10.
        EXPECT_EQ(check.exitCode, 0) << describe(check);
    }

    // A later run looks the choice up among the distributions the server lists now, not those it listed
    // the last time; the files of the one it leaves stay as they are.
    FileTree extra;
    extra.insert(QStringLiteral("Interface\\AddOns\\Delta\\Delta.toc"), "## Title: Delta\n");
    // Published while the server is running and without a restart, so the next run has to ask for
    // the current list to find number 3.
    publish(3, QStringLiteral("Lumora Extra"), extra);
    const Outcome switched = run({QStringLiteral("--headless"), QStringLiteral("--distribution"), QStringLiteral("3")});
    ASSERT_EQ(switched.exitCode, 0) << describe(switched);
    const FileTree game = filesBelow(gamePath());
    EXPECT_EQ(game.value(QStringLiteral("Interface\\AddOns\\Delta\\Delta.toc")), QByteArray("## Title: Delta\n"));
    const Outcome check = run({QStringLiteral("--check"), QStringLiteral("--json")});
    // Exit code 0 without naming a distribution shows that number 3 replaced the lite choice as
    // the stored one.
    EXPECT_EQ(check.exitCode, 0) << describe(check);
    EXPECT_EQ(onlyObject(check).value(QStringLiteral("distribution")).toObject().value(QStringLiteral("name")),
              QStringLiteral("Lumora Extra"));
}

} // namespace
