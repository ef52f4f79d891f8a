/*
 * Checks how LoggingClass opens, writes, filters and configures its log. Most of the tests open a
 * log by name through the current context's platform, write entries, then read the file under the
 * app folder back as raw bytes. The file is read while the log object is still alive, so the
 * expected bytes also prove that entries do not wait in a buffer until the object is destroyed.
 * The last test opens no log and only feeds settings from the preferences into a fresh object.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/LoggingClass.h"
#include "core/LumoraPreferences.h"
#include "support/TestEnvironment.h"

namespace {

const QString kLogName = QStringLiteral("Lumora Run Log.txt");

class LoggingTest : public ::testing::Test {
protected:
    QString logPath() const { return env.appPath() + u'/' + kLogName; }
    // A file that is missing or cannot be opened reads as empty bytes, so comparing with an empty
    // QByteArray cannot tell an emptied log from one that was not created.
    QByteArray logContents() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Hidden entries are listed too, so a test that expects an empty folder also notices stray dot
    // files.
    QStringList appFolderEntries() const {
        return QDir(env.appPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    TestEnvironment env;
};

TEST_F(LoggingTest, EachStartKeepsOnlyItsOwnEntries) {
    {
        // The inner block ends the first log's life before the second one opens the same file, as
        // two runs of the program would.
        LoggingClass first;
        first.OpenLog(LumoraContext::current().platform, kLogName, false);
        first.LogString(QStringLiteral("first run"));
    }
    LoggingClass second;
    second.OpenLog(LumoraContext::current().platform, kLogName, false);
    EXPECT_EQ(logContents(), QByteArray()) << "opening empties the file";
    second.LogString(QStringLiteral("second run"));
    EXPECT_EQ(logContents(), QByteArray("second run\n")) << "each entry is on disk at once";
    EXPECT_EQ(second.logName, kLogName);
}

TEST_F(LoggingTest, AppendKeepsEarlierEntriesAndResetEmpties) {
    {
        LoggingClass first;
        first.OpenLog(LumoraContext::current().platform, kLogName, false);
        first.LogString(QStringLiteral("one"));
    }
    LoggingClass log;
    log.OpenLog(LumoraContext::current().platform, kLogName, true);
    log.WarnString(QStringLiteral("two"));
    log.ErrorString(QStringLiteral("three"));
    EXPECT_EQ(logContents(), QByteArray("one\ntwo\nthree\n"));
    log.ResetLogFile();
    EXPECT_EQ(logContents(), QByteArray());
    log.LogString(QStringLiteral("after reset"));
    EXPECT_EQ(logContents(), QByteArray("after reset\n"));
}

// The log adds its own line feed whatever the text ends with: "ErrNum: 1\n" becomes "ErrNum:
// 1\n\n", and a null string becomes a lone line feed. Text is stored as UTF-8, so é takes the two
// bytes c3 a9 and the euro sign the three bytes e2 82 ac.
TEST_F(LoggingTest, TextEndingInALineEndGetsASecondOne) {
    LoggingClass log;
    log.OpenLog(LumoraContext::current().platform, kLogName, false);
    log.LogString(QStringLiteral("An excpetion occured.\n"));
    log.LogString(QStringLiteral("ErrNum: 1\n"));
    log.LogString(QString());
    log.LogString(QStringLiteral("caf\u00e9 \u20ac"));
    EXPECT_EQ(logContents(), QByteArray("An excpetion occured.\n\nErrNum: 1\n\n\ncaf\xc3\xa9 \xe2\x82\xac\n"));
}

TEST_F(LoggingTest, DisabledLoggingWritesNothing) {
    LoggingClass log;
    // Must be set before OpenLog, because a disabled log is expected not even to create the file
    // or remember its name.
    log.disableLogging = true;
    log.OpenLog(LumoraContext::current().platform, kLogName, false);
    log.LogString(QStringLiteral("a"));
    log.WarnString(QStringLiteral("b"));
    log.ErrorString(QStringLiteral("c"));
    log.LogStringLvl(0, 0, QStringLiteral("d"));
    log.ResetLogFile();
    EXPECT_FALSE(log.logFile);
    EXPECT_TRUE(log.logName.isEmpty());
    EXPECT_TRUE(appFolderEntries().isEmpty());
}

TEST_F(LoggingTest, WithoutAFileEntriesGoToTheSystemLog) {
    LoggingClass never;
    never.LogString(QStringLiteral("no file opened"));

    LoggingClass empty;
    empty.OpenLog(LumoraContext::current().platform, QString(), false);
    EXPECT_FALSE(empty.logFile);
    empty.LogString(QStringLiteral("empty name"));
    empty.WarnString(QStringLiteral("warning"));
    empty.ErrorString(QStringLiteral("error"));
    empty.ResetLogFile();

    LoggingClass unopenable;
    // The parent folder does not exist, so the open fails. The name is kept all the same, which
    // means logName alone does not show that a file is open; logFile does.
    unopenable.OpenLog(LumoraContext::current().platform, QStringLiteral("no such folder/log.txt"), false);
    EXPECT_FALSE(unopenable.logFile);
    EXPECT_EQ(unopenable.logName, QStringLiteral("no such folder/log.txt"));
    unopenable.LogString(QStringLiteral("fallback"));

    EXPECT_TRUE(appFolderEntries().isEmpty());
}

TEST_F(LoggingTest, ZonesAndLevels) {
    // An entry is written when its level is not above LogLevel and LogZone is either 0 or equal to
    // the entry's zone. With LogZone 4 and LogLevel 2, zone 4 level 1 passes, zone 3 level 1 fails
    // on the zone, and zone 4 level 3 fails on the level. Zone 0 in the entry is no wildcard: it
    // fails against LogZone 4.
    const struct {
        qint32 logZone, logLevel, zone, level;
        bool written;
    } cases[] = {
        {0, 0, 0, 0, true}, {0, 0, 3, 0, true},  {0, 0, 0, 1, false}, {0, 2, 5, 2, true},  {0, 2, 5, 3, false},
        {4, 2, 4, 1, true}, {4, 2, 3, 1, false}, {4, 2, 4, 3, false}, {4, 0, 0, 0, false}, {0, 5, 1, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "LogZone " << c.logZone << " LogLevel " << c.logLevel << " zone " << c.zone
                                        << " level " << c.level);
        LoggingClass log;
        // Opening without append empties the file, so an entry written by the previous row cannot
        // satisfy this one.
        log.OpenLog(LumoraContext::current().platform, kLogName, false);
        log.LogZone = c.logZone;
        log.LogLevel = c.logLevel;
        log.LogStringLvl(c.zone, c.level, QStringLiteral("entry"));
        EXPECT_EQ(logContents(), c.written ? QByteArray("entry\n") : QByteArray());
    }
}

TEST_F(LoggingTest, SettingsFromThePreferences) {
    // A missing preference leaves logging on, and of the stored values tried here only "1" does so
    // too; even "true" and "yes" switch it off.
    const struct {
        const char* value; // nullptr: the preference is missing
        bool disabled;
    } enable[] = {{nullptr, false}, {"1", false}, {"0", true}, {"yes", true}, {"", true}, {"true", true}};
    for (const auto& c : enable) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        env.prefs->ClearPrefs();
        if (c.value)
            env.prefs->SetPref(QStringLiteral("EnableLogging"), QString::fromUtf8(c.value));
        LoggingClass log;
        log.EnableLoggingFromPref(LumoraContext::current().installation.preferences);
        EXPECT_EQ(log.disableLogging, c.disabled);
    }

    // The level is the number at the start of the text: "2abc" gives 2, " 7" gives 7, and "abc"
    // has no number and gives 0.
    const struct {
        const char* value;
        qint32 level;
    } levels[] = {{nullptr, 0}, {"3", 3}, {"2abc", 2}, {"abc", 0}, {" 7", 7}, {"-1", -1}};
    for (const auto& c : levels) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        env.prefs->ClearPrefs();
        if (c.value)
            env.prefs->SetPref(QStringLiteral("loglevel"), QString::fromUtf8(c.value));
        LoggingClass log;
        // Starting from 9 shows that a missing preference sets the level to 0 instead of leaving
        // the old one in place.
        log.LogLevel = 9;
        log.SetLogLevelFromPrefs(LumoraContext::current().installation.preferences);
        EXPECT_EQ(log.LogLevel, c.level);
    }
}

} // namespace
