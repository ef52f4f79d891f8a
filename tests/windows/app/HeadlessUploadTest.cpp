// The upload after an unattended update: `lumora-patcher --headless` as a process, set to upload with each
// update, against the reference server on loopback.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "support/QtPrinters.h"
#include "support/ReferenceServer.h"
#include "support/TestPrograms.h"

namespace {

// Plays one headless run from start to finish in a temporary folder and judges it by what it
// leaves behind. The game data and the preferences must be on disk, and the server started, before
// the process is, since the run gets the server's address as an argument. Once the process has
// ended, its exit status and output are checked, then the server's log and stored uploads, and
// last the saved variables file.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(HeadlessUploadTest, TheRunWaitsForTheUploadAndEndsWithTheUpdatesResult) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString game = dir.path() + QStringLiteral("/game");
    const QString variables = game + QStringLiteral("/WTF/Account/ALICE/SavedVariables.lua");
    // Two globals, so that the end of the test can tell the uploaded one, which goes, from its
    // neighbour, which must stay.
    ASSERT_TRUE(writeFile(variables, "Lorekeep_Data = {\n\t[\"Hero\"] = 1,\n}\nOther = 2\n"));
    // This path has to agree with XDG_CONFIG_HOME below, or the run would not find the UploadData
    // setting.
    ASSERT_TRUE(writeFile(dir.path() + QStringLiteral("/config/Lumora/Lumora Prefs"),
                          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n<LumoraPrefs>\n"
                          "<UploadData>1</UploadData>\n<UseDistribution>1</UseDistribution>\n</LumoraPrefs>"));

    ReferenceServer server;
    ASSERT_TRUE(server.publish(1, QStringLiteral("Lumora Full"),
                               {{QStringLiteral("Interface\\AddOns\\Alpha\\Alpha.toc"), "## Title: Alpha\n"},
                                {QStringLiteral("Lumora.txt"), "Lumora-r1 | 2026-12-20\n"}}))
        << server.lastOutput().toStdString();
    ASSERT_TRUE(server.start()) << server.serverLog().toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these the child cannot reach the caller's display or session bus, as in an
    // unattended session.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(programPath(), {QStringLiteral("--headless"), QStringLiteral("--wow-folder"), game,
                                  QStringLiteral("--server"), server.address()});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    const std::string described = "--- stdout\n" + out.toStdString() + "--- stderr\n" + err.toStdString();

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << described;
    EXPECT_EQ(process.exitCode(), 0) << described;
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("Done"))) << described;
    // Fatal, because last() must not be called on an empty list.
    ASSERT_FALSE(lines.isEmpty());
    // "Done" may stand anywhere, but the upload's line has to be the last one.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Uploaded "))) << described;
    EXPECT_TRUE(server.waitForLog(QStringLiteral("upload=\"stored"))) << server.serverLog().toStdString();
    EXPECT_EQ(server.uploadFiles().size(), 1);
    QFile file(variables);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only the text from "Lorekeep_Data" to its closing brace is gone; the newline after that
    // brace remains, hence the leading "\n".
    EXPECT_EQ(file.readAll(), "\nOther = 2\n");
}

} // namespace
